// The host's shell of a live terminal, as real processes: the user's login shell in a pseudo-terminal, in
// the home, with a login's environment and none of this program's files; its size; and the end of its
// session, whole, whichever way it comes (end(), the shell's own exit, the object going, the application
// quitting), with processes that try to stay.
#include "live/shell_process.h"
#include "support/test_main.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Everything the shell wrote so far, gathered as it comes.
struct Transcript {
    explicit Transcript(ShellProcess &shell)
        : _shell(shell)
    {
        QObject::connect(&shell, &ShellProcess::readyRead, &_context, [this] { _take(); });
        QObject::connect(&shell, &ShellProcess::finished, &_context, [this] { _take(); });
    }
    // Waits for `marker` in the output; the output up to it.
    QString waitFor(const QString &marker, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!text.contains(marker) && !deadline.hasExpired())
            QTest::qWait(10);
        return text;
    }
    void _take()
    {
        for (QByteArray bytes = _shell.read(4096); !bytes.isEmpty(); bytes = _shell.read(4096))
            text += QString::fromUtf8(bytes);
    }

    ShellProcess &_shell;
    QObject _context;
    QString text;
};

// Processes whose command line is `command` (the test's own sleeps, by a number no other test uses).
QList<qint64> processesRunning(const QString &command)
{
    QList<qint64> found;
    for (const QString &name : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().replace('\0', ' ').trimmed() == command.toUtf8())
            found << pid;
    }
    return found;
}

bool exists(qint64 pid)
{
    return QFile::exists(u"/proc/%1"_s.arg(pid));
}

// Sleeps that try to outlive the session in each way a shell allows: a background job, one that ignores
// the hangup, one in a session of its own, a stopped one, and one behind nohup.
struct Stayers {
    Stayers()
    {
        const QString base = QString::number(QCoreApplication::applicationPid());
        for (int i = 1; i <= 5; ++i)
            commands << u"sleep 9%1%2"_s.arg(base).arg(i);
    }
    QString script() const
    {
        return u"sleep %1 & (trap '' HUP; exec sleep %2) & setsid sleep %3 & sleep %4 & stopped=$!; "
               "nohup sleep %5 >/dev/null 2>&1 & sleep 0.3; kill -STOP $stopped\r"_s.arg(
                   commands[0].mid(6), commands[1].mid(6), commands[2].mid(6), commands[3].mid(6), commands[4].mid(6));
    }
    bool allRunning() const
    {
        return std::all_of(commands.begin(), commands.end(),
                           [](const QString &command) { return !processesRunning(command).isEmpty(); });
    }
    QStringList left() const
    {
        QStringList running;
        for (const QString &command : commands) {
            if (!processesRunning(command).isEmpty())
                running << command;
        }
        return running;
    }
    QStringList commands;
};

} // namespace

class TestShellProcess : public QObject {
    Q_OBJECT

private slots:
    void loginShellInTheHome()
    {
        // A file of this program that the shell must not get.
        QTemporaryFile file;
        QVERIFY(file.open());
        const int leaked = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
        QVERIFY(leaked >= 3);

        ShellProcess shell;
        Transcript transcript(shell);
        QString error;
        QVERIFY2(shell.start({.rows = 24, .columns = 80}, &error), qPrintable(error));
        shell.write("printf '<%s|%s|%s|%s|%s>\\n' \"$0\" \"$TERM\" \"$PWD\" \"$(stty size)\" \"$DISPLAY\"; "
                    "ls /proc/$$/fd | tr '\\n' ' '; printf 'fd%s\\n' s\r"_ba);
        const QString output = transcript.waitFor(u"fds"_s);
        ::close(leaked);
        const QString home = QDir::homePath();
        QVERIFY2(output.contains(
                     u"<-%1|xterm-256color|%2|24 80|>"_s.arg(QFileInfo(ShellProcess::loginShell()).fileName(), home)),
                 qPrintable(output));
        // Only the terminal (and what the shell opened for itself: bash keeps 255).
        const QString fdLine = output.section(u"\n"_s, -2, -2).trimmed();
        for (const QString &fd : fdLine.split(u' ', Qt::SkipEmptyParts))
            QVERIFY2(fd.toInt() <= 2 || fd.toInt() >= 200, qPrintable(fdLine));

        shell.resize(30, 100);
        shell.write("printf '<%s>\\n' \"$(stty size)\"\r"_ba);
        QVERIFY2(transcript.waitFor(u"<30 100>"_s).contains(u"<30 100>"_s), qPrintable(transcript.text));
    }

    void endEndsTheWholeSession()
    {
        Stayers stayers;
        ShellProcess shell;
        Transcript transcript(shell);
        QVERIFY(shell.start({}));
        const qint64 pid = shell.pid();
        shell.write(stayers.script().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(stayers.allRunning(), 10000);

        QSignalSpy finished(&shell, &ShellProcess::finished);
        shell.end();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<TerminalWire::ExitHow>(), TerminalWire::ExitHow::Ended);
        QVERIFY(!shell.isRunning());
        // What ignores the hangup is killed after the grace period; the shell is reaped, not left a zombie.
        QTRY_COMPARE_WITH_TIMEOUT(stayers.left(), QStringList(), ShellProcess::graceMs + 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!exists(pid), 3000);
    }

    void theShellsExitEndsTheRest()
    {
        Stayers stayers;
        ShellProcess shell;
        Transcript transcript(shell);
        QVERIFY(shell.start({}));
        shell.write(stayers.script().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(stayers.allRunning(), 10000);
        QSignalSpy finished(&shell, &ShellProcess::finished);
        // An interactive bash that has seen the stopped job refuses the first exit and takes the second.
        shell.write("exit 3\r"_ba);
        shell.write("exit 3\r"_ba);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.at(0).at(0).value<TerminalWire::ExitHow>(), TerminalWire::ExitHow::Exited);
        QCOMPARE(finished.at(0).at(1).toInt(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(stayers.left(), QStringList(), ShellProcess::graceMs + 3000);
    }

    void theSessionEndsWithItsObject()
    {
        Stayers stayers;
        qint64 pid = 0;
        {
            ShellProcess shell;
            Transcript transcript(shell);
            QVERIFY(shell.start({}));
            pid = shell.pid();
            shell.write(stayers.script().toUtf8());
            QTRY_VERIFY_WITH_TIMEOUT(stayers.allRunning(), 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(stayers.left(), QStringList(), ShellProcess::graceMs + 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!exists(pid), 3000);
    }

    // Last: the application quits with a shell open, and nothing of it is left when the loop returns.
    void quittingEndsTheSession()
    {
        Stayers stayers;
        auto *shell = new ShellProcess(this);
        Transcript transcript(*shell);
        QVERIFY(shell->start({}));
        const qint64 pid = shell->pid();
        shell->write(stayers.script().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(stayers.allRunning(), 10000);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QCOMPARE(stayers.left(), QStringList());
        QVERIFY(!exists(pid));
    }
};

MARLOX_TEST_MAIN(TestShellProcess)
#include "tst_shell_process.moc"
