#pragma once

// Running a program under callgrind and reading back what it wrote, for the benchmarks that count
// instructions (they are independent of the machine's noise). Without Qt.
#include <map>
#include <string>
#include <vector>

namespace Callgrind {

// The command that runs `program` (its path and arguments) under valgrind's callgrind with `options`.
std::vector<std::string> command(const std::vector<std::string> &options, const std::vector<std::string> &program);

// Runs a command and waits for it to end: its exit status, or -1 when it could not run or did not exit.
int run(const std::vector<std::string> &command);

// One profile callgrind wrote: the file's name, the part's trigger (what started the part, such as the
// name a client request dumped it under) and the part's totals by event name ("Ir", "Dr", "D1mr", ...).
struct Profile {
    std::string file;
    std::string trigger;
    std::map<std::string, double> events;

    double event(const std::string &name) const
    {
        const auto found = events.find(name);
        return found == events.end() ? 0 : found->second;
    }
};

// Every profile in `folder` whose file name starts with `prefix`.
std::vector<Profile> read(const std::string &folder, const std::string &prefix = "callgrind.");

} // namespace Callgrind
