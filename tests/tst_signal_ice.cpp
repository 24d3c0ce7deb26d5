// marlox-signal's ICE servers: what --stun, --turn, --turn-secret-file and --turn-ttl hand the desks, and the
// command lines it refuses.
#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The tests compare these URIs as plain text and open no connection to them, so nothing has to
// answer there.
const QString stunUri = u"stun:192.0.2.10:3478"_s;
const QString turnUri = u"turn:192.0.2.10:3478?transport=udp"_s;
const QByteArray secret = "north-wind-secret";
constexpr qint64 ttl = 600;

// What coturn's use-auth-secret accepts for `user`: base64 of the HMAC-SHA1 under the shared secret.
QString expectedPassword(const QString &user)
{
    // The key is the bare secret, while the file written by initTestCase has a newline and a
    // second line after it. The credentials match only if the server takes the first line without
    // its line end.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(user.toUtf8(), secret, QCryptographicHash::Sha1).toBase64());
}

} // namespace

// One server, started in initTestCase, serves the credentials test. Each row of
// refusedCommandLines runs a short-lived process of its own.
class TestSignalIce : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        _secretFile = _home.filePath(u"turn-secret"_s);
        QVERIFY(TestSupport::writeFile(_secretFile, secret + "\nsecond line is not read\n"));
        // Two --turn options must end up as one ICE entry with both URIs, in command-line order,
        // behind the STUN entry.
        QVERIFY(_server.start({u"--stun"_s, stunUri, u"--turn"_s, turnUri, u"--turn"_s, u"turns:relay.example"_s,
                               u"--turn-secret-file"_s, _secretFile, u"--turn-ttl"_s, QString::number(ttl)}));
    }

    // Each desk gets its own time-limited credentials in "registered", and fresh ones in "incoming-call"
    // (the callee) and "call-accepted" (the caller).
    void credentialsInTheThreeMessages()
    {
        PeerDesk caller(_server.desktopUrl(), u"700000001"_s);
        PeerDesk callee(_server.desktopUrl(), u"700000002"_s);
        const QJsonObject callerRegistered = caller.waitFor(u"registered"_s);
        checkIceServers(callerRegistered, caller.deskId);
        checkIceServers(callee.waitFor(u"registered"_s), callee.deskId);
        // Counts "registered" as read on both desks, so that the call helpers start with the
        // message after it.
        caller.taken = callee.taken = 1;

        const QString sessionId = placeCall(&caller, &callee);
        QVERIFY(!sessionId.isEmpty());
        checkIceServers(callee.find(u"incoming-call"_s), callee.deskId);
        // isUndefined() holds only if the member is absent. An empty array or a null would fail
        // here.
        QVERIFY(caller.find(u"calling"_s).value(u"iceServers"_s).isUndefined());
        QVERIFY(acceptCall(&callee, &caller, sessionId));
        checkIceServers(caller.find(u"call-accepted"_s), caller.deskId);
    }

    void refusedCommandLines_data()
    {
        // Exit code 2 stands for arguments that are wrong in themselves, 1 for a well-formed
        // command line whose secret file cannot be read. "secret without turn" also names a
        // missing file but expects 2, so the combination has to be judged before the file is
        // opened.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("turn without secret") << QStringList{u"--turn"_s, turnUri} << 2;
        QTest::newRow("secret without turn") << QStringList{u"--turn-secret-file"_s, u"/nonexistent"_s} << 2;
        QTest::newRow("stun of another scheme") << QStringList{u"--stun"_s, u"http://192.0.2.10"_s} << 2;
        QTest::newRow("turn as a stun server") << QStringList{u"--stun"_s, turnUri} << 2;
        QTest::newRow("stun with a transport") << QStringList{u"--stun"_s, u"stun:h?transport=udp"_s} << 2;
        QTest::newRow("port out of range") << QStringList{u"--stun"_s, u"stun:h:70000"_s} << 2;
        QTest::newRow("ttl too short") << QStringList{u"--turn-ttl"_s, u"5"_s} << 2;
        QTest::newRow("unreadable secret")
            << QStringList{u"--turn"_s, turnUri, u"--turn-secret-file"_s, u"/nonexistent/secret"_s} << 1;
    }

    void refusedCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess server;
        // Port 0 lets the system pick a free port. A server that wrongly accepted the arguments
        // would keep running, and the wait below would fail after 10 seconds.
        server.start(TestSupport::builtProgram(u"marlox-signal"_s),
                     QStringList{u"--host"_s, u"127.0.0.1"_s, u"--port"_s, u"0"_s} + arguments);
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitCode(), exitCode);
        QVERIFY(server.readAllStandardOutput().isEmpty());
        // Whatever the reason, the secret never reaches the output.
        QVERIFY(!server.readAllStandardError().contains(secret));
    }

private:
    void checkIceServers(const QJsonObject &message, const QString &deskId)
    {
        // A missing member gives an empty array and fails the size check. A failed check returns
        // from this helper only; the calling test goes on, though it is recorded as failed.
        const QJsonArray servers = message.value(u"iceServers"_s).toArray();
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers.at(0).toObject(), QJsonObject({{u"urls"_s, QJsonArray{stunUri}}}));
        const QJsonObject turn = servers.at(1).toObject();
        QCOMPARE(turn.value(u"urls"_s).toArray(), QJsonArray({turnUri, u"turns:relay.example"_s}));
        const QString user = turn.value(u"username"_s).toString();
        // The user name is the expiry time and the desk ID joined by a colon, such as
        // "1600:700000001".
        const QStringList parts = user.split(u':');
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(1), deskId);
        const qint64 expiry = parts.at(0).toLongLong();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The server stamped the expiry a little before this clock reading. With now at 1000 and a
        // ttl of 600, 1595 to 1601 pass.
        QVERIFY2(expiry >= now + ttl - 5 && expiry <= now + ttl + 1, qPrintable(user));
        QCOMPARE(turn.value(u"credential"_s).toString(), expectedPassword(user));
    }

    QTemporaryDir _home;
    QString _secretFile;
    SignalServerProcess _server;
};

MARLOX_TEST_MAIN(TestSignalIce)
#include "tst_signal_ice.moc"
