// marlox-signal against real WebSocket clients: registration, calls, who may do what, bad input, bounds.

#include "support/signal_server_process.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>

namespace {

constexpr int kWaitMs = 5000;

QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One desk as a test drives it: a QWebSocket that records every text message and how it closed.
class TestDesk : public QObject {
    Q_OBJECT
public:
    TestDesk()
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { received << text; });
        connect(&socket, &QWebSocket::connected, this, [this] { connected = true; });
        connect(&socket, &QWebSocket::disconnected, this, [this] { ended = true; });
        connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { ended = true; });
    }

    void open(const QString &url) { socket.open(QUrl(url)); }

    // The next message not taken yet, waiting for it; empty on timeout or when the socket ended first.
    QString nextText(int timeoutMs = kWaitMs)
    {
        const bool arrivedOrEnded = QTest::qWaitFor([this] { return received.size() > taken || ended; }, timeoutMs);
        if (!arrivedOrEnded || received.size() <= taken)
            return {};
        return received.at(taken++);
    }
    QJsonObject next(int timeoutMs = kWaitMs) { return parseObject(nextText(timeoutMs)); }
    bool waitEnded(int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([this] { return ended; }, timeoutMs);
    }
    void send(const QJsonObject &message) { socket.sendTextMessage(compact(message)); }
    void sendText(const QString &text) { socket.sendTextMessage(text); }

    QWebSocket socket;
    QStringList received;
    qsizetype taken = 0;
    bool connected = false;
    bool ended = false;
};

QJsonObject callRequest(const QString &target, const QString &protocol = QStringLiteral("Remote Desktop"))
{
    return {{QStringLiteral("type"), QStringLiteral("call-request")},
            {QStringLiteral("targetDeskId"), target},
            {QStringLiteral("callerDeskId"), QStringLiteral("ignored")},
            {QStringLiteral("callerName"), QStringLiteral("ignored")},
            {QStringLiteral("protocol"), protocol}};
}

QJsonObject sessionMessage(const QString &type, const QString &sessionId)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("sessionId"), sessionId}};
}

enum class Registration { Registered, Refused, NotWebSocket };

} // namespace

Q_DECLARE_METATYPE(Registration)

class SignalServerTest : public QObject {
    Q_OBJECT

private:
    SignalServerProcess m_server;
    std::vector<std::unique_ptr<TestDesk>> m_desks;

    // A registered desk named `name`; null if registration failed.
    TestDesk *desk(const QString &deskId, const QString &name = QStringLiteral("Desk"))
    {
        auto created = std::make_unique<TestDesk>();
        created->open(QStringLiteral("%1?deskId=%2&name=%3&os=macos")
                          .arg(m_server.desktopUrl(), deskId, QString::fromLatin1(QUrl::toPercentEncoding(name))));
        const QJsonObject first = created->next();
        if (first.value(QStringLiteral("type")).toString() != QStringLiteral("registered"))
            return nullptr;
        m_desks.push_back(std::move(created));
        return m_desks.back().get();
    }

    // Places a call from `caller` to `callee` and returns its session ID, empty on failure.
    QString placeCall(TestDesk *caller, TestDesk *callee, const QString &calleeId)
    {
        caller->send(callRequest(calleeId));
        const QJsonObject calling = caller->next();
        const QJsonObject incoming = callee->next();
        if (calling.value(QStringLiteral("type")).toString() != QStringLiteral("calling") ||
            incoming.value(QStringLiteral("type")).toString() != QStringLiteral("incoming-call"))
            return {};
        return calling.value(QStringLiteral("sessionId")).toString();
    }

    // Everything `observer` received since its last take, up to the incoming call that `prober` places
    // now: the server handles one desk's messages in order and writes to each desk in order, so whatever an
    // earlier message of `prober` caused for `observer` arrives before this call.
    QStringList messagesBeforeProbe(TestDesk *prober, TestDesk *observer, const QString &observerId)
    {
        prober->send(callRequest(observerId));
        QStringList before;
        for (;;) {
            const QString text = observer->nextText();
            if (text.isEmpty())
                return {QStringLiteral("<timeout>")};
            if (parseObject(text).value(QStringLiteral("type")).toString() == QStringLiteral("incoming-call") &&
                parseObject(text).value(QStringLiteral("callerDeskId")).toString() != observerId)
                break;
            before << text;
        }
        // The prober's own answer to the probe ("calling" or "call-error") is not what is measured.
        while (true) {
            const QJsonObject answer = prober->next();
            const QString type = answer.value(QStringLiteral("type")).toString();
            if (type == QStringLiteral("calling") || type.isEmpty())
                break;
        }
        return before;
    }

private slots:
    void init() { QVERIFY(m_server.start({QStringLiteral("--ping-interval-ms"), QStringLiteral("60000")})); }
    void cleanup()
    {
        m_desks.clear();
        m_server.stop();
    }

    void registration_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Registration>("outcome");
        QTest::addColumn<QString>("deskId");

        const QString desktop = QStringLiteral("/desktop");
        QTest::newRow("digits") << desktop << QStringLiteral("deskId=824631908&name=Studio%20Mac&os=macos")
                                << Registration::Registered << QStringLiteral("824631908");
        QTest::newRow("percent-decoded") << desktop << QStringLiteral("deskId=ab%2Dc.d_E&name=Studio%20Mac")
                                         << Registration::Registered << QStringLiteral("ab-c.d_E");
        QTest::newRow("64 characters") << desktop
                                       << QStringLiteral("deskId=%1&name=Studio%20Mac").arg(QString(64, u'x'))
                                       << Registration::Registered << QString(64, u'x');
        QTest::newRow("missing") << desktop << QStringLiteral("name=Studio%20Mac&os=macos") << Registration::Refused
                                 << QString();
        QTest::newRow("empty") << desktop << QStringLiteral("deskId=&name=Studio%20Mac") << Registration::Refused
                               << QString();
        QTest::newRow("65 characters") << desktop
                                       << QStringLiteral("deskId=%1&name=Studio%20Mac").arg(QString(65, u'x'))
                                       << Registration::Refused << QString();
        QTest::newRow("space") << desktop << QStringLiteral("deskId=82%2046&name=Studio%20Mac") << Registration::Refused
                               << QString();
        QTest::newRow("slash") << desktop << QStringLiteral("deskId=82%2F46&name=Studio%20Mac") << Registration::Refused
                               << QString();
        QTest::newRow("non-ASCII letter")
            << desktop << QStringLiteral("deskId=%C3%BC12&name=Studio%20Mac") << Registration::Refused << QString();
        QTest::newRow("other path") << QStringLiteral("/other") << QStringLiteral("deskId=824631908&name=Studio%20Mac")
                                    << Registration::NotWebSocket << QString();
        QTest::newRow("path below /desktop")
            << QStringLiteral("/desktop/x") << QStringLiteral("deskId=824631908&name=Studio%20Mac")
            << Registration::NotWebSocket << QString();
    }

    void registration()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(Registration, outcome);
        QFETCH(QString, deskId);

        TestDesk client;
        client.open(QStringLiteral("ws://127.0.0.1:%1%2?%3").arg(m_server.port()).arg(path, query));
        switch (outcome) {
        case Registration::Registered:
            QCOMPARE(client.nextText(),
                     QStringLiteral("{\"type\":\"registered\",\"deskId\":\"%1\",\"totalOnline\":1}").arg(deskId));
            break;
        case Registration::Refused:
            QVERIFY(client.waitEnded());
            QVERIFY(client.connected);
            QCOMPARE(int(client.socket.closeCode()), 1008);
            QVERIFY(!client.socket.closeReason().isEmpty());
            QVERIFY(client.received.isEmpty());
            break;
        case Registration::NotWebSocket:
            QVERIFY(client.waitEnded());
            QVERIFY(!client.connected);
            break;
        }
        // The log never repeats the query: it carries the device name.
        QVERIFY(m_server.stop());
        const QString log = m_server.stderrText();
        QVERIFY(log.contains(outcome == Registration::Registered ? QStringLiteral("registered")
                                                                 : QStringLiteral("listening")));
        QVERIFY(!log.contains(QStringLiteral("Studio")));
        QVERIFY(!log.contains(QStringLiteral("name=")));
    }

    void onlineCountAndDuplicateDeskId()
    {
        TestDesk *first = desk(QStringLiteral("desk-1"), QStringLiteral("First"));
        QVERIFY(first);
        TestDesk second;
        second.open(m_server.desktopUrl() + QStringLiteral("?deskId=desk-2&name=Second"));
        QCOMPARE(second.nextText(),
                 QStringLiteral("{\"type\":\"registered\",\"deskId\":\"desk-2\",\"totalOnline\":2}"));

        // The same ID again: refused, and the desk that holds it stays online and reachable.
        TestDesk duplicate;
        duplicate.open(m_server.desktopUrl() + QStringLiteral("?deskId=desk-1&name=Impostor"));
        QVERIFY(duplicate.waitEnded());
        QCOMPARE(int(duplicate.socket.closeCode()), 1008);
        QVERIFY(!duplicate.socket.closeReason().isEmpty());
        QVERIFY(duplicate.received.isEmpty());
        QVERIFY(!first->ended);
        second.send(callRequest(QStringLiteral("desk-1")));
        const QJsonObject incoming = first->next();
        QCOMPARE(incoming.value(QStringLiteral("type")).toString(), QStringLiteral("incoming-call"));
        QCOMPARE(incoming.value(QStringLiteral("callerName")).toString(), QStringLiteral("Second"));

        // Once the holder leaves, its ID is free and the count drops.
        second.socket.close();
        QVERIFY(second.waitEnded());
        TestDesk third;
        third.open(m_server.desktopUrl() + QStringLiteral("?deskId=desk-2&name=Third"));
        QCOMPARE(third.nextText(), QStringLiteral("{\"type\":\"registered\",\"deskId\":\"desk-2\",\"totalOnline\":2}"));
    }

    void fullCall()
    {
        TestDesk *alpha = desk(QStringLiteral("alpha"), QStringLiteral("Alpha \"Mac\" ü"));
        TestDesk *beta = desk(QStringLiteral("beta"), QStringLiteral("Beta"));
        QVERIFY(alpha && beta);

        // What the request claims about its sender is replaced by what the server knows.
        alpha->send({{QStringLiteral("type"), QStringLiteral("call-request")},
                     {QStringLiteral("targetDeskId"), QStringLiteral("beta")},
                     {QStringLiteral("callerDeskId"), QStringLiteral("mallory")},
                     {QStringLiteral("callerName"), QStringLiteral("Mallory")},
                     {QStringLiteral("protocol"), QStringLiteral("SSH Terminal")}});
        const QString calling = alpha->nextText();
        static const QRegularExpression callingPattern(
            QStringLiteral("^\\{\"type\":\"calling\",\"sessionId\":\"([0-9a-f]{32})\",\"targetDeskId\":"
                           "\"beta\",\"targetName\":\"Beta\"\\}$"));
        const auto match = callingPattern.match(calling);
        QVERIFY2(match.hasMatch(), qPrintable(calling));
        const QString sessionId = match.captured(1);
        QCOMPARE(beta->nextText(), QStringLiteral("{\"type\":\"incoming-call\",\"sessionId\":\"%1\",\"callerDeskId\":"
                                                  "\"alpha\",\"callerName\":\"Alpha \\\"Mac\\\" ü\",\"protocol\":"
                                                  "\"SSH Terminal\"}")
                                       .arg(sessionId));

        beta->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        QCOMPARE(alpha->nextText(), QStringLiteral("{\"type\":\"call-accepted\",\"sessionId\":\"%1\"}").arg(sessionId));

        // Media negotiation passes unchanged both ways.
        const QString offer =
            QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\",\"sdp\":{\"v\":[1,2]}}").arg(sessionId);
        alpha->sendText(offer);
        QCOMPARE(beta->nextText(), offer);
        const QString ready = QStringLiteral("{\"type\":\"ready\",\"sessionId\":\"%1\"}").arg(sessionId);
        beta->sendText(ready);
        QCOMPARE(alpha->nextText(), ready);

        alpha->send(sessionMessage(QStringLiteral("hangup"), sessionId));
        QCOMPARE(beta->nextText(), QStringLiteral("{\"type\":\"hangup\",\"sessionId\":\"%1\"}").arg(sessionId));

        // The session is gone: a late hangup from the other side goes nowhere.
        beta->send(sessionMessage(QStringLiteral("hangup"), sessionId));
        QCOMPARE(messagesBeforeProbe(beta, alpha, QStringLiteral("alpha")), QStringList());

        // A second call gets a different session ID; an unanswered request with no protocol gets the default.
        alpha->send({{QStringLiteral("type"), QStringLiteral("call-request")},
                     {QStringLiteral("targetDeskId"), QStringLiteral("beta")}});
        const QJsonObject again = alpha->next();
        QCOMPARE(again.value(QStringLiteral("type")).toString(), QStringLiteral("calling"));
        QVERIFY(again.value(QStringLiteral("sessionId")).toString() != sessionId);
        QCOMPARE(beta->next().value(QStringLiteral("protocol")).toString(), QStringLiteral("Remote Desktop"));
    }

    void callErrors_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("messagePart");

        QTest::newRow("own desk") << compact(callRequest(QStringLiteral("alpha"))) << QString();
        QTest::newRow("offline") << compact(callRequest(QStringLiteral("nobody"))) << QStringLiteral("nobody");
        QTest::newRow("not a desk ID") << compact(callRequest(QStringLiteral("be ta"))) << QString();
        QTest::newRow("no target") << QStringLiteral("{\"type\":\"call-request\",\"protocol\":\"SSH Terminal\"}")
                                   << QString();
        QTest::newRow("target not text") << QStringLiteral("{\"type\":\"call-request\",\"targetDeskId\":42}")
                                         << QString();
        QTest::newRow("protocol not text")
            << QStringLiteral("{\"type\":\"call-request\",\"targetDeskId\":\"beta\",\"protocol\":[1]}") << QString();
    }

    void callErrors()
    {
        QFETCH(QString, request);
        QFETCH(QString, messagePart);
        TestDesk *alpha = desk(QStringLiteral("alpha"));
        TestDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);

        alpha->sendText(request);
        const QJsonObject error = alpha->next();
        QCOMPARE(error.value(QStringLiteral("type")).toString(), QStringLiteral("call-error"));
        QVERIFY(error.value(QStringLiteral("message")).toString().size() > 10);
        QVERIFY(error.value(QStringLiteral("message")).toString().contains(messagePart));
        QCOMPARE(messagesBeforeProbe(alpha, beta, QStringLiteral("beta")), QStringList());
    }

    void authorization_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sender");   // caller, callee or third
        QTest::addColumn<QString>("receiver"); // who gets the message relayed; empty: nobody

        const QStringList senders = {QStringLiteral("callee"), QStringLiteral("caller"), QStringLiteral("third")};
        for (const QString &sender : senders) {
            const bool callee = sender == QStringLiteral("callee");
            const bool party = sender != QStringLiteral("third");
            const QString other = callee ? QStringLiteral("caller") : QStringLiteral("callee");
            QTest::addRow("accept by %s", qPrintable(sender))
                << QStringLiteral("call-accepted") << sender << (callee ? other : QString());
            QTest::addRow("reject by %s", qPrintable(sender))
                << QStringLiteral("call-rejected") << sender << (callee ? other : QString());
            QTest::addRow("hangup by %s", qPrintable(sender))
                << QStringLiteral("hangup") << sender << (party ? other : QString());
            QTest::addRow("candidate by %s", qPrintable(sender))
                << QStringLiteral("candidate") << sender << (party ? other : QString());
        }
    }

    void authorization()
    {
        QFETCH(QString, type);
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QMap<QString, TestDesk *> desks{{QStringLiteral("caller"), desk(QStringLiteral("caller"))},
                                        {QStringLiteral("callee"), desk(QStringLiteral("callee"))},
                                        {QStringLiteral("third"), desk(QStringLiteral("third"))}};
        for (TestDesk *d : desks)
            QVERIFY(d);
        const QString sessionId =
            placeCall(desks[QStringLiteral("caller")], desks[QStringLiteral("callee")], QStringLiteral("callee"));
        QVERIFY(!sessionId.isEmpty());

        QJsonObject message = sessionMessage(type, sessionId);
        message.insert(QStringLiteral("reason"), QStringLiteral("Busy"));
        desks[sender]->send(message);

        for (const QString &observer : desks.keys()) {
            if (observer == sender)
                continue;
            const QStringList got = messagesBeforeProbe(desks[sender], desks[observer], observer);
            if (observer != receiver) {
                QCOMPARE(got, QStringList());
                continue;
            }
            QCOMPARE(got.size(), 1);
            const QJsonObject relayed = parseObject(got.first());
            QCOMPARE(relayed.value(QStringLiteral("type")).toString(), type);
            QCOMPARE(relayed.value(QStringLiteral("sessionId")).toString(), sessionId);
            if (type == QStringLiteral("call-rejected"))
                QCOMPARE(relayed.value(QStringLiteral("reason")).toString(), QStringLiteral("Busy"));
        }

        // A message that was not allowed left the call as it was: the callee can still accept it.
        const bool ended =
            !receiver.isEmpty() && (type == QStringLiteral("call-rejected") || type == QStringLiteral("hangup"));
        const bool accepted = !receiver.isEmpty() && type == QStringLiteral("call-accepted");
        desks[QStringLiteral("callee")]->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        const QStringList atCaller = messagesBeforeProbe(desks[QStringLiteral("callee")],
                                                         desks[QStringLiteral("caller")], QStringLiteral("caller"));
        QCOMPARE(atCaller.size(), ended || accepted ? 0 : 1);
    }

    void peerLeft_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("callerDrops");
        QTest::newRow("caller drops while ringing") << false << true;
        QTest::newRow("callee drops during the session") << true << false;
    }

    void peerLeft()
    {
        QFETCH(bool, answered);
        QFETCH(bool, callerDrops);
        TestDesk *caller = desk(QStringLiteral("caller"));
        TestDesk *callee = desk(QStringLiteral("callee"));
        QVERIFY(caller && callee);
        const QString sessionId = placeCall(caller, callee, QStringLiteral("callee"));
        QVERIFY(!sessionId.isEmpty());
        if (answered) {
            callee->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
            QCOMPARE(caller->next().value(QStringLiteral("type")).toString(), QStringLiteral("call-accepted"));
        }
        TestDesk *leaving = callerDrops ? caller : callee;
        TestDesk *staying = callerDrops ? callee : caller;
        leaving->socket.abort();
        QCOMPARE(staying->nextText(), QStringLiteral("{\"type\":\"peer-left\",\"sessionId\":\"%1\"}").arg(sessionId));
    }

    void oversizedMessageClosesWith1009()
    {
        QVERIFY(m_server.start({QStringLiteral("--max-message-bytes"), QStringLiteral("1024")}));
        TestDesk *alpha = desk(QStringLiteral("alpha"));
        TestDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        const QString sessionId = placeCall(alpha, beta, QStringLiteral("beta"));
        QVERIFY(!sessionId.isEmpty());

        // Exactly at the bound still passes.
        const QString head = QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\",\"pad\":\"").arg(sessionId);
        const QString fits = head + QString(1024 - head.size() - 2, u'x') + QStringLiteral("\"}");
        QCOMPARE(fits.toUtf8().size(), 1024);
        alpha->sendText(fits);
        QCOMPARE(beta->nextText(), fits);

        alpha->sendText(head + QString(1024 - head.size() - 1, u'x') + QStringLiteral("\"}"));
        QVERIFY(alpha->waitEnded());
        QCOMPARE(int(alpha->socket.closeCode()), 1009);
        QCOMPARE(beta->nextText(), QStringLiteral("{\"type\":\"peer-left\",\"sessionId\":\"%1\"}").arg(sessionId));
    }

    void malformedInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<bool>("answered"); // a call-error comes back

        QTest::newRow("not JSON") << QStringLiteral("hello {") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("array") << QStringLiteral("[{\"type\":\"hangup\",\"sessionId\":\"%SID%\"}]") << false << false;
        QTest::newRow("string") << QStringLiteral("\"hangup\"") << false << false;
        QTest::newRow("null") << QStringLiteral("null") << false << false;
        QTest::newRow("no type") << QStringLiteral("{\"sessionId\":\"%SID%\"}") << false << false;
        QTest::newRow("type not text") << QStringLiteral("{\"type\":7,\"sessionId\":\"%SID%\"}") << false << false;
        QTest::newRow("unknown type") << QStringLiteral("{\"type\":\"Hangup\",\"sessionId\":\"%SID%\"}") << false
                                      << false;
        QTest::newRow("session ID not text")
            << QStringLiteral("{\"type\":\"hangup\",\"sessionId\":[\"%SID%\"]}") << false << false;
        QTest::newRow("no session ID") << QStringLiteral("{\"type\":\"call-rejected\"}") << false << false;
        QTest::newRow("reason not text") << QStringLiteral(
                                                "{\"type\":\"call-rejected\",\"sessionId\":\"%SID%\",\"reason\":1}")
                                         << false << false;
        QTest::newRow("trailing garbage")
            << QStringLiteral("{\"type\":\"hangup\",\"sessionId\":\"%SID%\"} x") << false << false;
        QTest::newRow("deep nesting") << QString(20000, u'[') << false << false;
        QTest::newRow("binary frame") << QStringLiteral("{\"type\":\"hangup\",\"sessionId\":\"%SID%\"}") << true
                                      << false;
        QTest::newRow("malformed call request")
            << QStringLiteral("{\"type\":\"call-request\",\"targetDeskId\":null}") << false << true;
    }

    void malformedInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, binary);
        QFETCH(bool, answered);
        TestDesk *sender = desk(QStringLiteral("sender"));
        TestDesk *caller = desk(QStringLiteral("caller"));
        QVERIFY(sender && caller);
        // The bad message names a real call of the sender, so acting on it would be visible at the caller.
        const QString sessionId = placeCall(caller, sender, QStringLiteral("sender"));
        QVERIFY(!sessionId.isEmpty());
        text.replace(QStringLiteral("%SID%"), sessionId);

        if (binary)
            sender->socket.sendBinaryMessage(text.toUtf8());
        else
            sender->sendText(text);
        if (answered)
            QCOMPARE(sender->next().value(QStringLiteral("type")).toString(), QStringLiteral("call-error"));

        // Nothing reached the caller, the sender is still served, and so is everyone else.
        QCOMPARE(messagesBeforeProbe(sender, caller, QStringLiteral("caller")), QStringList());
        QVERIFY(!sender->ended);
        sender->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        QCOMPARE(caller->next().value(QStringLiteral("type")).toString(), QStringLiteral("call-accepted"));
        TestDesk *late = desk(QStringLiteral("late"));
        QVERIFY(late);
        late->send(callRequest(QStringLiteral("caller")));
        QCOMPARE(late->next().value(QStringLiteral("type")).toString(), QStringLiteral("calling"));
    }

    void messageRateIsBounded()
    {
        QVERIFY(m_server.start({QStringLiteral("--max-messages-per-second"), QStringLiteral("5")}));
        TestDesk *alpha = desk(QStringLiteral("alpha"));
        TestDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        const QString sessionId = placeCall(alpha, beta, QStringLiteral("beta"));
        QVERIFY(!sessionId.isEmpty());
        for (int i = 0; i < 40; ++i)
            alpha->send(sessionMessage(QStringLiteral("candidate"), sessionId));
        // The burst is cut to the bound (at most two windows of it if the burst straddles a second); the
        // connection itself stays.
        QVERIFY(QTest::qWaitFor([&] { return beta->received.size() > 1; }, kWaitMs));
        QVERIFY(!QTest::qWaitFor([&] { return beta->received.size() > 11; }, 1500));
        QVERIFY(!alpha->ended);
        QVERIFY(m_server.stop());
        QVERIFY(m_server.stderrText().contains(QStringLiteral("messages per second")));
    }

    void connectionLimit()
    {
        QVERIFY(m_server.start({QStringLiteral("--max-connections"), QStringLiteral("2")}));
        TestDesk *alpha = desk(QStringLiteral("alpha"));
        QVERIFY(alpha);
        QVERIFY(desk(QStringLiteral("beta")));
        TestDesk refused;
        refused.open(m_server.desktopUrl() + QStringLiteral("?deskId=gamma"));
        QVERIFY(refused.waitEnded());
        QVERIFY(refused.received.isEmpty());
        alpha->socket.close();
        QVERIFY(alpha->waitEnded());
        // Retried until the server has seen the close; the condition registers, so it runs once per try.
        QVERIFY(QTest::qWaitFor([this] { return desk(QStringLiteral("gamma")) != nullptr; }, kWaitMs));
    }

    void silentSocketsAreDropped()
    {
        QVERIFY(m_server.start({QStringLiteral("--ping-interval-ms"), QStringLiteral("1000"),
                                QStringLiteral("--handshake-timeout-ms"), QStringLiteral("300")}));
        TestDesk *healthy = desk(QStringLiteral("healthy"));
        QVERIFY(healthy);

        // A TCP connection that never sends its handshake is closed after the handshake timeout.
        QTcpSocket mute;
        mute.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(mute.waitForConnected(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(mute.state(), QAbstractSocket::UnconnectedState, 3000);

        // A desk that completes the handshake and then never answers a ping (its network died) is dropped,
        // and its desk ID is free again; a desk that answers pings stays.
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(silent.waitForConnected(kWaitMs));
        silent.write("GET /desktop?deskId=silent&name=x HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += silent.readAll()).contains("registered"), kWaitMs);
        QVERIFY(reply.startsWith("HTTP/1.1 101"));
        TestDesk again;
        again.open(m_server.desktopUrl() + QStringLiteral("?deskId=silent"));
        QVERIFY(again.waitEnded());
        QCOMPARE(int(again.socket.closeCode()), 1008);
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(desk(QStringLiteral("silent")));
        QVERIFY(!healthy->ended);
        QVERIFY(m_server.stop());
        QVERIFY(m_server.stderrText().contains(QStringLiteral("no answer to ping")));
    }

    void stopClosesWithGoingAway()
    {
        TestDesk *alpha = desk(QStringLiteral("alpha"));
        TestDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        QVERIFY(!placeCall(alpha, beta, QStringLiteral("beta")).isEmpty());
        QVERIFY(m_server.stop());
        QVERIFY(alpha->waitEnded() && beta->waitEnded());
        QCOMPARE(int(alpha->socket.closeCode()), 1001);
        QCOMPARE(int(beta->socket.closeCode()), 1001);
    }
};

MARLOX_TEST_MAIN(SignalServerTest)
#include "tst_signal_server.moc"
