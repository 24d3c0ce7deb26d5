#include "shell_process.h"

#include "services/core_library.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <string>
#include <sys/ioctl.h>
extern "C" {
#include <sys/pidfd.h> // glibc 2.36 declares these without C linkage for C++
}
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr idtype_t byPidfd = idtype_t(3); // P_PIDFD, which glibc 2.36 does not name

std::string passwdField(bool shell)
{
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    const char *field = shell ? found->pw_shell : found->pw_dir;
    return field ? std::string(field) : std::string();
}

std::string passwdName()
{
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

bool isExecutable(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isAbsolute() && access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// Waits for the session leaders (marlox-terminal-session) that were told to end, and reaps them; one that
// is still there long after its grace period is killed (its session then ends without it: the SIGKILL of
// its own grace period has gone out by then). It outlives the ShellProcess that started each.
class SessionReaper : public QObject {
public:
    static SessionReaper &instance()
    {
        static SessionReaper *const reaper = new SessionReaper;
        return *reaper;
    }

    void watch(ShellProcess *shell) { _live.insert(shell); }
    void forget(ShellProcess *shell) { _live.remove(shell); }

    void end(int pidfd)
    {
        pidfd_send_signal(pidfd, SIGHUP, nullptr, 0);
        _leaders.push_back({pidfd, QDeadlineTimer(ShellProcess::graceMs + leaderSlackMs)});
        if (!_timer.isActive())
            _timer.start();
    }

private:
    struct Leader {
        int pidfd;
        QDeadlineTimer deadline;
        bool killed = false;
    };
    static constexpr int leaderSlackMs = 3000;

    SessionReaper()
    {
        _timer.setInterval(100);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { _finishAll(); });
        // A program that ends without its event loop's quit (a test, an error) ends the sessions too.
        qAddPostRoutine([] { instance()._finishAll(); });
    }

    void _tick()
    {
        for (auto it = _leaders.begin(); it != _leaders.end();) {
            siginfo_t info{};
            if (waitid(byPidfd, id_t(it->pidfd), &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) {
                close(it->pidfd);
                it = _leaders.erase(it);
                continue;
            }
            if (!it->killed && it->deadline.hasExpired()) {
                qWarning().noquote() << "[Terminal] a session leader did not end in time; killed";
                pidfd_send_signal(it->pidfd, SIGKILL, nullptr, 0);
                it->killed = true;
            }
            ++it;
        }
        if (_leaders.empty())
            _timer.stop();
    }

    // The application quits: every shell still open ends, and their leaders are waited for (each ends
    // its session within its grace period).
    void _finishAll()
    {
        for (ShellProcess *shell : QSet<ShellProcess *>(_live))
            shell->end();
        QDeadlineTimer deadline(ShellProcess::graceMs + leaderSlackMs);
        while (!_leaders.empty() && !deadline.hasExpired()) {
            std::vector<pollfd> watches;
            for (const Leader &leader : _leaders)
                watches.push_back({leader.pidfd, POLLIN, 0});
            poll(watches.data(), nfds_t(watches.size()), 20);
            _tick();
        }
        for (Leader &leader : _leaders) {
            pidfd_send_signal(leader.pidfd, SIGKILL, nullptr, 0);
            leader.deadline = QDeadlineTimer(0);
            leader.killed = true;
        }
        QDeadlineTimer reaped(1000);
        while (!_leaders.empty() && !reaped.hasExpired()) {
            poll(nullptr, 0, 5);
            _tick();
        }
    }

    std::vector<Leader> _leaders;
    QSet<ShellProcess *> _live;
    QTimer _timer;
};

QString sessionLeaderPath()
{
    return CoreLibrary::folder() + QStringLiteral("/marlox-terminal-session");
}

// Everything the child needs, made before fork: after it, the child calls only what is safe in a copy of
// a threaded process (system calls), until exec.
struct Plan {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string home;
};

// The session leader reports the shell's wait status on this descriptor.
constexpr int statusDescriptor = 3;

[[noreturn]] void runChild(const Plan &plan, char *const *argv, char *const *envp, int status)
{
    // The shell starts with every signal at its default and none blocked, whatever this process set.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // If this desk dies without ending the session, its leader hears a hangup and ends it.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    // No file descriptor of this program (its sockets, its display, its media) reaches the shell: only the
    // terminal, and the leader's way to report.
    if (status != statusDescriptor && dup2(status, statusDescriptor) < 0)
        _exit(126);
    if (status == statusDescriptor)
        fcntl(statusDescriptor, F_SETFD, 0);
    close_range(statusDescriptor + 1, ~0U, 0);
    if (chdir(plan.home.c_str()) != 0 && chdir("/") != 0)
        _exit(126);
    execve(plan.program.c_str(), argv, envp);
    _exit(127);
}

} // namespace

ShellProcess::ShellProcess(QObject *parent)
    : QObject(parent)
{}

ShellProcess::~ShellProcess()
{
    end();
}

QString ShellProcess::loginShell()
{
    const QString fromPasswd = QString::fromLocal8Bit(passwdField(true));
    if (isExecutable(fromPasswd))
        return fromPasswd;
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (isExecutable(fromEnvironment))
        return fromEnvironment;
    return QStringLiteral("/bin/sh");
}

QString ShellProcess::homeFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("HOME");
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isDir())
        return fromEnvironment;
    const QString fromPasswd = QString::fromLocal8Bit(passwdField(false));
    return QFileInfo(fromPasswd).isDir() ? fromPasswd : QStringLiteral("/");
}

QString ShellProcess::userName()
{
    return QString::fromLocal8Bit(passwdName());
}

bool ShellProcess::start(const Options &options, QString *error)
{
    if (_pid > 0)
        return false;
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString leader = sessionLeaderPath();
    if (!isExecutable(leader))
        return fail(QStringLiteral("The terminal could not be opened (%1 is missing).").arg(leader));

    Plan plan;
    const QString shell = loginShell();
    const QString home = homeFolder();
    plan.home = QFile::encodeName(home).toStdString();
    plan.program = QFile::encodeName(leader).toStdString();
    plan.arguments = {plan.program, std::to_string(graceMs), std::to_string(statusDescriptor)};
    if (options.command.isEmpty()) {
        plan.arguments.push_back(QFile::encodeName(shell).toStdString());
        // A login shell: its name starts with a dash.
        plan.arguments.push_back("-" + QFile::encodeName(QFileInfo(shell).fileName()).toStdString());
    } else {
        plan.arguments.push_back(QFile::encodeName(options.command.first()).toStdString());
        for (const QString &argument : options.command)
            plan.arguments.push_back(argument.toLocal8Bit().toStdString());
    }
    const std::string user = passwdName();
    const QByteArray path = qgetenv("PATH");
    plan.environment = {
        "HOME=" + plan.home,
        "SHELL=" + QFile::encodeName(shell).toStdString(),
        "PATH=" + (path.isEmpty() ? std::string("/usr/local/bin:/usr/bin:/bin") : path.toStdString()),
        "TERM=xterm-256color",
        "COLORTERM=truecolor",
    };
    if (!user.empty()) {
        plan.environment.push_back("USER=" + user);
        plan.environment.push_back("LOGNAME=" + user);
    }
    bool hasLocale = false;
    for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_COLLATE", "LC_NUMERIC",
                             "LC_TIME", "LC_MONETARY", "TZ"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        plan.environment.push_back(std::string(name) + "=" + value.toStdString());
        hasLocale = hasLocale || std::strncmp(name, "LANG", 4) == 0 || std::strncmp(name, "LC_", 3) == 0;
    }
    // The viewer speaks UTF-8: without a locale of its own the shell gets one that does.
    if (!hasLocale)
        plan.environment.push_back("LANG=C.UTF-8");

    std::vector<char *> argv;
    for (std::string &argument : plan.arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &variable : plan.environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    int status[2] = {-1, -1};
    if (pipe2(status, O_CLOEXEC) != 0)
        return fail(
            QStringLiteral("The terminal could not be opened (%1).").arg(QString::fromLocal8Bit(strerror(errno))));
    winsize size{};
    size.ws_row = ushort(std::clamp(options.rows, 1, TerminalWire::maxRows));
    size.ws_col = ushort(std::clamp(options.columns, 1, TerminalWire::maxColumns));
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        const int cause = errno;
        close(status[0]);
        close(status[1]);
        return fail(
            QStringLiteral("The terminal could not be opened (%1).").arg(QString::fromLocal8Bit(strerror(cause))));
    }
    if (pid == 0)
        runChild(plan, argv.data(), envp.data(), status[1]);

    // Set at once: no other program this desk starts may hold the terminal open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    close(status[1]);
    fcntl(status[0], F_SETFL, fcntl(status[0], F_GETFL) | O_NONBLOCK);
    _master = master;
    _status = status[0];
    _pid = pid;
    _pidfd = pidfd_open(pid, 0);
    if (_pidfd < 0) {
        // Without a pidfd the leader cannot be told apart from a process that took its ID later.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        _closeMaster();
        close(_status);
        _status = -1;
        _pid = -1;
        return fail(QStringLiteral("The terminal could not be opened (this system has no process descriptors)."));
    }

    _readable = new QSocketNotifier(_master, QSocketNotifier::Read, this);
    connect(_readable, &QSocketNotifier::activated, this, [this] { emit readyRead(); });
    _writable = new QSocketNotifier(_master, QSocketNotifier::Write, this);
    _writable->setEnabled(false);
    connect(_writable, &QSocketNotifier::activated, this, [this] { _flushInput(); });
    _statusNotifier = new QSocketNotifier(_status, QSocketNotifier::Read, this);
    connect(_statusNotifier, &QSocketNotifier::activated, this, [this] { _onStatus(); });
    SessionReaper::instance().watch(this);
    return true;
}

QByteArray ShellProcess::read(qsizetype maxBytes)
{
    if (_master < 0 || maxBytes <= 0)
        return {};
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    const ssize_t got = ::read(_master, bytes.data(), size_t(maxBytes));
    if (got <= 0) {
        // EIO: every process that had the terminal open is gone.
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (_readable)
                _readable->setEnabled(false);
        }
        return {};
    }
    bytes.truncate(got);
    return bytes;
}

void ShellProcess::setReading(bool reading)
{
    if (_readable && !_finished)
        _readable->setEnabled(reading);
}

void ShellProcess::write(const QByteArray &bytes)
{
    if (_master < 0 || _finished || bytes.isEmpty())
        return;
    if (_pending.size() + bytes.size() > maxPendingInput) {
        qWarning().noquote() << "[Terminal] input dropped: the program in the terminal reads none";
        return;
    }
    _pending += bytes;
    _flushInput();
}

void ShellProcess::_flushInput()
{
    while (!_pending.isEmpty() && _master >= 0) {
        const ssize_t put = ::write(_master, _pending.constData(), size_t(_pending.size()));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                _pending.clear();
            break;
        }
        _pending.remove(0, put);
    }
    if (_writable)
        _writable->setEnabled(!_pending.isEmpty());
}

void ShellProcess::resize(int rows, int columns)
{
    if (_master < 0)
        return;
    winsize size{};
    size.ws_row = ushort(std::clamp(rows, 1, TerminalWire::maxRows));
    size.ws_col = ushort(std::clamp(columns, 1, TerminalWire::maxColumns));
    ioctl(_master, TIOCSWINSZ, &size);
}

void ShellProcess::_onStatus()
{
    int wstatus = 0;
    const ssize_t got = ::read(_status, &wstatus, sizeof wstatus);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Four bytes: the shell's wait status. Anything else: the leader went without saying (it was killed).
    if (got == ssize_t(sizeof wstatus) && WIFEXITED(wstatus))
        _finish(TerminalWire::ExitHow::Exited, WEXITSTATUS(wstatus));
    else if (got == ssize_t(sizeof wstatus) && WIFSIGNALED(wstatus))
        _finish(TerminalWire::ExitHow::Killed, WTERMSIG(wstatus));
    else
        _finish(TerminalWire::ExitHow::Killed, SIGKILL);
}

void ShellProcess::end()
{
    _finish(TerminalWire::ExitHow::Ended, 0);
}

void ShellProcess::_finish(TerminalWire::ExitHow how, int code)
{
    if (_pid <= 0 || _finished)
        return;
    _finished = true;
    SessionReaper::instance().forget(this);
    // The leader ends the rest of the session; the reaper waits for it. It owns the pidfd from now on.
    SessionReaper::instance().end(_pidfd);
    _pidfd = -1;
    delete _statusNotifier;
    _statusNotifier = nullptr;
    close(_status);
    _status = -1;
    delete _writable;
    _writable = nullptr;
    _pending.clear();
    if (how == TerminalWire::ExitHow::Ended)
        _closeMaster();
    else
        QTimer::singleShot(0, this, [this] { _closeMaster(); });
    emit finished(how, code);
}

void ShellProcess::_closeMaster()
{
    delete _readable;
    _readable = nullptr;
    if (_master >= 0) {
        close(_master);
        _master = -1;
    }
}
