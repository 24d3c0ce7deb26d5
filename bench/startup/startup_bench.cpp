// Start-up benchmark: time from process start to the first painted frame of the main window, and resident
// memory at that moment, for marlox_desktop against three yardsticks: a bare Qt window, the same-fonts
// window (the bare window plus one line in each face the application uses), and the replay window (a bare
// window that replays a recording of marlox_desktop's own first frame). The four are alternated in one
// run; the ratios are taken per round, and their medians are printed.
//
//   startup_bench [rounds=30]     timings and memory, the replay's pixels against the application's first
//                                 frame, and the libraries mapped at the first frame
//   startup_bench instructions    main-thread instructions to the first frame, under callgrind
//   MARLOX=/path/to/marlox_desktop startup_bench ...   measures another build of the program (against the
//                                 recording of this build's first frame)
//
// Runs with the platform it is given. Without a display, or with QT_QPA_PLATFORM=offscreen, every program
// gets an offscreen screen of 1920x1080, so none of them is clamped to the offscreen default of 800x800.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Program {
    const char *name;
    std::string path;
    std::vector<std::string> args;
};

struct Sample {
    double ms = 0;
    long rssKib = 0;
};

// Starts the command, waits for its "first-frame rss-kib=N" line and its exit.
bool measure(const std::vector<std::string> &command, Sample *sample)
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
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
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

// Runs the command to its end with its output and errors in one stream; "" when it did not end with 0.
bool runCapturing(const std::vector<std::string> &command, const std::vector<std::string> &extraEnvironment,
                  std::string *output)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char **e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char *> envp;
    for (const std::string &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    output->clear();
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output->append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> commandOf(const Program &program)
{
    std::vector<std::string> command{program.path};
    command.insert(command.end(), program.args.begin(), program.args.end());
    return command;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string platformName()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform)
        return platform;
    if (const char *display = std::getenv("DISPLAY"))
        return std::string("X11 ") + display;
    return "default";
}

// Gives the offscreen platform one screen of 1920x1080.
void sizeOffscreenScreen(const std::string &folder)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    if (platform ? std::strcmp(platform, "offscreen") != 0 : !noDisplay)
        return;
    const std::string config = folder + "/offscreen-screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                             R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

// The programs, in the order they are printed: marlox_desktop first, then its yardsticks.
enum { marloxIndex, bareIndex, sameFontsIndex, replayIndex };

int timings(const std::vector<Program> &programs, int rounds)
{
    const size_t n = programs.size();
    for (const Program &program : programs) {
        Sample warm;
        if (!measure(commandOf(program), &warm)) {
            std::fprintf(stderr, "startup_bench: %s did not report its first frame\n", program.name);
            return 1;
        }
    }
    std::vector<std::vector<double>> ms(n);
    std::vector<std::vector<long>> rss(n);
    std::vector<std::vector<double>> ratios(n); // marlox / yardstick, per round
    for (int round = 0; round < rounds; ++round) {
        // The order turns every round, so that no program always follows the same one.
        std::vector<Sample> samples(n);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k + size_t(round)) % n;
            if (!measure(commandOf(programs[i]), &samples[i])) {
                std::fprintf(stderr, "startup_bench: %s failed in round %d\n", programs[i].name, round);
                return 1;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            ms[i].push_back(samples[i].ms);
            rss[i].push_back(samples[i].rssKib);
            ratios[i].push_back(samples[marloxIndex].ms / samples[i].ms);
        }
    }
    std::printf("rounds: %d (each program once per round, order turning), platform: %s\n", rounds,
                platformName().c_str());
    std::printf("%-18s %16s %14s %22s\n", "", "first frame ms", "resident MiB", "marlox / this, median");
    for (size_t i = 0; i < n; ++i) {
        std::printf("%-18s %16.1f %14.1f", programs[i].name, median(ms[i]), median(rss[i]) / 1024.0);
        if (i > 0)
            std::printf(" %21.2fx", median(ratios[i]));
        std::printf("\n");
    }
    std::printf("first frame, median of per-round ratios: %.2fx the bare window, %.2fx the same-fonts window, "
                "%.2fx the replay window (target <= 1.3x the replay window)\n",
                median(ratios[bareIndex]), median(ratios[sameFontsIndex]), median(ratios[replayIndex]));
    std::printf("resident memory at first frame: marlox %.1f MiB (target <= 42 MiB at 1280x800 under X11), "
                "%.2fx the bare window, %.2fx the same-fonts window, %.2fx the replay window\n",
                median(rss[marloxIndex]) / 1024.0, double(median(rss[marloxIndex])) / median(rss[bareIndex]),
                double(median(rss[marloxIndex])) / median(rss[sameFontsIndex]),
                double(median(rss[marloxIndex])) / median(rss[replayIndex]));
    return 0;
}

// The shared objects the program has mapped when it reports its first frame, from the dynamic linker's own
// account (LD_DEBUG=files): every object it maps is named before the report, or after it when mapped later.
bool librariesAtFirstFrame(const Program &program, std::vector<std::string> *libraries)
{
    std::string output;
    if (!runCapturing(commandOf(program), {"LD_DEBUG=files"}, &output))
        return false;
    std::istringstream lines(output);
    std::string line;
    bool reported = false;
    while (std::getline(lines, line)) {
        if (line.rfind("first-frame", 0) == 0) {
            reported = true;
            break;
        }
        const size_t file = line.find("file=");
        if (file == std::string::npos || line.find("generating link map") == std::string::npos)
            continue;
        const size_t end = line.find(' ', file);
        std::string path = line.substr(file + 5, end - file - 5);
        libraries->push_back(path.substr(path.rfind('/') + 1));
    }
    return reported;
}

// What must not be loaded before the first frame: the network stack, which the signaling connection loads
// after it, and the live-session media, which the first live session loads.
int libraries(const Program &program)
{
    std::vector<std::string> mapped;
    if (!librariesAtFirstFrame(program, &mapped)) {
        std::fprintf(stderr, "startup_bench: %s did not report its first frame under LD_DEBUG\n", program.name);
        return 1;
    }
    const struct {
        const char *what;
        std::vector<const char *> prefixes;
    } families[] = {
        {"network stack",
         {"libQt6Network", "libQt6WebSockets", "libMarloxSignalTransport", "libgssapi", "libkrb5", "libk5crypto",
          "libproxy", "libresolv"}},
        {"live-session media", {"libgst", "libMarloxMedia", "libnice", "libsrtp"}},
    };
    std::printf("shared objects mapped at the first frame of %s: %zu\n", program.name, mapped.size());
    for (const auto &family : families) {
        std::string found;
        for (const std::string &library : mapped) {
            for (const char *prefix : family.prefixes) {
                if (library.rfind(prefix, 0) == 0) {
                    found += " " + library;
                    break;
                }
            }
        }
        std::printf("  %s: %s\n", family.what, found.empty() ? "none" : found.c_str() + 1);
    }
    return 0;
}

// Records this build's first frame for the replay window and checks the replay against it: the pixels the
// replay window shows against those of the application's first frame.
bool recordFirstFrame(const std::string &bin, const std::string &recording, const std::string &grab)
{
    std::string output;
    if (!runCapturing({bin + "/first_frame_recorder", recording, grab}, {}, &output)) {
        std::fprintf(stderr, "startup_bench: the first frame could not be recorded:\n%s", output.c_str());
        return false;
    }
    std::printf("first frame %s", output.c_str());
    if (!runCapturing({bin + "/replay_window", recording, "--compare", grab}, {}, &output)) {
        std::fprintf(stderr, "startup_bench: the replay could not be compared:\n%s", output.c_str());
        return false;
    }
    std::printf("replay window against the application's first frame: %s", output.c_str());
    return true;
}

// The main thread's instruction count up to the first frame. Callgrind writes one profile per thread and
// starts a new part when the program enters printf, which it first does to report the first frame; the
// main thread's first part is what came before.
long long instructionsToFirstFrame(const Program &program, const std::string &folder)
{
    const std::string out = folder + "/callgrind." + program.name;
    std::vector<std::string> command{"valgrind",
                                     "--tool=callgrind",
                                     "--separate-threads=yes",
                                     "--dump-before=printf",
                                     "--dump-instr=no",
                                     "--compress-strings=no",
                                     "--callgrind-out-file=" + out + ".%p"};
    const std::vector<std::string> rest = commandOf(program);
    command.insert(command.end(), rest.begin(), rest.end());
    Sample sample;
    if (!measure(command, &sample))
        return -1;
    long long total = -1;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("callgrind." + std::string(program.name) + ".", 0) != 0)
            continue;
        // <out>.<pid>.1-01: the first part of thread 1, the main thread.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".1-01") == 0) {
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line)) {
                if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
                    total = std::atoll(line.c_str() + line.find(':') + 1);
            }
        }
        std::filesystem::remove(entry.path());
    }
    return total;
}

int instructions(const std::vector<Program> &programs, const std::string &folder)
{
    std::vector<long long> counts;
    for (const Program &program : programs) {
        // One run to warm the caches of the system's font configuration, then the measured one.
        instructionsToFirstFrame(program, folder);
        const long long count = instructionsToFirstFrame(program, folder);
        if (count <= 0) {
            std::fprintf(stderr, "startup_bench: no callgrind profile for %s (is valgrind installed?)\n", program.name);
            return 1;
        }
        counts.push_back(count);
    }
    std::printf("main-thread instructions to the first frame (callgrind), platform: %s\n", platformName().c_str());
    for (size_t i = 0; i < programs.size(); ++i)
        std::printf("%-18s %14.1f M\n", programs[i].name, counts[i] / 1e6);
    std::printf("marlox: %.2fx the bare window, %.2fx the same-fonts window, %.2fx the replay window (target <= "
                "1.5x the replay window)\n",
                double(counts[marloxIndex]) / counts[bareIndex], double(counts[marloxIndex]) / counts[sameFontsIndex],
                double(counts[marloxIndex]) / counts[replayIndex]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool countInstructions = argc > 1 && std::strcmp(argv[1], "instructions") == 0;
    const int rounds = argc > 1 && !countInstructions ? std::max(1, std::atoi(argv[1])) : 30;
    // marlox_desktop gets a home of its own with its identity already made, as on every start but the first.
    char home[] = "/tmp/marlox-startup-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    setenv("HOME", home, 1);
    // And a runtime folder of its own, where its single-instance socket goes.
    const std::string runtime = std::string(home) + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    sizeOffscreenScreen(home);

    const std::string bin = MARLOX_BIN_DIR;
    const std::string recording = std::string(home) + "/first-frame.recording";
    // MARLOX=/path/to/marlox_desktop measures another build of the program (an older one, say).
    const char *marlox = std::getenv("MARLOX");
    const std::vector<Program> programs{
        {"marlox_desktop", marlox ? marlox : bin + "/marlox_desktop", {"--quit-after-first-frame"}},
        {"bare_window", bin + "/bare_window", {}},
        {"same_fonts_window", bin + "/same_fonts_window", {}},
        {"replay_window", bin + "/replay_window", {recording}},
    };
    // The recording is made first: it also makes the identity of this home.
    int rc = recordFirstFrame(bin, recording, std::string(home) + "/first-frame.png") ? 0 : 1;
    if (rc == 0)
        rc = countInstructions ? instructions(programs, home) : timings(programs, rounds);
    if (rc == 0 && !countInstructions)
        rc = libraries(programs[marloxIndex]);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return rc;
}
