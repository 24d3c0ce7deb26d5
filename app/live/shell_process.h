#pragma once

#include "core_export.h"
#include "live/terminal_wire.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// What a live terminal runs on the host: the user's login shell in a pseudo-terminal, as the user this desk
// runs as and nothing more. The shell is the one of the password database ($SHELL when that names none), a
// login shell ("-bash") in the home folder ($HOME, or the password database's), with an environment of
// its own as a login gives it (HOME, USER, LOGNAME, SHELL, PATH, the locale, TERM=xterm-256color), no file
// descriptor of this program, and every signal at its default. Between the two stands the session's leader
// (marlox-terminal-session, installed beside the client's libraries), the reaper of every process the
// shell leaves: the session ends whole, every process below the leader getting SIGHUP (and SIGCONT, so that
// a stopped one hears it), then SIGKILL after the grace period, when end() is called, when the object is
// destroyed, when the shell exits by itself, when the application quits and when this desk dies. Nothing
// here blocks the UI thread, but the quit: then the leaders are waited for (at most the grace period and
// a little more).
class MARLOX_CORE_EXPORT ShellProcess : public QObject {
    Q_OBJECT

public:
    struct Options {
        int rows = 24;
        int columns = 80;
        // Tests and benchmarks: a program run in place of the login shell, with its arguments; the
        // environment and the rest stay the same.
        QStringList command;
    };

    explicit ShellProcess(QObject *parent = nullptr);
    ~ShellProcess() override;

    // Starts the shell; false (with the reason in `error`) when it could not be.
    bool start(const Options &options, QString *error = nullptr);
    bool isRunning() const { return _pid > 0 && !_finished; }
    qint64 pid() const { return _pid; }

    // What the shell wrote, at most `maxBytes`; empty when nothing waits now.
    QByteArray read(qsizetype maxBytes);
    // readyRead() is emitted only while reading is on: the way to hold the shell back (back pressure).
    void setReading(bool reading);
    // Input for the shell. What the pseudo-terminal does not take at once waits, up to maxPendingInput;
    // past that, input is dropped (a program that reads nothing while megabytes are pasted at it).
    void write(const QByteArray &bytes);
    void resize(int rows, int columns);
    // Ends the shell's session; finished(Ended) follows at once and the processes end as described above.
    void end();

    // The user's login shell, home and name, as start() chooses them.
    static QString loginShell();
    static QString homeFolder();
    static QString userName();

    static constexpr int graceMs = 2000;
    static constexpr qsizetype maxPendingInput = 4 * 1024 * 1024;

signals:
    void readyRead();
    // The shell is over: it exited (the status), a signal ended it, or end() was called.
    void finished(TerminalWire::ExitHow how, int code);

private:
    void _onStatus();
    void _flushInput();
    void _finish(TerminalWire::ExitHow how, int code);
    void _closeMaster();

    qint64 _pid = -1;
    int _master = -1;
    int _pidfd = -1;
    int _status = -1; // the session leader reports the shell's end here
    bool _finished = false;
    QSocketNotifier *_readable = nullptr;
    QSocketNotifier *_writable = nullptr;
    QSocketNotifier *_statusNotifier = nullptr;
    QByteArray _pending;
};
