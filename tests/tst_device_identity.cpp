/*
 * Checks how the desk ID and the signal server address are read from identity.json, kept in memory
 * and written back, including damaged files, a read-only folder and a missing or unusable HOME.
 * All tests share the one DeviceIdentity instance and the file under HOME, so init() clears both
 * before each test or data row and cleanup() restores HOME afterwards. A typical test writes a
 * file, calls load() and then compares the values in memory and the exact bytes on disk.
 * DeviceIdentity has to be reset between tests, or values from an earlier one would show up in the
 * next.
 */
#include "services/device_identity.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;

class TestDeviceIdentity : public QObject {
    Q_OBJECT

private:
    // HOME as it was when the current test began. Two tests change the variable, and cleanup()
    // puts this value back.
    QString _home;

    // Both the length and the range are needed. 012345678 has nine characters but is too small a
    // number, and 0824631908 is in range but has ten characters.
    static bool isGeneratedDeskId(const QString &id)
    {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        return ok && id.size() == 9 && value >= 100000000 && value < 1000000000;
    }
    // Builds the whole file as a save writes it: compact, members in this order, with the
    // machine's own host name last. The first arg() call fills %1 and %2 together, the next fills
    // %3 with the port and the last fills %4. Values are pasted in without JSON escaping, so pass
    // only hosts that need none.
    static QByteArray expectedFile(const QString &deskId, const QString &host, qint64 port)
    {
        return QStringLiteral("{\"deskId\":\"%1\",\"signalHost\":\"%2\",\"signalPort\":%3,\"hostname\":\"%4\"}")
            .arg(deskId, host)
            .arg(port)
            .arg(QSysInfo::machineHostName())
            .toUtf8();
    }

private slots:
    void init()
    {
        _home = qEnvironmentVariable("HOME");
        // Deletes the Marlox folder of whatever HOME points to, so the tests must run with a HOME
        // whose contents may be lost. It also removes an identity file or .unreadable copy left by
        // the row before.
        QDir(_home + QStringLiteral("/Marlox")).removeRecursively();
        DeviceIdentity::instance().resetForTests();
    }

    // Runs after a failed test too, so a changed HOME does not reach the next init(), which would
    // otherwise save the wrong value.
    void cleanup()
    {
        qputenv("HOME", _home.toUtf8());
        DeviceIdentity::instance().resetForTests();
    }

    // The file is rewritten in just those rows that expect a new ID; a usable ID leaves it byte
    // for byte as it was, even when host or port fall back to defaults. The old content is kept
    // aside only where it could not be read as an identity, not where the ID is merely absent or
    // empty.
    void load_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("deskId"); // "*" = a freshly generated ID
        QTest::addColumn<QString>("host");   // "" = the public default
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("rewritten");
        QTest::addColumn<bool>("keptAside"); // the old content moved to identity.json.unreadable

        const QString gen = QStringLiteral("*");
        const QString def;
        const QString id = QStringLiteral("824631908");
        const QString h = QStringLiteral("10.0.0.5");
        QTest::newRow("missing") << false << QByteArray() << gen << def << qint64(443) << true << false;
        QTest::newRow("not JSON") << true << QByteArray("deskId=824631908") << gen << def << qint64(443) << true
                                  << true;
        QTest::newRow("array") << true << QByteArray("[\"824631908\"]") << gen << def << qint64(443) << true << true;
        // Valid JSON without an ID: a new one is generated and saved, but there is nothing worth
        // keeping aside.
        QTest::newRow("empty object") << true << QByteArray("{}") << gen << def << qint64(443) << true << false;
        // Only the ID is replaced here. The host read from the same file survives and goes into
        // the rewritten one.
        QTest::newRow("empty desk ID") << true << QByteArray(R"({"deskId":"","signalHost":"10.0.0.5"})") << gen << h
                                       << qint64(443) << true << false;
        QTest::newRow("desk ID only") << true << QByteArray(R"({"deskId":"824631908"})") << id << def << qint64(443)
                                      << false << false;
        QTest::newRow("all members") << true
                                     << QByteArray(
                                            R"({"deskId":"824631908","signalHost":"10.0.0.5","signalPort":4001})")
                                     << id << h << qint64(4001) << false << false;
        // A port given as text is not converted. It falls back to 443 without making the file
        // unreadable.
        QTest::newRow("port as string") << true
                                        << QByteArray(
                                               R"({"deskId":"824631908","signalHost":"10.0.0.5","signalPort":"4001"})")
                                        << id << h << qint64(443) << false << false;
        // A number written with a fraction is not taken as an integer, even when the fraction is
        // zero, so 4001.0 gives 443.
        QTest::newRow("port as 443.0") << true
                                       << QByteArray(
                                              R"({"deskId":"824631908","signalHost":"10.0.0.5","signalPort":4001.0})")
                                       << id << h << qint64(443) << false << false;
        // Null is treated like a missing member: the defaults apply and the file stays untouched.
        QTest::newRow("nulls") << true << QByteArray(R"({"deskId":"824631908","signalHost":null,"signalPort":null})")
                               << id << def << qint64(443) << false << false;
        // An ID from the file is taken as it stands, with its blanks or with fewer than nine
        // digits. A port is not range-checked either, so -7 is kept.
        QTest::newRow("spaces in ID") << true << QByteArray(R"({"deskId":"824 631 908"})")
                                      << QStringLiteral("824 631 908") << def << qint64(443) << false << false;
        QTest::newRow("not nine digits") << true << QByteArray(R"({"deskId":"12345","signalPort":-7})")
                                         << QStringLiteral("12345") << def << qint64(-7) << false << false;
        QTest::newRow("extra members")
            << true
            << QByteArray(
                   R"({"extra":[1,{"a":2}],"deskId":"824631908","hostname":"other","signalHost":"10.0.0.5","signalPort":4001,"z":null})")
            << id << h << qint64(4001) << false << false;
        // A field of the wrong type stops the reading there: what follows keeps its earlier value.
        QTest::newRow("host wrong type") << true
                                         << QByteArray(R"({"deskId":"824631908","signalHost":5,"signalPort":4001})")
                                         << id << def << qint64(443) << false << false;
        // A port is a signed 64-bit integer; 2^63 and above is not one the file can hold.
        QTest::newRow("largest port") << true
                                      << QByteArray(R"({"deskId":"824631908","signalPort":9223372036854775807})") << id
                                      << def << qint64(9223372036854775807) << false << false;
        QTest::newRow("port beyond 2^63")
            << true << QByteArray(R"({"deskId":"824631908","signalPort":9223372036854775808})") << id << def
            << qint64(443) << false << false;
        // The ID comes first and has the wrong type, so the host after it is not read and the
        // default is expected. With no ID gained, the file counts as unreadable, unlike the row
        // with the wrong host type, where the ID had already been read.
        QTest::newRow("desk ID wrong type") << true << QByteArray(R"({"deskId":824631908,"signalHost":"10.0.0.5"})")
                                            << gen << def << qint64(443) << true << true;
    }

    void load()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QString, deskId);
        QFETCH(QString, host);
        QFETCH(qint64, port);
        QFETCH(bool, rewritten);
        QFETCH(bool, keptAside);

        const QString path = identityFilePath();
        if (exists)
            QVERIFY(writeFile(path, content));

        // The file has to be in place before this call, since load() is what reads it and, where
        // needed, replaces it.
        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.load();

        if (deskId == QLatin1String("*"))
            QVERIFY2(isGeneratedDeskId(identity.deskId()), qPrintable(identity.deskId()));
        else
            QCOMPARE(identity.deskId(), deskId);
        QCOMPARE(identity.signalHost(), host.isEmpty() ? DeviceIdentity::defaultSignalHost() : host);
        QCOMPARE(identity.signalPort(), port);

        const QByteArray after = readFile(path);
        // The expected bytes are built from the values now in memory, because a generated ID
        // cannot be known beforehand.
        if (rewritten)
            QCOMPARE(after, expectedFile(identity.deskId(), identity.signalHost(), identity.signalPort()));
        else
            QCOMPARE(after, content);
        const QString aside = path + QStringLiteral(".unreadable");
        // Compared in both directions, so a copy set aside without need fails the row as well.
        QCOMPARE(QFile::exists(aside), keptAside);
        if (keptAside)
            QCOMPARE(readFile(aside), content);
    }

    // The program reads the file once: a second ensureLoaded() keeps what the first read, load() reads
    // again, and so does ensureLoaded() after a reset.
    void ensureLoadedReadsTheFileOnce()
    {
        const QString path = identityFilePath();
        QVERIFY(writeFile(path, R"({"deskId":"824631908","signalHost":"10.0.0.5","signalPort":4001})"));
        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.ensureLoaded();
        QCOMPARE(identity.deskId(), QStringLiteral("824631908"));
        QVERIFY(writeFile(path, R"({"deskId":"507118926","signalHost":"10.0.0.6","signalPort":4002})"));
        // The file now holds 507118926, yet the ID stays 824631908 because this call does not read
        // again.
        identity.ensureLoaded();
        QCOMPARE(identity.deskId(), QStringLiteral("824631908"));
        QCOMPARE(identity.signalPort(), qint64(4001));
        identity.load();
        QCOMPARE(identity.deskId(), QStringLiteral("507118926"));
        QVERIFY(writeFile(path, R"({"deskId":"100200300","signalHost":"10.0.0.7","signalPort":4003})"));
        identity.resetForTests();
        identity.ensureLoaded();
        QCOMPARE(identity.deskId(), QStringLiteral("100200300"));
        QCOMPARE(identity.signalHost(), QStringLiteral("10.0.0.7"));
    }

    void unreadableFileIsKeptAndNamedInTheLog()
    {
        const QString path = identityFilePath();
        const QString aside = path + QStringLiteral(".unreadable");
        QVERIFY(writeFile(aside, "an older one"));
        // The comma before the closing brace makes this invalid JSON, although the ID in it looks
        // usable.
        const QByteArray typo = R"({"deskId":"824631908",})";
        QVERIFY(writeFile(path, typo));
        // Has to be registered before load(). Qt Test also fails the test if the expected warning
        // never comes, so the wording and the path are both checked.
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable(QStringLiteral("[Identity] The identity file could not be read; it is kept as ") +
                                     QDir::toNativeSeparators(aside)));
        DeviceIdentity::instance().load();
        QVERIFY(isGeneratedDeskId(DeviceIdentity::instance().deskId()));
        // The older copy is replaced; the new file holds the new ID.
        QCOMPARE(readFile(aside), typo);
        QVERIFY(readFile(path).contains(DeviceIdentity::instance().deskId().toUtf8()));
    }

    void savesReachAFileInAReadOnlyFolder()
    {
        // The folder lets no file be created, the file itself may be written: a save writes it in place.
        // Root ignores permissions, so as root the save runs in a child process as nobody.
        const QString path = identityFilePath();
        QVERIFY(writeFile(path, R"({"deskId":"824631908","signalHost":"10.0.0.5","signalPort":4001})"));
        const QString folder = QFileInfo(path).path();
        const bool root = geteuid() == 0;
        if (root) {
            // The child runs as user 65534 and must be able to pass through the folders above the
            // file, so each gets read and search permission for others, starting at the identity
            // folder and going up through its parents.
            for (QString dir = folder; dir != QDir::rootPath() && dir.startsWith(QDir::tempPath());
                 dir = QFileInfo(dir).path())
                QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::ExeOther |
                                                       QFileDevice::ReadOther));
            // Makes that user the owner of the file, so that it can write to the file though not
            // to the folder.
            QCOMPARE(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        // Without write permission on the folder no file can be created or renamed in it, while
        // opening an existing file for writing depends on the file's own permissions. This comes
        // after the steps above, which still needed the old state.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
        // Loads and saves in the same process, because a forked child works on its own copy of the
        // instance. The parent can see the result only through the file.
        const auto save = [] {
            DeviceIdentity &identity = DeviceIdentity::instance();
            identity.load();
            identity.updateSignalServer(QStringLiteral("10.0.0.9"), 4002);
        };
        if (root) {
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // The group has to change first: once the user ID is no longer root, setgid()
                // would be refused. Exit code 2 tells the parent that the switch failed.
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(2);
                save();
                // Ends the child here, so it neither goes on with the remaining tests nor flushes
                // output buffers copied from the parent.
                _exit(0);
            }
            int status = 0;
            // Waits for the child to finish, so the file is complete before it is read below.
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            save();
        }
        // Gives the owner write permission again before the comparison, which leaves the function
        // on failure. The next init() could not delete the folder's contents otherwise.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(readFile(path), expectedFile(QStringLiteral("824631908"), QStringLiteral("10.0.0.9"), 4002));
    }

    void generatedIdIsKeptAcrossLoads()
    {
        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.load();
        const QString first = identity.deskId();
        // Clears the memory, so the second load() can get the same ID only from the file the first
        // one wrote.
        identity.resetForTests();
        identity.load();
        QCOMPARE(identity.deskId(), first);
    }

    // Blanks are removed only for counting: " 82 4631908 " leaves nine characters and is regrouped
    // in threes. Any other length returns the stored text unchanged, so "12 345" keeps its blank.
    // Letters are grouped like digits, since only the number of characters matters.
    void formattedDeskId_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits") << "824631908"
                                << "824 631 908";
        QTest::newRow("grouped") << "824 631 908"
                                 << "824 631 908";
        QTest::newRow("odd spaces") << " 82 4631908 "
                                    << "824 631 908";
        QTest::newRow("short") << "12345"
                               << "12345";
        QTest::newRow("short with space") << "12 345"
                                          << "12 345";
        QTest::newRow("letters") << "abcdefghi"
                                 << "abc def ghi";
        QTest::newRow("ten") << "1234567890"
                             << "1234567890";
        QTest::newRow("empty") << ""
                               << "";
    }

    void formattedDeskId()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(DeviceIdentity::formatDeskId(stored), shown);
    }

    void updateSignalServerTrimsAndSaves()
    {
        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.load();
        const QString deskId = identity.deskId();
        identity.updateSignalServer(QStringLiteral("  10.0.0.5  "), 4001);
        QCOMPARE(identity.signalHost(), QStringLiteral("10.0.0.5"));
        QCOMPARE(identity.signalPort(), qint64(4001));
        // Each update writes the file at once, with the trimmed host and the ID unchanged.
        QCOMPARE(readFile(identityFilePath()), expectedFile(deskId, QStringLiteral("10.0.0.5"), 4001));

        // Unchecked: zero and negative ports are kept too.
        identity.updateSignalServer(QString(), -1);
        QCOMPARE(readFile(identityFilePath()), expectedFile(deskId, QString(), -1));
    }

    void homeUnsetUsesWorkingDirectory()
    {
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        // With HOME unset the identity folder is created below the working directory, so load()
        // must run while that is the temporary folder.
        QVERIFY(QDir::setCurrent(work.path()));
        qunsetenv("HOME");
        DeviceIdentity::instance().load();
        // Goes back before any check that could leave the function, so a failure does not strand
        // later tests in a folder that is about to be deleted.
        QDir::setCurrent(previous);
        const QByteArray content = readFile(work.path() + QStringLiteral("/Marlox/identity.json"));
        QVERIFY(content.contains(DeviceIdentity::instance().deskId().toUtf8()));
    }

    void unwritableHomeKeepsIdInMemory()
    {
        // A folder below a plain file can never be created, whoever runs the test.
        QTemporaryDir base;
        const QString blocker = base.path() + QStringLiteral("/file");
        QVERIFY(writeFile(blocker, "x"));
        // The path leads through a plain file, so creating the Marlox folder must fail. cleanup()
        // restores the real HOME.
        qputenv("HOME", (blocker + QStringLiteral("/home")).toUtf8());

        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.load();
        const QString id = identity.deskId();
        QVERIFY(isGeneratedDeskId(id));
        QVERIFY(!QFile::exists(blocker + QStringLiteral("/home/Marlox/identity.json")));
        // Still usable: later loads and saves neither fail nor change the ID.
        identity.updateSignalServer(QStringLiteral("10.0.0.5"), 4001);
        // No file exists to read, so load() has to keep the ID and host already in memory instead
        // of generating a new ID or going back to the default host.
        identity.load();
        QCOMPARE(identity.deskId(), id);
        QCOMPARE(identity.signalHost(), QStringLiteral("10.0.0.5"));
    }

    void saveReplacesWholeFile()
    {
        // A longer earlier content must not leave a tail behind.
        QVERIFY(
            writeFile(identityFilePath(),
                      R"({"deskId":"824631908","signalHost":"a-very-long-host-name.example.org","signalPort":4001})"));
        DeviceIdentity &identity = DeviceIdentity::instance();
        identity.load();
        identity.updateSignalServer(QStringLiteral("h"), 1);
        // Comparing all the bytes would reveal any remainder of the longer content.
        QCOMPARE(readFile(identityFilePath()), expectedFile(QStringLiteral("824631908"), QStringLiteral("h"), 1));
        // The folder must list nothing but the identity file, so a save leaves no helper file or
        // copy behind. Names starting with a dot are not listed by this filter.
        QCOMPARE(QDir(QFileInfo(identityFilePath()).path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("identity.json")});
    }
};

MARLOX_TEST_MAIN(TestDeviceIdentity)
#include "tst_device_identity.moc"
