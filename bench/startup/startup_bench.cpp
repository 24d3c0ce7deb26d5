// Start-up benchmark: time from process start to the first painted frame of the main window, and resident
// memory at that moment, for marlox_desktop against a bare Qt window. The two are alternated in one run;
// the medians are printed with their ratios.
//
//   startup_bench [runs=15]
// Runs with the platform it is given (QT_QPA_PLATFORM=offscreen when there is no display).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample {
    double ms = 0;
    long rssKib = 0;
};

// Starts the program, waits for its "first-frame rss-kib=N" line and its exit.
bool measure(const std::string &program, const std::vector<std::string> &args, Sample *sample)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    const auto painted = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    const char *prefix = "first-frame rss-kib=";
    if (line.rfind(prefix, 0) != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    sample->ms = std::chrono::duration<double, std::milli>(painted - start).count();
    sample->rssKib = std::atol(line.c_str() + std::strlen(prefix));
    return true;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // marlox_desktop gets a home of its own with its identity already made, as on every start but the first.
    char home[] = "/tmp/marlox-startup-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);

    const std::string bin = MARLOX_BIN_DIR;
    const std::string marlox = bin + "/marlox_desktop";
    const std::string bare = bin + "/bare_window";
    std::vector<double> marloxMs, bareMs;
    std::vector<long> marloxRss, bareRss;

    Sample warm;
    if (!measure(marlox, {"--quit-after-first-frame"}, &warm) || !measure(bare, {}, &warm)) {
        std::fprintf(stderr, "startup_bench: a program did not report its first frame\n");
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        Sample a, b;
        if (!measure(marlox, {"--quit-after-first-frame"}, &a) || !measure(bare, {}, &b)) {
            std::fprintf(stderr, "startup_bench: run %d failed\n", i);
            return 1;
        }
        marloxMs.push_back(a.ms);
        marloxRss.push_back(a.rssKib);
        bareMs.push_back(b.ms);
        bareRss.push_back(b.rssKib);
    }
    const double mMs = median(marloxMs), bMs = median(bareMs);
    const double mRss = median(marloxRss) / 1024.0, bRss = median(bareRss) / 1024.0;
    std::printf("runs each: %d (alternated), platform: %s\n", runs,
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default");
    std::printf("%-16s %14s %14s\n", "", "first frame ms", "resident MiB");
    std::printf("%-16s %14.1f %14.1f\n", "marlox_desktop", mMs, mRss);
    std::printf("%-16s %14.1f %14.1f\n", "bare Qt window", bMs, bRss);
    std::printf("ratio first frame (marlox / bare): %.2fx (target <= 1.50x)\n", mMs / bMs);
    std::printf("ratio resident memory (marlox / bare): %.2fx; marlox %.1f MiB (target <= 45 MiB)\n", mRss / bRss,
                mRss);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
