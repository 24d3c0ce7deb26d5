/*
 * Runs a desktop host inside the test process and starts the real program beside it, to check that
 * later starts with the same identity file hand over their link and end, while a start under
 * another home runs on its own. The setup slot must come first: it fixes the runtime folder and
 * identity file that the host and the started programs share. Handed-over links are observed
 * through the host window's dial field, so the slots that read it give it a known text before each
 * start. While a started program runs, this process has to keep handling events, or the host could
 * not answer it.
 */
#include "desktop_host.h"
#include "main_window.h"
#include "single_instance.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocalSocket>

#include <csignal>

using namespace TestSupport;

// One marlox_desktop per identity file. This test process is the running instance, started the way
// marlox_desktop starts (DesktopHost, App loaded from the program folder); later starts are the real
// program, given links on their command line.
class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    // Declared before the host so that it is destroyed after it: the socket lives in this folder.
    QTemporaryDir _runtime;
    std::unique_ptr<DesktopHost> _host;
    // Found in the host's window and not owned here; it dangles once the host is reset.
    QLineEdit *_dialInput = nullptr;

    struct Run {
        int exitCode = -1;
        qint64 elapsedMs = 0;
        QString out;
        QString err;
    };

    // The runtime folder needs no entry here, because initTestCase puts it into this process's own
    // environment, which is copied on each call. HOME selects the identity file and with it the
    // instance a start belongs to.
    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        return env;
    }

    // Starts the real program and waits for it to end while this process keeps serving its window.
    static Run runDesktop(const QStringList &args, const QString &home = qEnvironmentVariable("HOME"))
    {
        QProcess process;
        process.setProcessEnvironment(environment(home));
        QElapsedTimer clock;
        clock.start();
        process.start(builtProgram(QStringLiteral("marlox_desktop")), args);
        // qWaitFor handles events between checks. A blocking waitForFinished would leave the host
        // unable to answer, and the started program would wait on the very process that waits for
        // it.
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
        Run run;
        run.elapsedMs = clock.elapsed();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        // An exit code means something only after a normal exit, so a crash, or the kill after 60
        // seconds, is reported as -1, which no test here expects.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QString socketPath() const { return SingleInstance::socketPath(identityFilePath()); }

private slots:
    void initTestCase()
    {
        // The runtime folder of this test and of the programs it starts (the user's runtime folder).
        QVERIFY(_runtime.isValid());
        // Has to be set before the host starts, so that its socket and those of the started
        // programs land in the same temporary folder.
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
        // No signaling server to reach: the desk stays "Connecting..." and its links are all that counts.
        QVERIFY(writeFile(identityFilePath(), R"({"signalHost":"127.0.0.1","signalPort":1})"));
        _host = std::make_unique<DesktopHost>();
        // An empty result means this process became the instance and goes on; a value would be the
        // exit status of a start that is already over.
        const std::optional<int> status = _host->start({});
        QVERIFY2(!status, "the first start did not become the instance");
        _host->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(_host->window()));
        _dialInput = _host->window()->findChild<QLineEdit *>(QStringLiteral("dialInput"));
        QVERIFY(_dialInput);
        QVERIFY(QFile::exists(socketPath()));
        // The slash keeps a sibling folder whose name merely begins the same, such as /tmp/ab next
        // to /tmp/a, from passing.
        QVERIFY(socketPath().startsWith(_runtime.path() + u'/'));
    }

    void cleanupTestCase() { _host.reset(); }

    void secondStartHandsOverItsLink()
    {
        // With the field empty and the window known to be minimized, the text and the raised
        // window checked below can only come from the second start.
        _dialInput->clear();
        _host->window()->showMinimized();
        QTRY_VERIFY(_host->window()->isMinimized());

        const Run second = runDesktop({QStringLiteral("marlox://desk/connect?id=824631908&device=macOS-Desk")});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QVERIFY2(second.out.isEmpty(), qPrintable(second.out)); // no window of its own, no first frame
        qInfo("second start ended after %lld ms", second.elapsedMs);
        // The running window has the link, and came to the front.
        QCOMPARE(_dialInput->text(), QStringLiteral("824 631 908"));
        // The window state may settle only after further events, hence the retries. The text above
        // gets none: the link must already be in the field when the second start has ended.
        QTRY_VERIFY(!_host->window()->isMinimized());
        QTRY_VERIFY(_host->window()->isActiveWindow());
    }

    void secondStartWithoutLinkOnlyRaises()
    {
        _dialInput->setText(QStringLiteral("typed before"));
        _host->window()->showMinimized();
        QTRY_VERIFY(_host->window()->isMinimized());
        const Run second = runDesktop({});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QTRY_VERIFY(!_host->window()->isMinimized());
        QCOMPARE(_dialInput->text(), QStringLiteral("typed before"));
    }

    void malformedLinkChangesNothing()
    {
        _dialInput->setText(QStringLiteral("typed before"));
        // The id has five digits where the accepted links here have nine. The second start still
        // ends with 0, and the earlier text shows that nothing was passed into the field.
        const Run second = runDesktop({QStringLiteral("marlox://desk/connect?id=12345")});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QCOMPARE(_dialInput->text(), QStringLiteral("typed before"));
    }

    void badClientsDoNotStopTheInstance_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The sizes are given because the data holds zero bytes: built from the literal alone, a
        // row beginning with \x00 would be an empty array.
        QTest::newRow("length beyond the bound") << QByteArray("\x7f\xff\xff\xff", 4);
        QTest::newRow("not CBOR") << QByteArray("\x00\x00\x00\x03\xff\xff\xff", 7);
        QTest::newRow("not an array of text") << QByteArray("\x00\x00\x00\x02\x81\x01", 6);
        QTest::newRow("never finishes") << QByteArray("\x00\x00\x01\x00", 4);
    }

    void badClientsDoNotStopTheInstance()
    {
        QFETCH(QByteArray, bytes);
        QLocalSocket client;
        client.connectToServer(socketPath());
        // The blocking wait works although the server is in this same process, since the system
        // completes the connection before the host accepts it. The host reads and hangs up only
        // during the retry loop below, which handles events.
        QVERIFY(client.waitForConnected(5000));
        client.write(bytes);
        QVERIFY(client.waitForBytesWritten(5000));
        // The instance hangs up without answering (a client that stalls, after its deadline).
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState,
                                 SingleInstance::answerTimeoutMs + 5000);
        QCOMPARE(client.readAll(), QByteArray());

        // A proper start after each bad client shows the instance still serves: id 123456789 must
        // arrive as "123 456 789".
        _dialInput->clear();
        const Run second = runDesktop({QStringLiteral("marlox://desk/connect?id=123456789")});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        QCOMPARE(_dialInput->text(), QStringLiteral("123 456 789"));
    }

    void otherIdentityRunsSideBySide()
    {
        // Another home is another identity file: its own instance, with a window of its own.
        QTemporaryDir otherHome;
        // Both instances share the runtime folder, so only the identity path keeps their sockets
        // apart. The option makes the program end by itself, and its output shows that it drew a
        // window instead of handing over.
        const Run other = runDesktop({QStringLiteral("--quit-after-first-frame")}, otherHome.path());
        QVERIFY2(other.exitCode == 0, qPrintable(other.err));
        QVERIFY2(other.out.startsWith(QLatin1String("first-frame")), qPrintable(other.out));
    }

    void staleSocketDoesNotBlockTheNextStart()
    {
        QTemporaryDir otherHome;
        // Must equal the identity path the started program derives from its HOME, otherwise the
        // wait for the socket file below times out.
        const QString otherSocket =
            SingleInstance::socketPath(otherHome.path() + QStringLiteral("/Marlox/identity.json"));
        QProcess crashed;
        crashed.setProcessEnvironment(environment(otherHome.path()));
        crashed.start(builtProgram(QStringLiteral("marlox_desktop")), {});
        QVERIFY(crashed.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(otherSocket), 30000);
        // Killed as a crash ends it: no clean-up, the socket file stays behind.
        ::kill(pid_t(crashed.processId()), SIGKILL);
        QVERIFY(crashed.waitForFinished());
        // Guards the premise: without a leftover file the next start would prove nothing about
        // stale sockets.
        QVERIFY(QFile::exists(otherSocket));

        const Run next = runDesktop({QStringLiteral("--quit-after-first-frame")}, otherHome.path());
        QVERIFY2(next.exitCode == 0, qPrintable(next.err));
        QVERIFY2(next.out.startsWith(QLatin1String("first-frame")), qPrintable(next.out));
    }

    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("help") << "--help"
                              << "Usage: marlox_desktop [OPTION]... [LINK]...";
        // The version macro is a string literal joined to the text before it at compile time, so
        // the expected line follows the build.
        QTest::newRow("version") << "--version"
                                 << "marlox_desktop (Marlox) " MARLOX_VERSION;
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // environment() is not used here because it selects the offscreen platform. With all three
        // variables gone, a program that set up its window system before looking at the options
        // would find no display.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.start(builtProgram(QStringLiteral("marlox_desktop")), {option});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QCOMPARE(out.section(u'\n', 0, 0), firstLine);
    }

    void unknownOptionIsRefused()
    {
        const Run run = runDesktop({QStringLiteral("--no-such-option")});
        // 2 is distinct from the 0 of a successful hand-over and from the -1 runDesktop reports
        // for a crash.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QLatin1String("unknown option --no-such-option")), qPrintable(run.err));
    }
};

MARLOX_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
