/*
 * Runs the SignalingService singleton against a real marlox-signal process on the loopback
 * address, with a PeerDesk acting as the second desk on the same server. One test goes through
 * registration, an outgoing call, two incoming calls, a call to an absent desk and the loss of the
 * server. The later stages build on the connection and lists left by the earlier ones, so their
 * order matters. Callbacks append to local lists, and the QTRY_ macros run the event loop until a
 * list holds what is expected.
 */
#include "services/signaling_service.h"
#include "support/log_capture.h"
#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QSysInfo>
#include <QWebSocket>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Collects the service's "[Signal] " log lines; everything else goes on to the test framework.

} // namespace

class TestSignalingE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void callsThroughTheRealServer();

private:
    SignalingService &service() { return SignalingService::instance(); }
};

void TestSignalingE2E::initTestCase()
{
    // Qt Test runs no test function once initTestCase() has failed, so a missing server program
    // shows up as one clear message instead of a failed start later.
    if (!QFileInfo::exists(TestSupport::builtProgram(u"marlox-signal"_s)))
        QFAIL("marlox-signal is not built (configure with MARLOX_BUILD_SERVER=ON)");
}

void TestSignalingE2E::cleanup()
{
    // The singleton outlives the test function, while the callbacks write to that function's
    // locals.
    service().resetForTests();
}

void TestSignalingE2E::callsThroughTheRealServer()
{
    SignalServerProcess server;
    QVERIFY(server.start());
    LogCapture log;
    // Context object of the subscriptions below. They come before connect() because a listener
    // gets only events raised after it subscribed.
    QObject listener;
    QStringList connection;
    QList<IncomingCall> incoming;
    QList<CallingStatus> calling;
    QList<JsonObject> accepted;
    QStringList rejected;
    QStringList errors;
    QStringList ended;
    service().onConnectionChanged(&listener, [&](bool c) { connection.append(c ? u"true"_s : u"false"_s); });
    service().onIncomingCall(&listener, [&](const IncomingCall &c) { incoming.append(c); });
    service().onCallingStatus(&listener, [&](const CallingStatus &s) { calling.append(s); });
    service().onCallAccepted(&listener, [&](const JsonObject &m) { accepted.append(m); });
    service().onCallRejected(&listener, [&](const QString &r) { rejected.append(r); });
    service().onCallError(&listener, [&](const QString &m) { errors.append(m); });
    service().onCallEnded(&listener, [&](const QString &s) { ended.append(s); });

    // Registration by URL; the server's first message makes the service connected.
    service().configure(u"824 631 908"_s, u"127.0.0.1"_s, server.port());
    service().connect();
    QTRY_COMPARE(connection, QStringList{u"true"_s});
    QVERIFY(service().isConnected());
    // The count is 1 because the peer desk joins later. The ID has lost the spaces it was
    // configured with.
    QTRY_COMPARE(log.lines(), QStringList{u"[Signal] Registered deskId=824631908, online=1"_s});

    // Held by pointer so that the peer can be closed before the server is stopped.
    auto desk = std::make_unique<PeerDesk>(server.desktopUrl(), u"222333444"_s, u"Desk B"_s);
    QTRY_VERIFY(desk->hasType(u"registered"_s));

    // This desk calls the other one: "calling" here, "incoming-call" there.
    service().requestCall(u"222 333 444"_s, u"Remote Desktop"_s);
    QTRY_COMPARE(calling.size(), 1);
    // Both sides must name the call by the same ID, and the peer's accept and hangup messages
    // below refer to it.
    const QString sessionId = calling.first().sessionId;
    QVERIFY(!sessionId.isEmpty());
    QCOMPARE(calling.first().targetDeskId, u"222333444"_s);
    // requestCall() was given no name, so this one comes from the peer's own registration.
    QCOMPARE(calling.first().targetName, u"Desk B"_s);
    QTRY_VERIFY(desk->hasType(u"incoming-call"_s));
    const QJsonObject ring = desk->find(u"incoming-call"_s);
    QCOMPARE(ring.value(u"sessionId"_s).toString(), sessionId);
    QCOMPARE(ring.value(u"callerDeskId"_s).toString(), u"824631908"_s);
    QCOMPARE(ring.value(u"callerName"_s).toString(), QSysInfo::machineHostName());
    QCOMPARE(ring.value(u"protocol"_s).toString(), u"Remote Desktop"_s);

    // The other desk accepts, then hangs up.
    desk->send({{u"type"_s, u"call-accepted"_s}, {u"sessionId"_s, sessionId}});
    QTRY_COMPARE(accepted.size(), 1);
    // A missing member yields the empty default, which cannot equal the non-empty session ID.
    QCOMPARE(QString::fromStdString(accepted.first().value("sessionId", "")), sessionId);
    desk->send({{u"type"_s, u"hangup"_s}, {u"sessionId"_s, sessionId}});
    QTRY_COMPARE(ended, QStringList{sessionId});

    // The other desk calls this one; this desk declines.
    desk->call(u"824631908"_s, u"SSH Terminal"_s);
    QTRY_COMPARE(incoming.size(), 1);
    QCOMPARE(incoming.first().callerDeskId, u"222333444"_s);
    QCOMPARE(incoming.first().callerName, u"Desk B"_s);
    QCOMPARE(incoming.first().protocol, u"SSH Terminal"_s);
    service().rejectCall(incoming.first().sessionId);
    QTRY_VERIFY(desk->hasType(u"call-rejected"_s));
    QCOMPARE(desk->find(u"call-rejected"_s).value(u"reason"_s).toString(), u"Declined by remote user"_s);

    // And calls again; this desk accepts and ends the session.
    desk->send({{u"type"_s, u"call-request"_s},
                {u"targetDeskId"_s, u"824631908"_s},
                {u"protocol"_s, u"SFTP File Transfer"_s}});
    QTRY_COMPARE(incoming.size(), 2);
    const QString second = incoming.at(1).sessionId;
    QVERIFY(second != incoming.first().sessionId);
    service().acceptCall(second);
    QTRY_VERIFY(desk->hasType(u"call-accepted"_s));
    QCOMPARE(desk->find(u"call-accepted"_s).value(u"sessionId"_s).toString(), second);
    service().hangup(second);
    QTRY_VERIFY(desk->hasType(u"hangup"_s));
    QCOMPARE(desk->find(u"hangup"_s).value(u"sessionId"_s).toString(), second);

    // A desk that is not online cannot be called.
    service().requestCall(u"999 999 999"_s, u"Remote Desktop"_s);
    QTRY_COMPARE(errors.size(), 1);
    // The wording belongs to the server, so the test asks only for some text.
    QVERIFY(!errors.first().isEmpty());

    // The server goes away: the service reports the loss.
    desk.reset();
    QVERIFY(server.stop());
    // One loss can be reported more than once, so the number of entries is left open. With true,
    // false, false, mid(1) holds two entries and is compared with a list of two "false".
    QTRY_VERIFY(connection.size() >= 2);
    QCOMPARE(connection.first(), u"true"_s);
    QVERIFY(connection.mid(1) == QStringList(connection.size() - 1, u"false"_s));
    QVERIFY(!service().isConnected());
    QCOMPARE(rejected, QStringList());
    // Still just the registration line, so no message of the whole run was logged as a parse
    // error.
    QCOMPARE(log.lines().size(), 1);
}

MARLOX_TEST_MAIN(TestSignalingE2E)
#include "tst_signaling_e2e.moc"
