// The media messages of a live session: their reader and writers, the ICE servers the signaling server
// hands out, and which messages a live call acts on.
#include "live/ice_server.h"
#include "live/live_call.h"
#include "live/media_wire.h"
#include "services/signaling_service.h"
#include "support/log_capture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using MediaWire::Kind;

Q_DECLARE_METATYPE(MediaWire::Kind)
Q_DECLARE_METATYPE(MediaWire::ControlKind)

namespace {

MediaWire::Json json(const QString &text)
{
    return MediaWire::Json::parse(text.toStdString(), nullptr, false);
}

QJsonObject object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

const QString hostDesk = u"700000001"_s;
const QString viewerDesk = u"700000002"_s;

} // namespace

class TestMediaWire : public QObject {
    Q_OBJECT

private slots:
    void readsNegotiationMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("detail"); // can (joined), sdp, or "mline candidate"; for Malformed, the error

        const QString head = uR"("sessionId":"s-1","from":"700000001")"_s;
        QTest::newRow("ready") << uR"({"type":"ready",%1,"version":1,"can":["data-channels","screen"]})"_s.arg(head)
                               << Kind::Ready << u"data-channels screen"_s;
        QTest::newRow("ready of a later version")
            << uR"({"type":"ready",%1,"version":7,"more":{}})"_s.arg(head) << Kind::Ready << QString();
        QTest::newRow("offer") << uR"({"type":"offer",%1,"sdp":"v=0\r\n"})"_s.arg(head) << Kind::Offer << u"v=0\r\n"_s;
        QTest::newRow("answer") << uR"({"type":"answer",%1,"sdp":"v=0"})"_s.arg(head) << Kind::Answer << u"v=0"_s;
        QTest::newRow("candidate")
            << uR"({"type":"candidate",%1,"candidate":"candidate:1 1 UDP 2 192.0.2.2 5000 typ host","sdpMLineIndex":0})"_s
                   .arg(head)
            << Kind::Candidate << u"0 candidate:1 1 UDP 2 192.0.2.2 5000 typ host"_s;
        QTest::newRow("input is not negotiation")
            << uR"({"type":"input",%1})"_s.arg(head) << Kind::Ignored << QString();
        QTest::newRow("another type") << uR"({"type":"hello",%1})"_s.arg(head) << Kind::Ignored << QString();
        QTest::newRow("not an object") << u"[1,2]"_s << Kind::Ignored << QString();

        QTest::newRow("ready without version") << uR"({"type":"ready",%1})"_s.arg(head) << Kind::Malformed
                                               << u"\"ready\": member \"version\" is missing"_s;
        QTest::newRow("version as text") << uR"({"type":"ready",%1,"version":"1"})"_s.arg(head) << Kind::Malformed
                                         << u"\"ready\": member \"version\" is not an integer"_s;
        QTest::newRow("version 0") << uR"({"type":"ready",%1,"version":0})"_s.arg(head) << Kind::Malformed
                                   << u"\"ready\": member \"version\" is out of range"_s;
        QTest::newRow("can is not a list") << uR"({"type":"ready",%1,"version":1,"can":"screen"})"_s.arg(head)
                                           << Kind::Malformed << u"\"ready\": member \"can\" is not an array"_s;
        QTest::newRow("can holds a number")
            << uR"({"type":"ready",%1,"version":1,"can":[1]})"_s.arg(head) << Kind::Malformed
            << u"\"ready\": member \"can\" holds something other than short words"_s;
        QTest::newRow("no session") << uR"({"type":"offer","from":"7","sdp":"v=0"})"_s << Kind::Malformed
                                    << u"\"offer\": member \"sessionId\" is missing"_s;
        QTest::newRow("session as a number") << uR"({"type":"offer","sessionId":5,"from":"7","sdp":"v=0"})"_s
                                             << Kind::Malformed << u"\"offer\": member \"sessionId\" is not a string"_s;
        QTest::newRow("no sender") << uR"({"type":"answer","sessionId":"s-1","sdp":"v=0"})"_s << Kind::Malformed
                                   << u"\"answer\": member \"from\" is missing"_s;
        QTest::newRow("sdp as an object") << uR"({"type":"offer",%1,"sdp":{"v":0}})"_s.arg(head) << Kind::Malformed
                                          << u"\"offer\": member \"sdp\" is not a string"_s;
        QTest::newRow("empty sdp") << uR"({"type":"offer",%1,"sdp":""})"_s.arg(head) << Kind::Malformed
                                   << u"\"offer\": member \"sdp\" is empty"_s;
        QTest::newRow("huge sdp") << uR"({"type":"offer",%1,"sdp":"%2"})"_s.arg(head, QString(40000, u'x'))
                                  << Kind::Malformed << u"\"offer\": member \"sdp\" is too large"_s;
        QTest::newRow("line index as text")
            << uR"({"type":"candidate",%1,"candidate":"c","sdpMLineIndex":"0"})"_s.arg(head) << Kind::Malformed
            << u"\"candidate\": member \"sdpMLineIndex\" is not an integer"_s;
        QTest::newRow("negative line index")
            << uR"({"type":"candidate",%1,"candidate":"c","sdpMLineIndex":-1})"_s.arg(head) << Kind::Malformed
            << u"\"candidate\": member \"sdpMLineIndex\" is out of range"_s;
        QTest::newRow("line index past the bound")
            << uR"({"type":"candidate",%1,"candidate":"c","sdpMLineIndex":18446744073709551615})"_s.arg(head)
            << Kind::Malformed << u"\"candidate\": member \"sdpMLineIndex\" is out of range"_s;
        QTest::newRow("candidate with a line break")
            << uR"({"type":"candidate",%1,"candidate":"a\r\nb","sdpMLineIndex":0})"_s.arg(head) << Kind::Malformed
            << u"\"candidate\": member \"candidate\" holds a line break"_s;
    }

    void readsNegotiationMessages()
    {
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QFETCH(QString, detail);
        const MediaWire::Message message = MediaWire::read(json(text));
        QCOMPARE(message.kind, kind);
        switch (kind) {
        case Kind::Malformed:
            QCOMPARE(message.error, detail);
            break;
        case Kind::Ready:
            QCOMPARE(message.can.join(u' '), detail);
            QVERIFY(message.version >= 1);
            break;
        case Kind::Offer:
        case Kind::Answer:
            QCOMPARE(message.sdp, detail);
            break;
        case Kind::Candidate:
            QCOMPARE(u"%1 %2"_s.arg(message.sdpMLineIndex).arg(message.candidate), detail);
            break;
        case Kind::Ignored:
            QVERIFY(message.error.isEmpty());
            break;
        }
        if (kind != Kind::Ignored && !text.contains(uR"("sessionId":5)"_s) && text.contains(u"s-1"_s))
            QCOMPARE(message.sessionId, u"s-1"_s);
    }

    // What this desk writes, member by member in order, reads back the same.
    void writtenMessagesReadBack()
    {
        const auto text = [](const MediaWire::Json &message) { return QString::fromStdString(message.dump()); };
        QCOMPARE(text(MediaWire::ready(u"s-1"_s, hostDesk, {u"data-channels"_s})),
                 uR"({"type":"ready","sessionId":"s-1","from":"700000001","version":1,"can":["data-channels"]})"_s);
        QCOMPARE(text(MediaWire::offer(u"s-1"_s, hostDesk, u"v=0\r\n"_s)),
                 uR"({"type":"offer","sessionId":"s-1","from":"700000001","sdp":"v=0\r\n"})"_s);
        QCOMPARE(
            text(MediaWire::candidate(u"s-1"_s, viewerDesk, 2, u"candidate:9"_s)),
            uR"({"type":"candidate","sessionId":"s-1","from":"700000002","candidate":"candidate:9","sdpMLineIndex":2})"_s);
        const MediaWire::Message answer = MediaWire::read(MediaWire::answer(u"s-1"_s, viewerDesk, u"v=0 ü"_s));
        QCOMPARE(answer.kind, Kind::Answer);
        QCOMPARE(answer.from, viewerDesk);
        QCOMPARE(answer.sdp, u"v=0 ü"_s);
        QVERIFY(MediaWire::fits(MediaWire::offer(u"s-1"_s, hostDesk, QString(30000, u'x'))));
        QVERIFY(!MediaWire::fits(MediaWire::offer(u"s-1"_s, hostDesk, QString(MediaWire::maxMessageBytes, u'x'))));
    }

    void controlMessages_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<MediaWire::ControlKind>("kind");
        QTest::addColumn<qint64>("seq");
        QTest::newRow("ping") << MediaWire::ping(41) << MediaWire::ControlKind::Ping << qint64(41);
        QTest::newRow("pong") << MediaWire::pong(42) << MediaWire::ControlKind::Pong << qint64(42);
        QTest::newRow("other type") << QByteArray(R"({"type":"pang","seq":1})") << MediaWire::ControlKind::Malformed
                                    << qint64(0);
        QTest::newRow("seq as text") << QByteArray(R"({"type":"ping","seq":"1"})") << MediaWire::ControlKind::Malformed
                                     << qint64(0);
        QTest::newRow("seq too large") << QByteArray(R"({"type":"ping","seq":18446744073709551615})")
                                       << MediaWire::ControlKind::Malformed << qint64(0);
        QTest::newRow("not JSON") << QByteArray("ping") << MediaWire::ControlKind::Malformed << qint64(0);
        QTest::newRow("too long") << QByteArray(R"({"type":"ping","seq":1,"pad":")") + QByteArray(300, 'x') + "\"}"
                                  << MediaWire::ControlKind::Malformed << qint64(0);
    }

    void controlMessages()
    {
        QFETCH(QByteArray, text);
        QFETCH(MediaWire::ControlKind, kind);
        QFETCH(qint64, seq);
        const MediaWire::ControlMessage message = MediaWire::readControl(text);
        QCOMPARE(message.kind, kind);
        if (kind != MediaWire::ControlKind::Malformed)
            QCOMPARE(message.seq, seq);
    }

    // The signaling server's "iceServers": what a desk keeps of it, and the URI webrtcbin takes for each.
    void iceServers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("uris");
        QTest::newRow("stun and turn")
            << uR"([{"urls":["stun:192.0.2.9:3478"]},{"urls":["turn:192.0.2.9:3478?transport=udp","turns:relay.example"],"username":"1700000000:824631908","credential":"a+b/c="}])"_s
            << QStringList{u"stun://192.0.2.9:3478"_s,
                           u"turn://1700000000%3A824631908:a%2Bb%2Fc%3D@192.0.2.9:3478?transport=udp"_s,
                           u"turns://1700000000%3A824631908:a%2Bb%2Fc%3D@relay.example:5349"_s};
        QTest::newRow("one URI as a string")
            << uR"([{"urls":"stun:[2001:db8::1]"}])"_s << QStringList{u"stun://[2001:db8::1]:3478"_s};
        QTest::newRow("empty") << u"[]"_s << QStringList();
        QTest::newRow("not a list") << uR"({"urls":["stun:a"]})"_s << QStringList();
        QTest::newRow("entries of other shapes kept out")
            << uR"([1,"stun:a",{"urls":[7,"http://a","stuns:a"]},{"username":"u"},{"urls":["stun:ok"]}])"_s
            << QStringList{u"stun://ok:3478"_s};
        QTest::newRow("turn without credentials is no use")
            << uR"([{"urls":["turn:192.0.2.9"]}])"_s << QStringList{QString()};
        QTest::newRow("a user name in the URI is refused")
            << uR"([{"urls":["turn:evil@192.0.2.9"],"username":"u","credential":"p"}])"_s << QStringList{QString()};
    }

    void iceServers()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, uris);
        QStringList got;
        for (const IceServer &server : IceServers::read(json(value))) {
            for (const QString &url : server.urls)
                got << IceServers::webrtcUri(server, url);
        }
        QCOMPARE(got, uris);
    }

    // The service keeps the ICE servers of the latest "registered", renewed by "incoming-call" and
    // "call-accepted"; a "registered" without the member means a server that relays no media.
    void serviceKeepsTheLatestIceServers()
    {
        SignalingService &service = SignalingService::instance();
        service.resetForTests();
        const auto turn = [](const QString &user) {
            return uR"([{"urls":["turn:192.0.2.9:3478"],"username":"%1","credential":"pw"}])"_s.arg(user);
        };
        service.handleMessage(
            uR"({"type":"registered","deskId":"1","totalOnline":1,"iceServers":%1})"_s.arg(turn(u"10:1"_s)));
        QVERIFY(service.relaysMedia());
        QCOMPARE(service.iceServers().value(0).username, u"10:1"_s);
        service.handleMessage(
            uR"({"type":"incoming-call","sessionId":"s","callerDeskId":"2","iceServers":%1})"_s.arg(turn(u"20:1"_s)));
        QCOMPARE(service.iceServers().value(0).username, u"20:1"_s);
        service.handleMessage(uR"({"type":"call-accepted","sessionId":"s"})"_s);
        QCOMPARE(service.iceServers().value(0).username, u"20:1"_s);
        service.handleMessage(uR"({"type":"call-accepted","sessionId":"s","iceServers":%1})"_s.arg(turn(u"30:1"_s)));
        QCOMPARE(service.iceServers().value(0).username, u"30:1"_s);
        // A member of a shape it does not know never makes the message invalid: the call still rings.
        QSignalSpy incoming(&service, &SignalingService::incomingCall);
        service.handleMessage(uR"({"type":"incoming-call","sessionId":"s2","callerDeskId":"2","iceServers":"x"})"_s);
        QTRY_COMPARE(incoming.size(), 1);
        QVERIFY(service.iceServers().isEmpty());
        service.handleMessage(uR"({"type":"registered","deskId":"1","totalOnline":1})"_s);
        QVERIFY(!service.relaysMedia());
        QVERIFY(service.iceServers().isEmpty());
        service.resetForTests();
    }

    // A live call acts only on the media messages of its own session, while it is live, from its other party;
    // a malformed one of its session is dropped with one log line.
    void liveCallReadsOnlyItsOwnSession_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("creates");
        QTest::addColumn<int>("logLines");
        const QString ready = uR"({"type":"ready","sessionId":"%1","from":"%2","version":1})"_s;
        QTest::newRow("the viewer's ready") << ready.arg(u"s-1"_s, viewerDesk) << true << 0;
        QTest::newRow("another session") << ready.arg(u"s-2"_s, viewerDesk) << false << 0;
        QTest::newRow("another desk") << ready.arg(u"s-1"_s, u"700000009"_s) << false << 0;
        QTest::newRow("malformed") << uR"({"type":"ready","sessionId":"s-1","from":"700000002","version":"one"})"_s
                                   << false << 1;
        QTest::newRow("malformed of another session")
            << uR"({"type":"ready","sessionId":"s-2","from":"700000002"})"_s << false << 0;
        QTest::newRow("candidate before ready")
            << uR"({"type":"candidate","sessionId":"s-1","from":"700000002","candidate":"c","sdpMLineIndex":0})"_s
            << false << 1;
        QTest::newRow("an answer before any offer")
            << uR"({"type":"answer","sessionId":"s-1","from":"700000002","sdp":"v=0"})"_s << false << 1;
    }

    void liveCallReadsOnlyItsOwnSession()
    {
        QFETCH(QString, message);
        QFETCH(bool, creates);
        QFETCH(int, logLines);
        ScriptedServer server;
        QVERIFY(server.listen());
        QVERIFY(_connect(server, true));
        LogCapture log(u"[Media]"_s);
        LiveCall call(LiveCallSetup{.role = PeerRole::Host, .ownDeskId = hostDesk});
        QSignalSpy created(&call, &LiveCall::sessionCreated);
        call.start(u"s-1"_s, u"700 000 002"_s);
        // The host speaks first.
        const QJsonObject said = _waitForSent(server, u"ready"_s);
        QCOMPARE(said.value(u"sessionId"_s).toString(), u"s-1"_s);
        QCOMPARE(said.value(u"from"_s).toString(), hostDesk);
        QCOMPARE(said.value(u"version"_s).toInt(), MediaWire::version);

        QVERIFY(server.sendText(message));
        if (creates) {
            QTRY_COMPARE(created.size(), 1);
            QCOMPARE(call.state(), LiveCall::State::Negotiating);
            // Once the viewer is ready, the host offers.
            QVERIFY(_waitForSent(server, u"offer"_s).value(u"sdp"_s).toString().startsWith(u"v=0"_s));
        } else {
            _settle(server);
            QCOMPARE(created.size(), 0);
            QCOMPARE(call.state(), LiveCall::State::Waiting);
        }
        QCOMPARE(log.lines().size(), logLines);

        // Once the call is over, nothing of it is read.
        call.end();
        QVERIFY(server.sendText(uR"({"type":"ready","sessionId":"s-1","from":"700000002","version":"x"})"_s));
        _settle(server);
        QCOMPARE(log.lines().size(), logLines);
    }

    // The viewer says nothing until the host has; then it says "ready" and waits for the offer. Through a
    // server that does not relay media (its "registered" names no ICE servers), the host says nothing.
    void whoSpeaksFirst()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        QVERIFY(_connect(server, true));
        LiveCall viewer(LiveCallSetup{.role = PeerRole::Viewer, .ownDeskId = viewerDesk});
        viewer.start(u"s-1"_s, hostDesk);
        _settle(server);
        QVERIFY(_sentTypes(server).isEmpty());
        QVERIFY(server.sendText(uR"({"type":"ready","sessionId":"s-1","from":"700000001","version":1})"_s));
        QCOMPARE(_waitForSent(server, u"ready"_s).value(u"from"_s).toString(), viewerDesk);
        QCOMPARE(viewer.state(), LiveCall::State::Negotiating);
        viewer.end();

        ScriptedServer older;
        QVERIFY(older.listen());
        QVERIFY(_connect(older, false));
        LiveCall host(LiveCallSetup{.role = PeerRole::Host, .ownDeskId = hostDesk});
        host.start(u"s-3"_s, viewerDesk);
        _settle(older);
        QVERIFY(_sentTypes(older).isEmpty());
    }

private:
    // Connects the service to `server`, whose "registered" names ICE servers (an empty list) or not.
    bool _connect(ScriptedServer &server, bool relaysMedia)
    {
        SignalingService::instance().resetForTests();
        if (!server.connectService(hostDesk))
            return false;
        const QString registered =
            relaysMedia ? uR"({"type":"registered","deskId":"700000001","totalOnline":2,"iceServers":[]})"_s
                        : uR"({"type":"registered","deskId":"700000001","totalOnline":2})"_s;
        if (!server.sendText(registered))
            return false;
        return QTest::qWaitFor([&] { return SignalingService::instance().relaysMedia() == relaysMedia; }, 5000);
    }

    QStringList _sentTypes(const ScriptedServer &server)
    {
        QStringList types;
        for (const QString &text : server.received()) {
            const QString type = object(text).value(u"type"_s).toString();
            if (type != u"hangup"_s)
                types << type;
        }
        return types;
    }

    QJsonObject _waitForSent(const ScriptedServer &server, const QString &type)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString &text : server.received()) {
                    if (object(text).value(u"type"_s).toString() == type)
                        found = object(text);
                }
                return !found.isEmpty();
            },
            10000);
        return found;
    }

    // Everything sent to the service so far has been handled once a marker it sends back has arrived.
    void _settle(ScriptedServer &server)
    {
        static int markers = 0;
        const QString marker = u"marker-%1"_s.arg(++markers);
        QVERIFY(server.sendText(uR"({"type":"hangup","sessionId":"%1"})"_s.arg(marker)));
        QSignalSpy ended(&SignalingService::instance(), &SignalingService::callEnded);
        QVERIFY(ended.wait(5000));
        QCoreApplication::processEvents();
        SignalingService::instance().hangup(marker);
        QVERIFY(QTest::qWaitFor(
            [&] { return server.received().contains(uR"({"type":"hangup","sessionId":"%1"})"_s.arg(marker)); }, 5000));
    }
};

MARLOX_TEST_MAIN(TestMediaWire)
#include "tst_media_wire.moc"
