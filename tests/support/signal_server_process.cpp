#include "signal_server_process.h"

#include "test_support.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

SignalServerProcess::~SignalServerProcess()
{
    stop();
}

bool SignalServerProcess::start(const QStringList &extraArgs)
{
    stop();
    m_stderr.clear();
    m_port = 0;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(TestSupport::builtProgram(QStringLiteral("marlox-signal")),
                    QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                QStringLiteral("0")} +
                        extraArgs);
    if (!m_process.waitForStarted(5000))
        return false;
    static const QRegularExpression ready(QStringLiteral("^marlox-signal listening on 127\\.0\\.0\\.1:(\\d+)$"));
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!out.contains('\n') && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += m_process.readAllStandardOutput();
        const qsizetype end = out.indexOf('\n');
        if (end < 0)
            continue;
        const auto match = ready.match(QString::fromUtf8(out.left(end)));
        if (!match.hasMatch())
            break;
        m_port = match.captured(1).toUShort();
        return m_port != 0;
    }
    stop();
    return false;
}

QString SignalServerProcess::desktopUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/desktop").arg(m_port);
}

bool SignalServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    m_process.terminate();
    // The event loop keeps running meanwhile, so that clients in the same process can answer the close.
    if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    m_stderr += m_process.readAllStandardError();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void SignalServerProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
    m_stderr += m_process.readAllStandardError();
}

QString SignalServerProcess::stderrText()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}
