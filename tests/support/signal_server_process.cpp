/*
 * Runs the server as a child process and learns its port from the first line of its standard
 * output. startOn() ends an earlier run, clears its state and reads until that line is complete.
 * Log text gathers in _stderr, which outlives the process until the next startOn().
 */
#include "signal_server_process.h"

#include "test_support.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

SignalServerProcess::~SignalServerProcess()
{
    stop();
}

bool SignalServerProcess::startOn(const QString &host, const QStringList &extraArgs)
{
    stop();
    _host = host;
    _stderr.clear();
    _port = 0;
    // Kept apart so that log lines on stderr cannot mix with the ready line.
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start(TestSupport::builtProgram(QStringLiteral("marlox-signal")),
                   QStringList{QStringLiteral("--host"), host, QStringLiteral("--port"), QStringLiteral("0")} +
                       extraArgs);
    if (!_process.waitForStarted(5000))
        return false;
    const QRegularExpression ready(
        QStringLiteral("^marlox-signal listening on %1:(\\d+)$").arg(QRegularExpression::escape(host)));
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!out.contains('\n') && !_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += _process.readAllStandardOutput();
        const qsizetype end = out.indexOf('\n');
        // The line can arrive in pieces; each round adds to `out` under the same ten-second
        // deadline.
        if (end < 0)
            continue;
        const auto match = ready.match(QString::fromUtf8(out.left(end)));
        // Any other first line fails the start at once, and stop() below ends the process.
        if (!match.hasMatch())
            break;
        _port = match.captured(1).toUShort();
        return _port != 0;
    }
    stop();
    return false;
}

QString SignalServerProcess::desktopUrl() const
{
    return QStringLiteral("ws://%1:%2/desktop").arg(_host).arg(_port);
}

bool SignalServerProcess::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return false;
    _process.terminate();
    // The event loop keeps running meanwhile, so that clients in the same process can answer the close.
    if (!QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; }, 10000)) {
        _process.kill();
        _process.waitForFinished(5000);
        return false;
    }
    _stderr += _process.readAllStandardError();
    // A process that SIGTERM itself kills counts as a crash exit, so true needs a server that
    // handles the signal and returns 0.
    return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
}

void SignalServerProcess::kill()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.kill();
    _process.waitForFinished(5000);
    _stderr += _process.readAllStandardError();
}

QString SignalServerProcess::stderrText()
{
    _stderr += _process.readAllStandardError();
    return QString::fromUtf8(_stderr);
}
