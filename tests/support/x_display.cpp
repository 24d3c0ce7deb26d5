/*
 * Runs Xvfb and a probe client as child processes and reads what they print. The display comes
 * first, since its name goes into the probe's DISPLAY. Xvfb is read once, for its number; the
 * probe's output is gathered by lines(), which both of the probe's waits call again and again.
 */
#include "x_display.h"

#include "test_support.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

bool XDisplay::start(QSize size)
{
    _process.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    QByteArray out;
    const QDeadlineTimer deadline(10000);
    // The number may arrive in pieces, so reading goes on to the newline: "5\n" gives the name
    // ":5". The lower bound of 1 ms keeps the timeout positive if the deadline passes after the
    // check.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
        out += _process.readAllStandardOutput();
    }
    const QString number = QString::fromLatin1(out.left(out.indexOf('\n'))).trimmed();
    if (number.isEmpty())
        return false;
    _name = QLatin1Char(':') + number;
    return true;
}

void XDisplay::stop()
{
    TestSupport::endProcess(_process);
    _name.clear();
}

bool XProbe::start(const QString &display, const QString &picture)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    _process.setProcessEnvironment(env);
    _process.start(TestSupport::builtProgram(QStringLiteral("marlox_x_probe")), {QStringLiteral("--picture"), picture});
    if (!_process.waitForStarted(5000))
        return false;
    return QTest::qWaitFor(
        [this] { return !lines().filter(QRegularExpression(QStringLiteral("^ready \\d+ \\d+$"))).isEmpty(); }, 10000);
}

void XProbe::stop()
{
    // It ends when its input closes.
    _process.closeWriteChannel();
    if (_process.state() != QProcess::NotRunning && !_process.waitForFinished(2000))
        TestSupport::endProcess(_process);
}

QStringList XProbe::lines()
{
    // Bytes stay here until their newline comes, so a UTF-8 character split between two reads is
    // still decoded whole.
    _partial += _process.readAllStandardOutput();
    while (true) {
        const qsizetype end = _partial.indexOf('\n');
        if (end < 0)
            break;
        _lines << QString::fromUtf8(_partial.left(end));
        _partial.remove(0, end + 1);
    }
    return _lines;
}

bool XProbe::waitForLine(const QString &line, int timeoutMs)
{
    // Lines are kept, so one reported before this call matches at once.
    return QTest::qWaitFor([&] { return lines().contains(line); }, timeoutMs);
}
