// A live "SSH Terminal" session between two real desks on two X displays and a real marlox-signal, driven
// as their users would (AT-SPI for the controls, the X keyboard and mouse for the terminal): typed text
// comes back from the host's shell, a full-screen program's screen lands in the viewer's cells, the
// terminal's size reaches the shell, a flood stays bounded and Ctrl+C stops it, and End Session leaves no
// process of the session on the host.
#include "support/test_main.h"
#include "support/test_support.h"
#include "support/two_desks.h"

#include <QDir>
#include <QtTest>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

const QString terminal = u"Live view/Terminal"_s;

// Clicks into the viewer's terminal, so that the keyboard goes there.
bool focusTerminal(Desk &viewer)
{
    const QRect box = viewer.extents(terminal);
    return !box.isEmpty() && viewer.xdotool({u"mousemove"_s, QString::number(box.center().x()),
                                             QString::number(box.center().y()), u"click"_s, u"1"_s});
}

bool typeLine(Desk &viewer, const QString &line)
{
    return viewer.xdotool({u"type"_s, u"--delay"_s, u"2"_s, line}) && viewer.xdotool({u"key"_s, u"Return"_s});
}

// Resident memory of a process, in KiB.
qint64 residentKib(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QString commandOf(qint64 pid)
{
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    return cmdline.open(QIODevice::ReadOnly) ? QString::fromUtf8(cmdline.readAll().replace('\0', ' ')).trimmed()
                                             : QString();
}

} // namespace

class TestLiveTerminalE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString missing = TwoDesks::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void aShellOnTheOtherDesk()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        QVERIFY(desks.call(u"SSH Terminal"_s));
        QVERIFY(desks.viewer.waitFor(terminal, 30000));
        QVERIFY(desks.host.waitFor(u"Live view/A terminal is open on this desk for *"_s, 15000));
        QVERIFY(desks.host.waitFor(u"Live view/End Terminal"_s));
        QVERIFY(focusTerminal(desks.viewer));

        // Typed text goes to the host's shell, and what it prints comes back.
        QVERIFY(typeLine(desks.viewer, u"echo $((6*7))-$TERM"_s));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(u"42-xterm-256color"_s), 15000);

        // The size the viewer's terminal has is the one the shell sees, and follows the window.
        const auto size = [&] {
            const QStringList parts = desks.viewer.description(terminal).split(u' ');
            return parts.size() == 4 ? u"%1 %2"_s.arg(parts[2], parts[0]) : QString(); // "rows columns"
        };
        const QString before = size();
        QVERIFY(!before.isEmpty());
        QVERIFY(typeLine(desks.viewer, u"stty size | sed 's/^/size=/'"_s));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(u"size="_s + before), 15000);
        QVERIFY(desks.viewer.xdotool({u"search"_s, u"--name"_s, u"^Marlox "_s, u"windowsize"_s, u"900"_s, u"600"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(size() != before, 10000);
        const QString after = size();
        QVERIFY(typeLine(desks.viewer, u"clear; stty size | sed 's/^/size=/'"_s));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(u"size="_s + after), 15000);

        // A full-screen program: the alternate screen, drawn with cursor moves and colours, lands in the cells.
        QVERIFY(typeLine(desks.viewer, u"printf '\\e[?1049h\\e[2J\\e[3;5H\\e[1;31mALERT\\e[0m\\e[6;12H"
                                       "\\e[38;2;0;128;255;48;5;22mDEEP\\e[0m\\e[8;1Hwaiting'; read -n 1; "
                                       "printf '\\e[?1049l'"_s));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(u"waiting"_s), 15000);
        const QStringList screen = desks.viewer.text(terminal).split(u'\n');
        QVERIFY2(screen.size() > 8, qPrintable(screen.join(u'|')));
        QCOMPARE(screen[2], u"    ALERT"_s);
        QCOMPARE(screen[5], u"           DEEP"_s);
        QCOMPARE(screen[7], u"waiting"_s);
        // Bold red is drawn in the bright red of the palette; 24-bit and 256 colours as the program gave them.
        const QString alert = desks.viewer.attributes(terminal, u"ALERT"_s);
        QVERIFY2(alert.contains(u"fg-color:248,113,113"_s) && alert.contains(u"weight:700"_s), qPrintable(alert));
        const QString deep = desks.viewer.attributes(terminal, u"DEEP"_s);
        QVERIFY2(deep.contains(u"fg-color:0,128,255"_s) && deep.contains(u"bg-color:0,95,0"_s), qPrintable(deep));
        // Leaving the program brings back the shell's screen as it was.
        QVERIFY(desks.viewer.xdotool({u"key"_s, u"q"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).startsWith(u"size="_s + after), 10000);

        // Screenshots of top and vi in the window and full screen, to be looked at.
        if (!qEnvironmentVariableIsEmpty("MARLOX_GRABS")) {
            QVERIFY(desks.viewer.resizeWindow(QSize(1280, 800)));
            const QString folder = qEnvironmentVariable("MARLOX_GRABS");
            for (const auto &[program, seen, leave] :
                 {std::tuple(u"top"_s, u"load average"_s, u"q"_s),
                  std::tuple(u"vi /etc/profile"_s, u"PATH"_s, u"Escape colon q exclam Return"_s)}) {
                QVERIFY(typeLine(desks.viewer, program));
                QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(seen), 15000);
                QTest::qWait(1500);
                const QString name = u"terminal-"_s + program.section(u' ', 0, 0);
                desks.viewer.keepGrabs(name);
                QVERIFY(desks.viewer.press(u"Full screen"_s));
                QTest::qWait(1500);
                TestSupport::writeFile(folder + u'/' + name + u"-full.png"_s,
                                       desks.viewer.grab(QRect(0, 0, 1280, 800)));
                // The button shows again when the mouse moves.
                QVERIFY(desks.viewer.xdotool({u"mousemove"_s, u"640"_s, u"30"_s}));
                QVERIFY(desks.viewer.press(u"Exit full screen"_s));
                QVERIFY(focusTerminal(desks.viewer));
                QVERIFY(desks.viewer.xdotool(QStringList{u"key"_s} + leave.split(u' ')));
                QTest::qWait(500);
            }
        }
        desks.stop();
    }

    void aFloodStaysBoundedAndTheSessionEndsWhole()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        QVERIFY(desks.call(u"SSH Terminal"_s));
        QVERIFY(desks.viewer.waitFor(terminal, 30000));
        QVERIFY(desks.host.waitFor(u"Live view/A terminal is open on this desk for *"_s, 15000));
        QVERIFY(focusTerminal(desks.viewer));

        // Processes that try to outlive the session: a job, one deaf to the hangup, one in a session of its own.
        const QString tag = QString::number(QCoreApplication::applicationPid());
        QVERIFY(typeLine(desks.viewer,
                         u"sleep 7%1 & (trap '' HUP; exec sleep 8%1) & setsid sleep 9%1 & echo started"_s.arg(tag)));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(u"started"_s), 15000);
        const qint64 host = desks.host.pid();
        const auto sessionProcesses = [&] {
            QStringList commands;
            for (const qint64 pid : TestSupport::descendants(host))
                commands << commandOf(pid);
            return commands;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sessionProcesses().contains(u"sleep 9%1"_s.arg(tag)), 10000);

        // yes for five seconds: neither desk's memory grows with its output, and Ctrl+C stops it.
        QVERIFY(typeLine(desks.viewer, u"yes"_s));
        QTRY_VERIFY_WITH_TIMEOUT(sessionProcesses().contains(u"yes"_s), 10000);
        QTest::qWait(1000);
        const qint64 viewerStart = residentKib(desks.viewer.pid());
        const qint64 hostStart = residentKib(host);
        qint64 viewerMost = viewerStart;
        qint64 hostMost = hostStart;
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(200);
            viewerMost = qMax(viewerMost, residentKib(desks.viewer.pid()));
            hostMost = qMax(hostMost, residentKib(host));
        }
        QVERIFY2(TestSupport::addressSanitizer ||
                     (viewerMost - viewerStart < 16 * 1024 && hostMost - hostStart < 16 * 1024),
                 qPrintable(u"viewer %1 -> %2 KiB, host %3 -> %4 KiB"_s.arg(viewerStart)
                                .arg(viewerMost)
                                .arg(hostStart)
                                .arg(hostMost)));
        QVERIFY(desks.viewer.xdotool({u"key"_s, u"ctrl+c"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(!sessionProcesses().contains(u"yes"_s), 5000);
        // The window still answers: the shell's prompt comes back after the flood.
        QVERIFY(typeLine(desks.viewer, u"echo after-$((1+1))"_s));
        QTRY_VERIFY_WITH_TIMEOUT(desks.viewer.text(terminal, 2000).contains(u"after-2"_s), 15000);

        // End Session: nothing of the session is left on the host.
        QVERIFY(desks.viewer.press(u"End Session"_s));
        QVERIFY(desks.host.waitFor(u"Session ended by remote device."_s, 15000));
        QTRY_COMPARE_WITH_TIMEOUT(sessionProcesses(), QStringList(), 10000);
        desks.stop();
    }
};

MARLOX_TEST_MAIN(TestLiveTerminalE2E)
#include "tst_live_terminal_e2e.moc"
