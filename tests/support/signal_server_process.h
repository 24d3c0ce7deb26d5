#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The built marlox-signal, started on 127.0.0.1 with a port chosen by the system, for tests that need a
// real signaling server. The port is read from the server's ready line.
class SignalServerProcess {
public:
    SignalServerProcess() = default;
    ~SignalServerProcess();
    SignalServerProcess(const SignalServerProcess &) = delete;
    SignalServerProcess &operator=(const SignalServerProcess &) = delete;

    // Starts the server with `--host 127.0.0.1 --port 0` and `extraArgs`; true once it is listening.
    bool start(const QStringList &extraArgs = {}) { return startOn(QStringLiteral("127.0.0.1"), extraArgs); }
    // The same on another address of this machine.
    bool startOn(const QString &host, const QStringList &extraArgs = {});
    QString host() const { return _host; }
    quint16 port() const { return _port; }
    // The base URL of the desk path, "ws://127.0.0.1:<port>/desktop".
    QString desktopUrl() const;
    // Sends SIGTERM and waits for the exit; true when the server ended by itself with status 0.
    bool stop();
    bool isRunning() const { return _process.state() != QProcess::NotRunning; }
    // Ends the server with SIGKILL, as a crash would: it frees nothing on its way out.
    void kill();
    // For tests that send the server a signal of their own (SIGHUP).
    qint64 processId() const { return _process.processId(); }
    // Everything the server wrote to stderr so far (its log lines).
    QString stderrText();

private:
    QProcess _process;
    QByteArray _stderr;
    quint16 _port = 0;
    QString _host = QStringLiteral("127.0.0.1");
};
