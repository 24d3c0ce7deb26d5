#pragma once

// What the benchmarks (and the program's own first-frame report) read about a process and the machine, from
// /proc, in one place. Header-only and without Qt, so that every program of the project can use it.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace ProcessStats {

// A figure in KiB of a process's /proc status ("VmRSS:"); pid 0 is this process. -1 when it cannot be read.
inline long statusKib(const std::string &key, int pid = 0)
{
    std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            try {
                return std::stol(line.substr(key.size()));
            } catch (...) {
                return -1;
            }
        }
    }
    return -1;
}

// Resident memory (VmRSS) of a process in KiB, now.
inline long residentKib(int pid = 0)
{
    return statusKib("VmRSS:", pid);
}

// The most resident memory (VmHWM) the process has had, in KiB.
inline long peakResidentKib(int pid = 0)
{
    return statusKib("VmHWM:", pid);
}

// The 1, 5 and 15 minute load averages, as uptime prints them.
inline std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + ", " + five + ", " + fifteen;
}

// The median of the values (0 when there are none).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median over the rounds of each round's value against the baseline's in the same round: a slow moment of
// the machine weighs on both sides of a ratio.
inline double medianRatio(const std::vector<double> &values, const std::vector<double> &baseline)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < std::min(values.size(), baseline.size()); ++round)
        ratios.push_back(values[round] / std::max(1e-9, baseline[round]));
    return median(ratios);
}

} // namespace ProcessStats
