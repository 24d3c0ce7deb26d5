#include "services/signaling_service.h"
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
class LogCapture {
public:
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.startsWith(u"[Signal]"_s))
            s_lines.append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// Another desk, driven by the test with a plain WebSocket: records every message it gets.
class PlainDesk : public QObject {
public:
    explicit PlainDesk(const QString &desktopUrl, const QString &deskId)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { messages.append(JsonObject::parse(text.toStdString())); });
        socket.open(QUrl(desktopUrl + u"?deskId="_s + deskId + u"&name=Desk%20B&os=macos"_s));
    }
    // The first message of the given type received so far, or null.
    JsonObject find(const char *type) const
    {
        for (const JsonObject &m : messages)
            if (m.value("type", "") == type)
                return m;
        return nullptr;
    }
    void send(const JsonObject &message) { socket.sendTextMessage(QString::fromStdString(message.dump())); }

    QWebSocket socket;
    QList<JsonObject> messages;
};

QString text(const JsonObject &message, const char *key)
{
    const auto it = message.find(key);
    return it != message.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

class TestSignalingE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void callsThroughTheRealServer();

private:
    SignalingService &service() { return SignalingService::instance(); }
};

void TestSignalingE2e::initTestCase()
{
    if (!QFileInfo::exists(TestSupport::builtProgram(u"marlox-signal"_s)))
        QSKIP("marlox-signal is not built (configure with MARLOX_BUILD_SERVER=ON)");
}

void TestSignalingE2e::cleanup()
{
    service().resetForTests();
}

void TestSignalingE2e::callsThroughTheRealServer()
{
    SignalServerProcess server;
    QVERIFY(server.start());
    LogCapture log;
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
    QTRY_COMPARE(log.lines(), QStringList{u"[Signal] Registered deskId=824631908, online=1"_s});

    auto desk = std::make_unique<PlainDesk>(server.desktopUrl(), u"222333444"_s);
    QTRY_VERIFY(!desk->find("registered").is_null());

    // This desk calls the other one: "calling" here, "incoming-call" there.
    service().requestCall(u"222 333 444"_s, u"Remote Desktop"_s);
    QTRY_COMPARE(calling.size(), 1);
    const QString sessionId = calling.first().sessionId;
    QVERIFY(!sessionId.isEmpty());
    QCOMPARE(calling.first().targetDeskId, u"222333444"_s);
    QCOMPARE(calling.first().targetName, u"Desk B"_s);
    QTRY_VERIFY(!desk->find("incoming-call").is_null());
    const JsonObject ring = desk->find("incoming-call");
    QCOMPARE(text(ring, "sessionId"), sessionId);
    QCOMPARE(text(ring, "callerDeskId"), u"824631908"_s);
    QCOMPARE(text(ring, "callerName"), QSysInfo::machineHostName());
    QCOMPARE(text(ring, "protocol"), u"Remote Desktop"_s);

    // The other desk accepts, then hangs up.
    desk->send({{"type", "call-accepted"}, {"sessionId", sessionId.toStdString()}});
    QTRY_COMPARE(accepted.size(), 1);
    QCOMPARE(text(accepted.first(), "sessionId"), sessionId);
    desk->send({{"type", "hangup"}, {"sessionId", sessionId.toStdString()}});
    QTRY_COMPARE(ended, QStringList{sessionId});

    // The other desk calls this one; this desk declines.
    desk->send({{"type", "call-request"},
                {"targetDeskId", "824631908"},
                {"callerDeskId", "222333444"},
                {"callerName", "Desk B"},
                {"protocol", "SSH Terminal"}});
    QTRY_COMPARE(incoming.size(), 1);
    QCOMPARE(incoming.first().callerDeskId, u"222333444"_s);
    QCOMPARE(incoming.first().callerName, u"Desk B"_s);
    QCOMPARE(incoming.first().protocol, u"SSH Terminal"_s);
    service().rejectCall(incoming.first().sessionId);
    QTRY_VERIFY(!desk->find("call-rejected").is_null());
    QCOMPARE(text(desk->find("call-rejected"), "reason"), u"Declined by remote user"_s);

    // And calls again; this desk accepts and ends the session.
    desk->send({{"type", "call-request"}, {"targetDeskId", "824631908"}, {"protocol", "SFTP File Transfer"}});
    QTRY_COMPARE(incoming.size(), 2);
    const QString second = incoming.at(1).sessionId;
    QVERIFY(second != incoming.first().sessionId);
    service().acceptCall(second);
    QTRY_VERIFY(!desk->find("call-accepted").is_null());
    QCOMPARE(text(desk->find("call-accepted"), "sessionId"), second);
    service().hangup(second);
    QTRY_VERIFY(!desk->find("hangup").is_null());
    QCOMPARE(text(desk->find("hangup"), "sessionId"), second);

    // A desk that is not online cannot be called.
    service().requestCall(u"999 999 999"_s, u"Remote Desktop"_s);
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY(!errors.first().isEmpty());

    // The server goes away: the service reports the loss.
    desk.reset();
    QVERIFY(server.stop());
    QTRY_VERIFY(connection.size() >= 2);
    QCOMPARE(connection.first(), u"true"_s);
    QVERIFY(connection.mid(1) == QStringList(connection.size() - 1, u"false"_s));
    QVERIFY(!service().isConnected());
    QCOMPARE(rejected, QStringList());
    QCOMPARE(log.lines().size(), 1);
}

MARLOX_TEST_MAIN(TestSignalingE2e)
#include "tst_signaling_e2e.moc"
