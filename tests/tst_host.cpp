/*
 * Runs the built marlox_desktop program and the ./run script as real child processes and judges
 * them by exit code and by what they print. The environment is the main lever: a test starts from
 * the system environment, then points HOME at a temporary folder, forces the offscreen platform or
 * takes the display variables away. Results normally come back through runProgram(); the test of
 * the load order drives its own QProcess because it needs both output channels in one stream.
 */
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QLibraryInfo>
#include <QProcess>

using namespace TestSupport;

// The program as a user starts it: a process that loads App from its own folder.
class TestHost : public QObject {
    Q_OBJECT

private:
    // An exitCode of -1 means the process did not exit by itself, so tests can tell a crash or a
    // kill from a failure the program reported.
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Blocks until the program ends, for at most 60 seconds, then collects both channels. A
    // program that hangs is killed, so a test fails on its result instead of stalling the whole
    // run.
    static Result runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, args);
        if (!process.waitForFinished(60000)) {
            process.kill();
            // Waits again after the kill, so that the exit status and the remaining output are in
            // before they are read.
            process.waitForFinished();
        }
        Result r;
        // exitCode() means something only after a normal exit; a crashed or killed process is
        // mapped to -1.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // Keeps the rest of the system environment and replaces only the Qt platform, so a window can
    // be created on a machine without a display.
    static QProcessEnvironment offscreenEnv()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

private slots:
    void startsAndQuitsAfterFirstFrame()
    {
        QTemporaryDir home;
        QProcessEnvironment env = offscreenEnv();
        // An empty HOME makes sure the identity file checked below was written by this run and not
        // left by an earlier one.
        env.insert(QStringLiteral("HOME"), home.path());
        const Result r = runProgram(builtProgram(QStringLiteral("marlox_desktop")),
                                    {QStringLiteral("--quit-after-first-frame")}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.startsWith(QLatin1String("first-frame rss-kib=")), qPrintable(r.out));
        // The identity exists before the window is up.
        QVERIFY(QFile::exists(home.path() + QStringLiteral("/Marlox/identity.json")));
    }

    // What the first frame does not need is not loaded before it: the network stack (the signaling connection
    // starts after the first frame) and the live-session media (the first live session loads it). The
    // dynamic linker names every object it maps (LD_DEBUG=files), in order with the program's report.
    void firstFrameLoadsNoNetworkOrMedia()
    {
        QTemporaryDir home;
        QProcessEnvironment env = offscreenEnv();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        QProcess process;
        process.setProcessEnvironment(env);
        // The dynamic linker writes its account to standard error and the program reports on
        // standard output; only one merged stream keeps the two in order.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(builtProgram(QStringLiteral("marlox_desktop")), {QStringLiteral("--quit-after-first-frame")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        // The leading newline ties the match to the start of a line. A missing report gives -1,
        // which the check for more than 0 rejects as well.
        const qsizetype report = output.indexOf(QLatin1String("\nfirst-frame rss-kib="));
        QVERIFY2(report > 0, qPrintable(output.right(2000)));
        const QString before = output.left(report);
        // Guards the loop below: with no linker output at all, every "not loaded" check would pass
        // without proving anything.
        QVERIFY2(before.contains(QLatin1String("libApp.so")), "the dynamic linker's account is missing");
        // Matched as plain substrings, so version suffixes do not matter and one entry can cover a
        // family: "libgst" also finds libgstreamer-1.0.so.0.
        for (const char *library : {"libQt6Network", "libQt6WebSockets", "libMarloxSignalTransport", "libgssapi_krb5",
                                    "libproxy", "libgst", "libMarloxMedia"}) {
            QVERIFY2(!before.contains(QLatin1String(library)),
                     qPrintable(QStringLiteral("%1 is loaded before the first frame").arg(QLatin1String(library))));
        }
    }

    void brokenApplicationLibrary_data()
    {
        QTest::addColumn<QString>("library"); // what lies beside the program as libApp.so ("" = nothing)
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QString() << QStringLiteral("cannot load the application library");
        QTest::newRow("not a library") << QStringLiteral("garbage")
                                       << QStringLiteral("cannot load the application library");
        QTest::newRow("no entry point") << QStringLiteral("other")
                                        << QStringLiteral("has no entry point marlox_app_main");
    }

    void brokenApplicationLibrary()
    {
        QFETCH(QString, library);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString program = dir.path() + QStringLiteral("/marlox_desktop");
        // The program looks for libApp.so in its own folder, so it is copied to an empty one where
        // the test decides what lies beside it.
        QVERIFY(QFile::copy(builtProgram(QStringLiteral("marlox_desktop")), program));
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        const QString target = dir.path() + QStringLiteral("/libApp.so");
        // The "missing" row matches neither branch and leaves the folder without a libApp.so.
        if (library == QLatin1String("garbage"))
            QVERIFY(writeFile(target, "this is not a shared object"));
        else if (library == QLatin1String("other")) // a real library without our entry point
            QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6"),
                                target));

        QTemporaryDir home;
        QProcessEnvironment env = offscreenEnv();
        env.insert(QStringLiteral("HOME"), home.path());
        const Result r = runProgram(program, {QStringLiteral("--quit-after-first-frame")}, env);
        // More than 0, not merely different from 0: runProgram() gives -1 for a crash, which must
        // not pass as a reported error.
        QVERIFY(r.exitCode > 0);
        // Trimming first drops the final newline, which would otherwise make the last element an
        // empty string. Earlier lines on standard error are tolerated.
        const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
        QVERIFY2(lines.last().startsWith(QLatin1String("marlox_desktop: ")) && lines.last().contains(message),
                 qPrintable(r.err));
    }

    void noDisplaySaysHowToRunIt()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // No quit argument is passed: the program has to give up by itself, or the time limit
        // turns the result into -1.
        const Result r = runProgram(builtProgram(QStringLiteral("marlox_desktop")), {}, env);
        QCOMPARE(r.exitCode, 1);
        // One newline means the user gets a single line of advice and no further messages from Qt.
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(r.err.contains(QLatin1String("no display")) && r.err.contains(QLatin1String("xvfb-run")),
                 qPrintable(r.err));
    }

    void runScriptInstallsAndBuildsBeforeAskingForADisplay()
    {
        // A copy of ./run beside a stand-in build script that only notes it was called: without a display the
        // script must still install and build first, so that the xvfb-run it suggests is there.
        QTemporaryDir tree;
        QVERIFY(QFile::copy(QStringLiteral(MARLOX_SOURCE_DIR "/run"), tree.path() + QStringLiteral("/run")));
        const QString stub = tree.path() + QStringLiteral("/scripts/build.sh");
        // The stub finds the tree through its own path, so the note lands beside the copied
        // script. It appends, so a second build would leave two lines and fail the comparison at
        // the end.
        QVERIFY(writeFile(stub, "#!/bin/sh\necho built >> \"$(dirname \"$0\")/../built\"\n"));
        QFile::setPermissions(stub, QFile::permissions(stub) | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        const Result r = runProgram(QStringLiteral("/bin/bash"), {tree.path() + QStringLiteral("/run")}, env);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("xvfb-run -a ./run")), qPrintable(r.err));
        QCOMPARE(readFile(tree.path() + QStringLiteral("/built")), QByteArray("built\n"));
    }
};

MARLOX_TEST_MAIN(TestHost)
#include "tst_host.moc"
