// marlox-terminal-session: the leader of a live terminal's session on the host. ShellProcess starts it in
// the pseudo-terminal in place of the shell, as the same user with the same environment:
//
//   marlox-terminal-session GRACE_MS STATUS_FD PROGRAM ARGV0 [ARGUMENT]...
//
// It runs PROGRAM (the login shell) as its child and stays its parent and the reaper of every process the
// shell leaves behind: it is a "child subreaper", so a process that leaves the session (setsid, a daemon's
// double fork) is still its descendant, and no process of the session can slip out of its end. When the
// shell exits, its wait status goes to STATUS_FD (four bytes, the order of this machine) at once. When the
// shell has exited, or on SIGHUP or SIGTERM (the desk ends the terminal, or dies: the parent-death signal
// is SIGHUP), every descendant gets SIGHUP and SIGCONT, and SIGKILL once GRACE_MS have passed; it exits
// when none is left. Plain C++ and system calls: nothing of the desk's libraries is loaded in here.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern char **environ;

namespace {

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Every process below this one, from the parent links in /proc.
std::vector<pid_t> descendants()
{
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (*end != '\0' || pid <= 0)
                continue;
            const std::string path = "/proc/" + std::string(entry->d_name) + "/stat";
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            char buffer[1024];
            const ssize_t got = read(fd, buffer, sizeof buffer - 1);
            close(fd);
            if (got <= 0)
                continue;
            buffer[got] = '\0';
            // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
            const char *close = std::strrchr(buffer, ')');
            if (!close)
                continue;
            char state = 0;
            long parent = 0;
            if (std::sscanf(close + 1, " %c %ld", &state, &parent) == 2)
                children[pid_t(parent)].push_back(pid_t(pid));
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue{getpid()};
    std::unordered_set<pid_t> seen{getpid()};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        for (const pid_t child : children[parent]) {
            if (seen.insert(child).second) {
                found.push_back(child);
                queue.push_back(child);
            }
        }
    }
    return found;
}

void signalAll(int signal)
{
    for (const pid_t pid : descendants()) {
        kill(pid, signal);
        if (signal == SIGHUP)
            kill(pid, SIGCONT); // a stopped process hears the hangup only once it runs
    }
}

// Reaps every child that has ended; true when `shell` was among them, its status in `status`.
bool reap(pid_t shell, int *status)
{
    bool shellEnded = false;
    for (;;) {
        int wstatus = 0;
        const pid_t pid = waitpid(-1, &wstatus, WNOHANG);
        if (pid <= 0)
            return shellEnded;
        if (pid == shell) {
            shellEnded = true;
            *status = wstatus;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    const long long graceMs = std::atoll(argv[1]);
    const int statusFd = std::atoi(argv[2]);

    // Orphans of the session come back here, not to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The desk may have stopped listening for the status (it ended the terminal first).
    signal(SIGPIPE, SIG_IGN);
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGHUP);
    sigaddset(&watched, SIGTERM);
    sigprocmask(SIG_BLOCK, &watched, nullptr);

    const pid_t shell = fork();
    if (shell < 0)
        return 1;
    if (shell == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, 0);
        signal(SIGPIPE, SIG_DFL);
        close(statusFd);
        std::vector<char *> arguments(argv + 4, argv + argc);
        arguments.push_back(nullptr);
        execve(argv[3], arguments.data(), environ);
        _exit(127);
    }

    bool ending = false;
    bool shellEnded = false;
    long long killAt = 0;
    bool killed = false;
    for (;;) {
        int status = 0;
        if (!shellEnded && reap(shell, &status)) {
            shellEnded = true;
            ssize_t written;
            do
                written = write(statusFd, &status, sizeof status);
            while (written < 0 && errno == EINTR);
            close(statusFd);
        } else if (shellEnded) {
            reap(shell, &status);
        }
        if ((shellEnded || ending) && killAt == 0) {
            ending = true;
            signalAll(SIGHUP);
            killAt = nowMs() + graceMs;
        }
        if (ending && descendants().empty()) {
            reap(shell, &status);
            return 0;
        }
        if (ending && !killed && nowMs() >= killAt) {
            killed = true;
            signalAll(SIGKILL);
        } else if (killed) {
            signalAll(SIGKILL); // what was forked since
        }

        // Wait for a child's end or the desk's word, at most until the next check.
        const long long wait = ending ? (killed ? 20 : std::max(1LL, std::min(killAt - nowMs(), 100LL))) : 1000;
        const timespec timeout{time_t(wait / 1000), long(wait % 1000) * 1000000L};
        siginfo_t info{};
        const int signal = sigtimedwait(&watched, &info, &timeout);
        if (signal == SIGHUP || signal == SIGTERM)
            ending = true;
    }
}
