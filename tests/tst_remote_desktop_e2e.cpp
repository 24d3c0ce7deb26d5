// A Remote Desktop session between two real desks on two X displays, through a real marlox-signal, used as
// people use it: the host's screen shows a known picture (an ordinary X client covers it), the viewer sees
// it in its live view, clicks and types into it (the X client on the host's display receives the click at
// the right place and the text, a non-ASCII letter included), copies text both ways, and is stopped when the
// host turns "Allow control" off; ending the session, or quitting the host, leaves nothing of the capture.
#include "support/test_main.h"
#include "support/test_support.h"
#include "support/two_desks.h"
#include "support/x_display.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize hostScreen(1280, 800);

// Runs a program on a desk's display; its output, or nothing when it failed.
std::optional<QByteArray> runOn(Desk &desk, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(desk.environment());
    process.start(program, arguments);
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QString clipboardOf(Desk &desk)
{
    return QString::fromUtf8(
        runOn(desk, TestSupport::builtProgram(u"marlox_clipboard_tool"_s), {u"get"_s}).value_or(QByteArray()));
}

// Copies `text` on a desk's display, as a program there would; it stays on offer while the process runs.
std::unique_ptr<QProcess> copyOn(Desk &desk, const QString &text)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(desk.environment());
    process->start(TestSupport::builtProgram(u"marlox_clipboard_tool"_s), {u"set"_s, text});
    if (!process->waitForReadyRead(10000))
        return nullptr;
    return process;
}

// Where the host's screen is drawn in the viewer's view: scaled to fit, its aspect kept, centred.
QRect pictureIn(const QRect &view)
{
    const QSize fitted = hostScreen.scaled(view.size(), Qt::KeepAspectRatio);
    return QRect(view.topLeft() + QPoint((view.width() - fitted.width()) / 2, (view.height() - fitted.height()) / 2),
                 fitted);
}

// The clicks the X client on the host's display received, as (button, x, y).
QList<QList<int>> clicks(XProbe &probe)
{
    QList<QList<int>> found;
    static const QRegularExpression line(u"^button (\\d+) (\\d+) (\\d+)$"_s);
    for (const QString &text : probe.lines()) {
        if (const QRegularExpressionMatch match = line.match(text); match.hasMatch())
            found << QList<int>{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
    }
    return found;
}

} // namespace

class TestRemoteDesktopE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString missing = TwoDesks::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void viewerSeesAndControlsTheHostsScreen()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        XProbe probe;
        QVERIFY(probe.start(desks.host.display()));
        const qint64 host = desks.host.pid();
        const int hostSockets = TestSupport::unixSocketCount(host);
        QCOMPARE(TestSupport::sharedMemorySegments(host), 0);
        QVERIFY(desks.call());

        // The viewer's live view shows the host's screen: its patches in their colours after scaling, and
        // the picture as a whole close to the host's own.
        const QString screen = u"Screen of Desk %1"_s.arg(desks.host.deskId());
        QVERIFY(desks.viewer.waitFor(screen, 30000));
        const QRect picture = pictureIn(desks.viewer.extents(screen));
        QVERIFY2(picture.width() > 400, qPrintable(u"%1 wide"_s.arg(picture.width())));
        const QImage truth = QImage::fromData(desks.host.grab(QRect(QPoint(0, 0), hostScreen)))
                                 .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto shown = [&] { return QImage::fromData(desks.viewer.grab(picture)); };
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::psnr(shown(), truth) >= 30, 10000);
        for (int patch = 0; patch < 8; ++patch) {
            const QPoint middle((patch % 4 * 2 + 1) * picture.width() / 8, (patch / 4 * 2 + 1) * picture.height() / 4);
            const QColor seen = shown().pixelColor(middle);
            const QColor meant = truth.pixelColor(middle);
            QVERIFY2(qAbs(seen.red() - meant.red()) + qAbs(seen.green() - meant.green()) +
                             qAbs(seen.blue() - meant.blue()) <=
                         24,
                     qPrintable(u"patch %1 shows %2 for %3"_s.arg(patch).arg(seen.name(), meant.name())));
        }

        // A click on the middle of the picture reaches the X client at the middle of the host's screen.
        const QPoint middle = picture.topLeft() + QPoint(picture.width() / 2, picture.height() / 2);
        QVERIFY(desks.viewer.xdotool({u"mousemove"_s, u"--sync"_s, QString::number(middle.x()),
                                      QString::number(middle.y()), u"click"_s, u"1"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(!clicks(probe).isEmpty(), 10000);
        const QList<int> click = clicks(probe).constFirst();
        QCOMPARE(click.at(0), 1);
        // One pixel of the viewer's picture covers about one and a half of the host's.
        QVERIFY2(qAbs(click.at(1) - 640) <= 2 && qAbs(click.at(2) - 400) <= 2,
                 qPrintable(u"clicked at %1, %2"_s.arg(click.at(1)).arg(click.at(2))));
        // While the viewer is in control, the host's view says so.
        QVERIFY(desks.host.waitFor(u"* is controlling this desk"_s));

        // Typed text arrives, the letter the host's keyboard lacks included.
        QVERIFY(desks.viewer.xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"Hé!"_s}));
        const auto typed = [&] { return probe.lines().filter(QRegularExpression(u"^text "_s)); };
        QTRY_COMPARE_WITH_TIMEOUT(typed(), QStringList({u"text H"_s, u"text é"_s, u"text !"_s}), 10000);

        // Copied text goes both ways.
        const std::unique_ptr<QProcess> viewerCopy = copyOn(desks.viewer, u"Grüße vom Betrachter"_s);
        QVERIFY(viewerCopy);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardOf(desks.host), u"Grüße vom Betrachter"_s, 10000);
        const std::unique_ptr<QProcess> hostCopy = copyOn(desks.host, u"Привет от хоста"_s);
        QVERIFY(hostCopy);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardOf(desks.viewer), u"Привет от хоста"_s, 10000);

        // "Allow control" off: the viewer is told, and its clicks no longer arrive.
        QVERIFY(desks.host.press(u"Allow control"_s));
        QVERIFY(desks.viewer.waitFor(u"Desk %1 has turned control off*"_s.arg(desks.host.deskId())));
        QVERIFY(desks.host.waitFor(u"* can watch, not control"_s));
        const qsizetype clicked = clicks(probe).size();
        QVERIFY(desks.viewer.xdotool({u"mousemove"_s, u"--sync"_s, QString::number(middle.x() + 40),
                                      QString::number(middle.y() + 40), u"click"_s, u"1"_s}));
        QVERIFY(desks.viewer.xdotool({u"type"_s, u"x"_s}));
        QTest::qWait(1500);
        QCOMPARE(clicks(probe).size(), clicked);
        QCOMPARE(typed().size(), 3);

        // The viewer ends the session: within a second nothing of the capture is left on the host (its shared
        // memory, its thread, its X connections).
        QVERIFY(TestSupport::sharedMemorySegments(host) > 0);
        QVERIFY(TestSupport::threadNames(host).contains(u"screen:src"_s));
        QVERIFY(desks.viewer.press(u"End Session"_s));
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::sharedMemorySegments(host) == 0 &&
                                     !TestSupport::threadNames(host).contains(u"screen:src"_s),
                                 5000);
        QVERIFY2(sinceEnd.elapsed() < 1000, qPrintable(u"the capture stopped after %1 ms"_s.arg(sinceEnd.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::unixSocketCount(host), hostSockets, 5000);
        QVERIFY(desks.host.waitFor(u"Session ended by remote device."_s));
        QVERIFY(!desks.host.log().contains(u"[Media] dropped"_s));
        desks.stop();
    }

    // The host quits (its window closed) while its screen is shared: it ends the session on its way out,
    // within a bound, its capture goes with it, and the viewer hears that the other desk left.
    void quittingTheHostEndsTheCapture()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        QVERIFY(desks.call());
        const QString screen = u"Screen of Desk %1"_s.arg(desks.host.deskId());
        QVERIFY(desks.viewer.waitFor(screen, 30000));
        const qint64 host = desks.host.pid();
        QVERIFY(TestSupport::sharedMemorySegments(host) > 0);
        // The host's own window is what the viewer sees of it.
        if (!qEnvironmentVariableIsEmpty("MARLOX_GRABS")) {
            QTest::qWait(1500);
            desks.viewer.keepGrabs(u"screen-viewer"_s);
            desks.host.keepGrabs(u"screen-host"_s);
        }
        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(desks.host.quit());
        QVERIFY2(quitting.elapsed() < 4000, qPrintable(u"quitting took %1 ms"_s.arg(quitting.elapsed())));
        // The X server lets go of the capture's memory once it has seen the connection close.
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::sharedMemorySegments(host), 0, 1000);
        QVERIFY(desks.viewer.waitFor(u"Session ended by remote device."_s, 15000));
        desks.stop();
    }
};

MARLOX_TEST_MAIN(TestRemoteDesktopE2E)
#include "tst_remote_desktop_e2e.moc"
