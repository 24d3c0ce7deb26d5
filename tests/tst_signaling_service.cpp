/*
 * Drives SignalingService against a ScriptedServer, which speaks, closes or aborts when the test
 * tells it to. Each test runs between init() and cleanup(), which reset the service singleton and
 * give it a new server, Recorder and LogCapture. Frames reach the service through the socket or
 * directly through handleMessage(); the events they raise end up in the Recorder's list and the
 * log lines in the LogCapture. Events are delivered later by the event loop, so the tests wait for
 * an expected entry or push a marker behind the others. The reconnect tests wait out the service's
 * real delay and take several seconds.
 */
#include "services/signaling_protocol.h"
#include "services/signaling_service.h"
#include "support/log_capture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A little above the service's 4-second reconnect delay.
constexpr int reconnectWaitMs = 5500;

// The log line below is what this frame must produce, so the ID and the count have to be changed
// in both together.
const QString registeredFrame = uR"({"type":"registered","deskId":"824631908","totalOnline":1})"_s;
const QString registeredLine = u"[Signal] Registered deskId=824631908, online=1"_s;

// Collects the service's "[Signal] " log lines; everything else goes on to the test framework.

// One listener on every stream, recording what arrives in order as "stream:payload".
class Recorder : public QObject {
public:
    // Subscribes to the seven streams with itself as context. The callbacks share one list, so it
    // shows the order of delivery across streams and not just within one.
    explicit Recorder(SignalingService &service)
    {
        service.onConnectionChanged(
            this, [this](bool connected) { events.append(connected ? u"connection:true"_s : u"connection:false"_s); });
        // The fields are joined with a bar so that one string checks them together, as in
        // "incomingCall:s1|111|Remote Device|Remote Desktop".
        service.onIncomingCall(this, [this](const IncomingCall &c) {
            events.append(u"incomingCall:"_s +
                          QStringList{c.sessionId, c.callerDeskId, c.callerName, c.protocol}.join(u'|'));
        });
        service.onCallingStatus(this, [this](const CallingStatus &s) {
            events.append(u"callingStatus:"_s + QStringList{s.sessionId, s.targetDeskId, s.targetName}.join(u'|'));
        });
        service.onCallAccepted(this, [this](const JsonObject &m) {
            events.append(u"callAccepted:"_s + QString::fromStdString(m.dump()));
        });
        service.onCallRejected(this, [this](const QString &r) { events.append(u"callRejected:"_s + r); });
        service.onCallError(this, [this](const QString &m) { events.append(u"callError:"_s + m); });
        service.onCallEnded(this, [this](const QString &s) { events.append(u"callEnded:"_s + s); });
    }

    // Lets a test compare the history of the connection while other events come and go. The
    // pattern is anchored, so a payload that happens to contain "connection:" is not picked up.
    QStringList connectionEvents() const { return events.filter(QRegularExpression(u"^connection:"_s)); }

    QStringList events;
};

} // namespace

class TestSignalingService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configure_data();
    void configure();
    void configureKeepsEarlierHostAndPort();
    void registersThroughTheUrl();
    void silentUntilTheServerSpeaks();
    void callOperationsSendExactFrames();
    void receivedMessages_data();
    void receivedMessages();
    void eventsKeepTheirOrderAcrossStreams();
    void listenersGetOnlyLaterEvents();
    void binaryFrameCountsAsFirstMessage();
    void serverCloseRaisesFalseAndReconnects();
    void errorAndEndGiveOneReconnect();
    void unreachableServerIsRetried();
    void connectWhileConnectedRaisesNoFalse();
    void emptyDeskIdOpensNothing();
    void connectCancelsPendingReconnect();
    void rejectedUrlCountsAsFailure();
    void messageSizeIsBounded_data();
    void messageSizeIsBounded();
    void sendJsonEncodingError();

private:
    SignalingService &service() { return SignalingService::instance(); }
    // Configures the service for the scripted server and waits until it is connected.
    bool connectAndRegister();
    // Sends a call-error marker and waits until it is delivered: every event raised before it has
    // been delivered by then.
    bool flushEvents(const QString &marker = u"flush"_s);

    // These three are created in init() and deleted in cleanup(), so they are valid only while a
    // test runs. The server also has this object as its parent, but deleting it by hand gives each
    // row a new one with its counters at zero.
    ScriptedServer *_server = nullptr;
    Recorder *_recorder = nullptr;
    LogCapture *_log = nullptr;
};

void TestSignalingService::init()
{
    // Returns the singleton to its defaults before anything is observed. configure() relies on
    // this when it checks them at its start.
    service().resetForTests();
    _server = new ScriptedServer(this);
    QVERIFY(_server->listen());
    _recorder = new Recorder(service());
    _log = new LogCapture;
}

void TestSignalingService::cleanup()
{
    // The service is reset while the server and the listeners still exist. If the server went
    // first, a connected service would see that as a lost connection.
    service().resetForTests();
    delete _log;
    // Deleting a null pointer does nothing, so clearing the pointers keeps a later cleanup()
    // harmless even if the init() before it stopped early.
    _log = nullptr;
    delete _recorder;
    _recorder = nullptr;
    delete _server;
    _server = nullptr;
}

// Returns false on a timeout instead of failing by itself, so the calling test should wrap it in
// QVERIFY. It can be used again within one test to connect anew.
bool TestSignalingService::connectAndRegister()
{
    service().configure(u"824 631 908"_s, u"127.0.0.1"_s, _server->port());
    service().connect();
    // The baseline matters for the second use in a test: the count then goes from 1 to 2, and a
    // check for at least one connection would be met by the old one.
    const int before = _server->connectionCount();
    if (!QTest::qWaitFor([&] { return _server->connectionCount() > before && _server->isOpen(); }, 5000))
        return false;
    _server->sendText(registeredFrame);
    // Waits for the delivered event as well as the state, because a test that compares the
    // recorder's list right away must find the entry there.
    return QTest::qWaitFor([&] { return service().isConnected() && _recorder->events.contains(u"connection:true"_s); },
                           5000);
}

// The marker goes straight into handleMessage(), so this works without a connection. It is pasted
// into the JSON text unescaped and must not contain quotes or backslashes. The marker stays in the
// recorder's list, where callers have to expect it.
bool TestSignalingService::flushEvents(const QString &marker)
{
    const QString expected = u"callError:"_s + marker;
    // Counting allows the same marker to be used twice: with one entry already present, the wait
    // ends at the second and not at once.
    const qsizetype before = _recorder->events.count(expected);
    service().handleMessage(uR"({"type":"call-error","message":")"_s + marker + u"\"}"_s);
    return QTest::qWaitFor([&] { return _recorder->events.count(expected) > before; }, 5000);
}

void TestSignalingService::configure_data()
{
    QTest::addColumn<QString>("deskId");
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("storedDeskId");
    QTest::addColumn<QString>("storedHost");
    QTest::addColumn<qint64>("storedPort");

    // An empty host and port 0 both mean "not given", so the values from before the call stay.
    QTest::newRow("spaces removed, defaults kept")
        << u"824 631 908"_s << QString() << qint64(0) << u"824631908"_s << u"127.0.0.1"_s << qint64(4001);
    // A negative port is handled like 0 and keeps 4001, while the host in the same call is still
    // taken over.
    QTest::newRow("negative port kept") << u"1"_s << u"signal.example.org"_s << qint64(-5) << u"1"_s
                                        << u"signal.example.org"_s << qint64(4001);
    // The desk ID loses its outer spaces too, but the host is stored exactly as given.
    QTest::newRow("host not trimmed") << u" 7 "_s << u"signal.example.org "_s << qint64(443) << u"7"_s
                                      << u"signal.example.org "_s << qint64(443);
    // Port 1 is positive and therefore taken over. An empty desk ID is stored without complaint;
    // it has its effect in connect(), which then opens nothing.
    QTest::newRow("only spaces store an empty ID")
        << u"   "_s << u"10.0.0.2"_s << qint64(1) << QString() << u"10.0.0.2"_s << qint64(1);
}

void TestSignalingService::configure()
{
    QFETCH(QString, deskId);
    QFETCH(QString, host);
    QFETCH(qint64, port);

    QCOMPARE(service().host(), u"127.0.0.1"_s);
    QCOMPARE(service().port(), qint64(4001));
    // The device name is empty until configure() fills it with the machine's host name, as checked
    // below.
    QCOMPARE(service().deviceName(), QString());

    service().configure(deskId, host, port);
    // QTEST compares with the column of the given name in the current row.
    QTEST(service().deskId(), "storedDeskId");
    QTEST(service().host(), "storedHost");
    QTEST(service().port(), "storedPort");
    QCOMPARE(service().deviceName(), QSysInfo::machineHostName());
    // Configuring stores values and leaves connecting to a separate call.
    QVERIFY(!service().isConnected());
}

void TestSignalingService::configureKeepsEarlierHostAndPort()
{
    service().configure(u"1"_s, u"signal.example.org"_s, 5000);
    // What is kept is the last configured value and not the built-in default: the port stays 5000
    // and does not go back to 4001.
    service().configure(u"2"_s, QString(), 0);
    QCOMPARE(service().deskId(), u"2"_s);
    QCOMPARE(service().host(), u"signal.example.org"_s);
    QCOMPARE(service().port(), qint64(5000));
}

void TestSignalingService::registersThroughTheUrl()
{
    service().configure(u"824 631 908"_s, u"127.0.0.1"_s, _server->port());
    service().connect();
    // The desk identifies itself in the URL it opens, so the check needs no frame from either
    // side.
    QTRY_COMPARE(_server->connectionCount(), 1);
    const QUrl url = _server->requestUrl();
    QCOMPARE(url.path(), u"/desktop"_s);
    // The host name differs from machine to machine, so it is encoded with the same function the
    // protocol offers. The encoding rules themselves are tested with fixed texts in the protocol
    // tests.
    const QString expectedQuery = u"deskId=824631908&name="_s +
                                  QString::fromLatin1(SignalingProtocol::encodeComponent(QSysInfo::machineHostName())) +
                                  u"&os=macos"_s;
    // The encoded form is compared because a decoded query could hide a wrong or missing escape.
    QCOMPARE(url.query(QUrl::FullyEncoded), expectedQuery);
}

void TestSignalingService::silentUntilTheServerSpeaks()
{
    service().configure(u"824 631 908"_s, u"127.0.0.1"_s, _server->port());
    service().connect();
    // An open socket is not yet a connection for the service; that takes the server's first
    // message.
    QTRY_VERIFY(_server->connectionCount() == 1 && _server->isOpen());
    QVERIFY(!service().isConnected());

    // Open but unconnected: every operation is dropped without a word.
    service().requestCall(u"111"_s, u"Remote Desktop"_s);
    service().acceptCall(u"s1"_s);
    service().rejectCall(u"s1"_s);
    service().hangup(u"s1"_s);
    service().sendJson(SignalingProtocol::hangup(u"s2"_s));
    QVERIFY(!service().isConnected());

    _server->sendText(registeredFrame);
    QTRY_COMPARE(_recorder->connectionEvents(), QStringList{u"connection:true"_s});
    QVERIFY(service().isConnected());
    QCOMPARE(_log->lines(), QStringList{registeredLine});

    // Later messages raise no second true.
    _server->sendText(registeredFrame);
    // Serves as a marker: it arrives after the second registered frame, so a repeated
    // "connection:true" would already be in the list when this error shows up.
    _server->sendText(uR"({"type":"call-error","message":"after"})"_s);
    QTRY_VERIFY(_recorder->events.contains(u"callError:after"_s));
    QCOMPARE(_recorder->connectionEvents(), QStringList{u"connection:true"_s});
    // The repeated registration is still logged, although it raises no event.
    QCOMPARE(_log->lines(), (QStringList{registeredLine, registeredLine}));

    // The first frame the server gets is the one sent after it spoke.
    service().requestCall(u"824 631 908"_s, u"SSH Terminal"_s);
    // A count of one also proves that the five operations above were dropped and not held back,
    // since they would have arrived first.
    QTRY_COMPARE(_server->received().size(), 1);
    // The target loses its spaces like the configured ID does. Here both are the same number: the
    // service sends a call to its own desk ID without objecting.
    const QString expected = uR"({"type":"call-request","targetDeskId":"824631908","callerDeskId":"824631908",)"
                             uR"("callerName":")"_s +
                             QSysInfo::machineHostName() + uR"(","protocol":"SSH Terminal"})"_s;
    QCOMPARE(_server->received().first(), expected);
}

void TestSignalingService::callOperationsSendExactFrames()
{
    QVERIFY(connectAndRegister());
    // Session IDs go out untouched, with their spaces and non-ASCII letters, unlike desk IDs.
    service().acceptCall(u"s 1 é"_s);
    service().rejectCall(u"s2"_s);
    service().hangup(u"s3"_s);
    service().requestCall(u"192.168.1.5"_s, u"SFTP File Transfer"_s);
    QTRY_COMPARE(_server->received().size(), 4);
    const QStringList frames = _server->received();
    QCOMPARE(frames.at(0), uR"({"type":"call-accepted","sessionId":"s 1 é"})"_s);
    QCOMPARE(frames.at(1), uR"({"type":"call-rejected","sessionId":"s2","reason":"Declined by remote user"})"_s);
    QCOMPARE(frames.at(2), uR"({"type":"hangup","sessionId":"s3"})"_s);
    // The middle of this frame holds the machine's name, so only the parts before and after it are
    // fixed.
    QVERIFY(frames.at(3).startsWith(
        uR"({"type":"call-request","targetDeskId":"192.168.1.5","callerDeskId":"824631908",)"_s));
    QVERIFY(frames.at(3).endsWith(uR"(,"protocol":"SFTP File Transfer"})"_s));
    // Still the registration line alone: sending leaves no trace in the log.
    QCOMPARE(_log->lines(), QStringList{registeredLine});
}

void TestSignalingService::receivedMessages_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("events");
    // Exact log lines; a line ending in "*" only fixes the beginning.
    QTest::addColumn<QStringList>("log");

    // The star stands for the description that follows, whose wording these rows leave open.
    const QString parseError = u"[Signal] JSON parse error: *"_s;
    // Given directly to handleMessage(), this message is logged but raises no connection event.
    // The connected state belongs to the first message that comes in over the socket.
    QTest::newRow("registered") << uR"({"type":"registered","deskId":"824631908","totalOnline":12})"_s << QStringList()
                                << QStringList{u"[Signal] Registered deskId=824631908, online=12"_s};
    QTest::newRow("registered without members") << uR"({"type":"registered"})"_s << QStringList()
                                                << QStringList{u"[Signal] Registered deskId=null, online=null"_s};
    QTest::newRow("registered numeric desk")
        << uR"({"type":"registered","deskId":5,"totalOnline":null})"_s << QStringList()
        << QStringList{u"[Signal] Registered deskId=5, online=null"_s};
    QTest::newRow("incoming-call") << uR"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111"})"_s
                                   << QStringList{u"incomingCall:s1|111|Remote Device|Remote Desktop"_s}
                                   << QStringList();
    QTest::newRow("calling") << uR"({"type":"calling","sessionId":"s1","targetDeskId":"2","targetName":"B"})"_s
                             << QStringList{u"callingStatus:s1|2|B"_s} << QStringList();
    QTest::newRow("call-accepted") << uR"({"type":"call-accepted","sessionId":"s1","n":2})"_s
                                   << QStringList{uR"(callAccepted:{"type":"call-accepted","sessionId":"s1","n":2})"_s}
                                   << QStringList();
    QTest::newRow("call-rejected") << uR"({"type":"call-rejected"})"_s
                                   << QStringList{u"callRejected:Declined by remote user"_s} << QStringList();
    QTest::newRow("call-error") << uR"({"type":"call-error"})"_s << QStringList{u"callError:Call error occurred"_s}
                                << QStringList();
    QTest::newRow("peer-left") << uR"({"type":"peer-left"})"_s << QStringList{u"callEnded:"_s} << QStringList();
    QTest::newRow("hangup") << uR"({"type":"hangup","sessionId":"s9"})"_s << QStringList{u"callEnded:s9"_s}
                            << QStringList();
    // Media messages are recognised but reach none of the recorded streams, and nothing is logged
    // either.
    QTest::newRow("media") << uR"({"type":"offer","sdp":"v=0"})"_s << QStringList() << QStringList();
    QTest::newRow("unknown type") << uR"({"type":"welcome"})"_s << QStringList() << QStringList();
    QTest::newRow("no type") << uR"({"deskId":"1"})"_s << QStringList() << QStringList();
    QTest::newRow("array") << uR"([1,2])"_s << QStringList() << QStringList{parseError};
    QTest::newRow("not JSON") << u"hello"_s << QStringList() << QStringList{parseError};
    // A message with a missing or mistyped member is reported under the same prefix as broken
    // JSON, so the prefix alone does not mean a syntax error.
    QTest::newRow("incoming-call without sessionId")
        << uR"({"type":"incoming-call","callerDeskId":"111"})"_s << QStringList() << QStringList{parseError};
    QTest::newRow("wrong optional type") << uR"({"type":"call-rejected","reason":1})"_s << QStringList()
                                         << QStringList{parseError};
}

// Feeds one frame in without a connection and then compares the complete lists, so an extra event
// or log line fails the row as much as a missing one.
void TestSignalingService::receivedMessages()
{
    QFETCH(QString, frame);
    QFETCH(QStringList, events);
    QFETCH(QStringList, log);

    service().handleMessage(frame);
    QVERIFY(_recorder->events.isEmpty()); // delivered later, never during the call
    QVERIFY(flushEvents());
    // The marker from flushEvents() is in the recorder too and must come last. The "calling" row
    // therefore expects callingStatus:s1|2|B followed by callError:flush.
    events.append(u"callError:flush"_s);
    QCOMPARE(_recorder->events, events);

    const QStringList lines = _log->lines();
    // The sizes are compared first because the loop below reads both lists by the same index.
    QCOMPARE(lines.size(), log.size());
    for (qsizetype i = 0; i < log.size(); ++i) {
        // chopped(1) removes the star, leaving the prefix to look for. The pattern's size still
        // includes the star, so a line must be at least two characters longer than the prefix,
        // which rules out an empty description.
        if (log.at(i).endsWith(u'*'))
            QVERIFY2(lines.at(i).startsWith(log.at(i).chopped(1)) && lines.at(i).size() > log.at(i).size(),
                     qPrintable(lines.at(i)));
        else
            QCOMPARE(lines.at(i), log.at(i));
    }
}

// Sends one frame for each of six streams and expects the events in that same order. Separate
// queues per stream could each be in order and still fail here.
void TestSignalingService::eventsKeepTheirOrderAcrossStreams()
{
    QVERIFY(connectAndRegister());
    const QStringList frames{
        uR"({"type":"calling","sessionId":"s1","targetDeskId":"2"})"_s,
        uR"({"type":"incoming-call","sessionId":"s2","callerDeskId":"3","callerName":"C","protocol":"SSH Terminal"})"_s,
        uR"({"type":"call-accepted","sessionId":"s1"})"_s,
        uR"({"type":"call-rejected","reason":"Busy"})"_s,
        uR"({"type":"peer-left","sessionId":"s1"})"_s,
        uR"({"type":"call-error","message":"last"})"_s,
    };
    for (const QString &frame : frames)
        QVERIFY(_server->sendText(frame));
    // Waiting for the last frame's event is enough: the full comparison that follows shows whether
    // the others came before it.
    QTRY_VERIFY(_recorder->events.contains(u"callError:last"_s));
    QCOMPARE(_recorder->events, (QStringList{
                                    u"connection:true"_s,
                                    u"callingStatus:s1|2|Remote Device"_s,
                                    u"incomingCall:s2|3|C|SSH Terminal"_s,
                                    uR"(callAccepted:{"type":"call-accepted","sessionId":"s1"})"_s,
                                    u"callRejected:Busy"_s,
                                    u"callEnded:s1"_s,
                                    u"callError:last"_s,
                                }));
}

void TestSignalingService::listenersGetOnlyLaterEvents()
{
    QVERIFY(connectAndRegister());
    QObject context;
    QStringList first;
    QStringList second;
    service().onIncomingCall(&context, [&](const IncomingCall &c) { first.append(c.sessionId); });
    service().onIncomingCall(&context, [&](const IncomingCall &c) { second.append(c.sessionId); });

    // Through the socket: both listeners get it.
    QVERIFY(_server->sendText(uR"({"type":"incoming-call","sessionId":"s1","callerDeskId":"1"})"_s));
    // The wait is on the listener that subscribed second. The first is then checked without
    // waiting, so it must have been served by that time.
    QTRY_COMPARE(second, QStringList{u"s1"_s});
    QCOMPARE(first, QStringList{u"s1"_s});

    // A listener that subscribes after the event was raised, even before it was delivered, misses it.
    QStringList late;
    // The event is raised before the late listener subscribes and delivered after it, so this
    // tells whether the listeners are settled when an event is raised or when it is delivered.
    service().handleMessage(uR"({"type":"incoming-call","sessionId":"s2","callerDeskId":"1"})"_s);
    service().onIncomingCall(&context, [&](const IncomingCall &c) { late.append(c.sessionId); });
    QVERIFY(first.size() == 1 && second.size() == 1); // not during the raising code
    service().handleMessage(uR"({"type":"incoming-call","sessionId":"s3","callerDeskId":"1"})"_s);
    // Events arrive in order, so s2 would stand before s3 in this list if the late listener had
    // been given it.
    QTRY_COMPARE(late, QStringList{u"s3"_s});
    QCOMPARE(first, (QStringList{u"s1"_s, u"s2"_s, u"s3"_s}));
    QCOMPARE(second, (QStringList{u"s1"_s, u"s2"_s, u"s3"_s}));
}

void TestSignalingService::binaryFrameCountsAsFirstMessage()
{
    service().configure(u"1"_s, u"127.0.0.1"_s, _server->port());
    service().connect();
    QTRY_VERIFY(_server->isOpen());
    // The bytes are a valid call-error in JSON. Read as text they would raise a callError event,
    // and the exact comparison at the end shows that they do not.
    QVERIFY(_server->sendBinary(QByteArrayLiteral(R"({"type":"call-error"})")));
    QTRY_COMPARE(_recorder->connectionEvents(), QStringList{u"connection:true"_s});
    // The binary frame does two things: it makes the service connected, and it is logged as a
    // parse error.
    QCOMPARE(_log->lines().size(), 1);
    QVERIFY(_log->lines().first().startsWith(u"[Signal] JSON parse error: "_s));

    // The connection stays up and carries the next message.
    QVERIFY(_server->sendText(uR"({"type":"call-error","message":"still here"})"_s));
    QTRY_VERIFY(_recorder->events.contains(u"callError:still here"_s));
    QCOMPARE(_recorder->events, (QStringList{u"connection:true"_s, u"callError:still here"_s}));
    QVERIFY(service().isConnected());
}

void TestSignalingService::serverCloseRaisesFalseAndReconnects()
{
    QVERIFY(connectAndRegister());
    QVERIFY(_server->closeClient());
    QTRY_COMPARE(_recorder->connectionEvents(), (QStringList{u"connection:true"_s, u"connection:false"_s}));
    // Started when the loss is noticed, which is slightly after it happened. That is why the lower
    // bound below is 3500 ms and not the full four seconds.
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    QVERIFY(!service().isConnected());

    // Offline: nothing is sent, nothing is logged, nothing is kept for later.
    service().acceptCall(u"offline"_s);
    service().rejectCall(u"offline"_s);
    service().hangup(u"offline"_s);
    service().requestCall(u"1"_s, u"Remote Desktop"_s);

    QTRY_COMPARE_WITH_TIMEOUT(_server->connectionCount(), 2, reconnectWaitMs);
    QVERIFY2(sinceLoss.elapsed() >= 3500, qPrintable(QString::number(sinceLoss.elapsed())));
    // The new socket has been accepted, but the server has not spoken on it, so no second "true"
    // may be there yet.
    QCOMPARE(_recorder->connectionEvents(), (QStringList{u"connection:true"_s, u"connection:false"_s}));

    // Connections are numbered from 0, so 1 is the one made by the reconnect.
    QTRY_VERIFY(_server->isOpen(1));
    QVERIFY(_server->sendText(registeredFrame, 1));
    QTRY_COMPARE(_recorder->connectionEvents().size(), 3);
    QCOMPARE(_recorder->connectionEvents().last(), u"connection:true"_s);
    service().hangup(u"marker"_s);
    // The marker must be the sole frame on the new connection; anything kept from the offline time
    // would have been sent ahead of it.
    QTRY_COMPARE(_server->received(1), QStringList{uR"({"type":"hangup","sessionId":"marker"})"_s});
    // The first connection received nothing either, so the offline calls were not written to the
    // closed socket.
    QCOMPARE(_server->received(0), QStringList());
    QCOMPARE(_log->lines(), (QStringList{registeredLine, registeredLine}));
}

void TestSignalingService::errorAndEndGiveOneReconnect()
{
    QVERIFY(connectAndRegister());
    // A connection that drops without a closing handshake is reported twice, as an error and an end.
    QVERIFY(_server->abortClient());
    QTRY_COMPARE(_recorder->connectionEvents(),
                 (QStringList{u"connection:true"_s, u"connection:false"_s, u"connection:false"_s}));

    // Created after the loss, so it counts retries and not the first connection.
    QSignalSpy attempts(_server, &ScriptedServer::attempted);
    QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 1, reconnectWaitMs);
    // A second pending timer would fire within moments of the first and replace this connection.
    QVERIFY(!attempts.wait(1500));
    // Two in all: the original connection and a single retry, although the loss was reported
    // twice.
    QCOMPARE(_server->attemptCount(), 2);
    QCOMPARE(_server->connectionCount(), 2);
    QVERIFY(_server->isOpen(1));
}

void TestSignalingService::unreachableServerIsRetried()
{
    // Listening on port 0 lets the system pick a free port. Closing the probe again leaves a port
    // on which nothing answers, so the attempt fails without depending on a fixed number.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    service().configure(u"1"_s, u"127.0.0.1"_s, closedPort);
    service().connect();
    // A failed attempt raises false even though no true came before it, so listeners must not
    // expect the two to alternate.
    QTRY_VERIFY(!_recorder->connectionEvents().isEmpty());
    QElapsedTimer sinceFailure;
    sinceFailure.start();
    // The number of reports per failed attempt is not fixed, so whatever has arrived so far is the
    // baseline, and a larger number later means that a retry has failed too.
    const qsizetype firstReports = _recorder->connectionEvents().size();
    QTRY_VERIFY_WITH_TIMEOUT(_recorder->connectionEvents().size() > firstReports, reconnectWaitMs);
    QVERIFY2(sinceFailure.elapsed() >= 3500, qPrintable(QString::number(sinceFailure.elapsed())));
    QVERIFY(!_recorder->connectionEvents().contains(u"connection:true"_s));
    QVERIFY(!service().isConnected());
    // Failed attempts are reported through the event alone and leave the log empty.
    QVERIFY(_log->lines().isEmpty());
}

void TestSignalingService::connectWhileConnectedRaisesNoFalse()
{
    QVERIFY(connectAndRegister());
    // The signal's first argument is the number of the closed connection, which is read below to
    // see which of the two went away.
    QSignalSpy closed(_server, &ScriptedServer::clientDisconnected);

    // Replaces a working connection. The old socket's end must not be taken for a loss, or
    // listeners would see a false and a reconnect would be scheduled.
    service().connect();
    QVERIFY(service().isConnected()); // stays true while the new socket opens
    // The new socket is not open yet: the frame is handed to it once it is.
    service().hangup(u"early"_s);
    QCOMPARE(_log->lines(), QStringList{registeredLine});

    QTRY_VERIFY(_server->connectionCount() == 2 && _server->isOpen(1));
    QTRY_COMPARE(closed.size(), 1);
    // Connection 0 is the old one, so the replaced socket was really closed and not left open
    // beside the new one.
    QCOMPARE(closed.first().first().toInt(), 0);

    // This is the first message on the new socket, yet it raises no second true, because the
    // service counted as connected all along.
    QVERIFY(_server->sendText(uR"({"type":"call-error","message":"new socket"})"_s, 1));
    QTRY_VERIFY(_recorder->events.contains(u"callError:new socket"_s));
    QCOMPARE(_recorder->connectionEvents(), QStringList{u"connection:true"_s});
    QVERIFY(service().isConnected());

    service().hangup(u"late"_s);
    // Both frames arrive on the new connection in the order of the calls, and the check after this
    // shows that the old one got neither.
    QTRY_COMPARE(_server->received(1), (QStringList{uR"({"type":"hangup","sessionId":"early"})"_s,
                                                    uR"({"type":"hangup","sessionId":"late"})"_s}));
    QCOMPARE(_server->received(0), QStringList());
    QCOMPARE(_log->lines(), QStringList{registeredLine});
}

void TestSignalingService::emptyDeskIdOpensNothing()
{
    QVERIFY(connectAndRegister());
    QVERIFY(_server->closeClient());
    QTRY_COMPARE(_recorder->connectionEvents(), (QStringList{u"connection:true"_s, u"connection:false"_s}));

    // A reconnect is pending; connect() with an empty desk ID cancels it and opens nothing.
    service().configure(u"   "_s, QString(), 0);
    service().connect();
    QSignalSpy attempts(_server, &ScriptedServer::attempted);
    // The wait is longer than the reconnect delay, so it covers the cancelled timer as well as a
    // direct attempt.
    QVERIFY(!attempts.wait(reconnectWaitMs));
    // Just the connection made at the start of the test.
    QCOMPARE(_server->attemptCount(), 1);
    QCOMPARE(_recorder->connectionEvents(), (QStringList{u"connection:true"_s, u"connection:false"_s}));
    QVERIFY(!service().isConnected());
}

void TestSignalingService::connectCancelsPendingReconnect()
{
    QVERIFY(connectAndRegister());
    QVERIFY(_server->closeClient());
    QTRY_COMPARE(_recorder->connectionEvents(), (QStringList{u"connection:true"_s, u"connection:false"_s}));

    // The user reconnects by hand before the timer fires: the pending reconnect must not replace the
    // new connection later.
    QVERIFY(connectAndRegister());
    QSignalSpy attempts(_server, &ScriptedServer::attempted);
    // Waits past the moment at which the old timer would have fired. An attempt during this time
    // would mean that it survived.
    QVERIFY(!attempts.wait(reconnectWaitMs));
    QCOMPARE(_server->attemptCount(), 2);
    // Still the connection made by hand, and the list below has no further false that would show a
    // replacement.
    QVERIFY(_server->isOpen(1));
    QCOMPARE(_recorder->connectionEvents(),
             (QStringList{u"connection:true"_s, u"connection:false"_s, u"connection:true"_s}));
}

void TestSignalingService::rejectedUrlCountsAsFailure()
{
    // Host texts are not checked before they go into the URL; one that no URL can hold fails the attempt.
    service().configure(u"1"_s, u"bad host"_s, 4001);
    service().connect();
    // The failure is known within connect(), yet listeners are not called from inside it. Callers
    // can rely on connect() returning before they hear of the result.
    QCOMPARE(_recorder->connectionEvents(), QStringList()); // raised, not yet delivered
    QTRY_COMPARE(_recorder->connectionEvents(), QStringList{u"connection:false"_s});
    // The second false comes from the retry, so an invalid URL is tried again after the delay like
    // an unreachable server.
    QTRY_COMPARE_WITH_TIMEOUT(_recorder->connectionEvents(),
                              (QStringList{u"connection:false"_s, u"connection:false"_s}), reconnectWaitMs);
    QVERIFY(_log->lines().isEmpty());
}

void TestSignalingService::messageSizeIsBounded_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // The bound is inclusive: a message of exactly this size is delivered, and a single byte more
    // is refused.
    QTest::newRow("at the bound") << SignalingService::maxIncomingMessageBytes << true;
    QTest::newRow("one byte over") << SignalingService::maxIncomingMessageBytes + 1 << false;
}

void TestSignalingService::messageSizeIsBounded()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);

    QVERIFY(connectAndRegister());
    const QString head = uR"({"type":"call-error","message":")"_s;
    const QString tail = u"\"}"_s;
    // The head takes 32 characters and the tail 2, so the padding is size - 34. The text is plain
    // ASCII, which makes characters and bytes the same number and lets the message hit the bound
    // exactly.
    const QString padding(size - head.size() - tail.size(), u'x');
    QVERIFY(_server->sendText(head + padding + tail));

    if (accepted) {
        QTRY_VERIFY(_recorder->events.contains(u"callError:"_s + padding));
        QCOMPARE(_recorder->connectionEvents(), QStringList{u"connection:true"_s});
        QVERIFY(service().isConnected());
        return;
    }
    // A message over the bound costs the connection and not just the message. Listeners see a
    // false, no callError is raised, and the service reconnects after its usual delay.
    QTRY_VERIFY(_recorder->connectionEvents().contains(u"connection:false"_s));
    QVERIFY(!service().isConnected());
    QCOMPARE(_recorder->events.filter(QRegularExpression(u"^callError"_s)), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(_server->connectionCount(), 2, reconnectWaitMs);
}

void TestSignalingService::sendJsonEncodingError()
{
    QVERIFY(connectAndRegister());
    JsonObject message = SignalingProtocol::hangup(u"s1"_s);
    // An incomplete UTF-8 sequence, which encode() refuses by throwing. sendJson() must turn that
    // into a log line and not let it reach its caller.
    message["sessionId"] = std::string("\xC3");
    service().sendJson(message);
    // Checked without waiting, so the error is logged during the call itself. The first of the two
    // lines is the registration.
    QCOMPARE(_log->lines().size(), 2);
    QVERIFY(_log->lines().last().startsWith(u"[Signal] sendJson error: "_s));

    service().hangup(u"after"_s);
    // The refused message sent nothing, not even a part of it, and the connection still carries
    // the next one.
    QTRY_COMPARE(_server->received(), QStringList{uR"({"type":"hangup","sessionId":"after"})"_s});
    QVERIFY(service().isConnected());
}

MARLOX_TEST_MAIN(TestSignalingService)
#include "tst_signaling_service.moc"
