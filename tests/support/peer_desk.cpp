/*
 * Plays one desk of the signaling protocol over a plain WebSocket and checks calls between two
 * such desks. The handlers set up by _record() append texts to `received` and set `connected` or
 * `ended`; the reading methods look at that state while QTest::qWaitFor runs the event loop.
 * Reading in turn moves the `taken` index, while find() and waitFor() leave it alone, so both ways
 * can be mixed on one desk. placeCall() and checkWholeCall() read in turn, so both desks must have
 * taken their earlier messages, such as "registered", before the call starts.
 */
#include "peer_desk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

QJsonObject parseMessage(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject sessionMessage(const QString &type, const QString &sessionId)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("sessionId"), sessionId}};
}

QString messageType(const QJsonObject &message)
{
    // A missing or non-string "type" gives an empty string, the same as the empty object that
    // next() returns on a timeout.
    return message.value(QLatin1String("type")).toString();
}

PeerDesk::PeerDesk()
{
    _record();
}

PeerDesk::PeerDesk(const QString &desktopUrl, const QString &deskId, const QString &name, Certificate certificate)
    : deskId(deskId)
    , name(name)
{
    // Recording starts before open(), so that an error raised while opening also sets `ended`.
    _record();
    if (certificate == Certificate::AnyAccepted)
        connect(&socket, &QWebSocket::sslErrors, this, [this] { socket.ignoreSslErrors(); });
    // The desk's ID, name and operating system in the query, as a client registers.
    open(desktopUrl +
         QStringLiteral("?deskId=%1&name=%2&os=macos").arg(deskId, QString::fromLatin1(QUrl::toPercentEncoding(name))));
}

void PeerDesk::_record()
{
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { received << text; });
    connect(&socket, &QWebSocket::connected, this, [this] { connected = true; });
    connect(&socket, &QWebSocket::disconnected, this, [this] { ended = true; });
    // An attempt that never connects reports an error but no disconnect, so both set `ended`;
    // otherwise nextText() would wait out its whole timeout.
    connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { ended = true; });
}

void PeerDesk::open(const QString &url)
{
    socket.open(QUrl(url));
}

QString PeerDesk::nextText(int timeoutMs)
{
    (void)QTest::qWaitFor([this] { return received.size() > taken || ended; }, timeoutMs);
    // Tests the list again and not `ended`, so texts that came before the socket closed are still
    // handed out. With three texts received and `taken` at 2, this returns the one at index 2 and
    // moves `taken` to 3.
    return received.size() > taken ? received.at(taken++) : QString();
}

QJsonObject PeerDesk::next(int timeoutMs)
{
    // A text that is not a JSON object is taken as well and looks like a timeout here; nextText()
    // tells the two apart.
    return parseMessage(nextText(timeoutMs));
}

bool PeerDesk::registered(int timeoutMs)
{
    // Takes the message whatever its type. After a refusal, next() no longer returns it, but
    // find() still does.
    return messageType(next(timeoutMs)) == QLatin1String("registered");
}

QJsonObject PeerDesk::find(const QString &type, int from) const
{
    // `from` is an index into `received`, independent of `taken`. A test that passes the list's
    // earlier size sees only what came later.
    for (qsizetype i = from; i < received.size(); ++i) {
        const QJsonObject message = parseMessage(received.at(i));
        if (messageType(message) == type)
            return message;
    }
    return {};
}

// Does not watch `ended`, so a miss takes the full timeout even when the socket has closed.
QJsonObject PeerDesk::waitFor(const QString &type, int from, int timeoutMs)
{
    // A miss returns an empty object, which the caller's comparison reports.
    (void)QTest::qWaitFor([&] { return !find(type, from).isEmpty(); }, timeoutMs);
    return find(type, from);
}

bool PeerDesk::waitEnded(int timeoutMs)
{
    return QTest::qWaitFor([this] { return ended; }, timeoutMs);
}

void PeerDesk::send(const QJsonObject &message)
{
    // QJsonObject keeps its keys sorted, so "sessionId" goes out before "type". A test that needs
    // an exact text uses sendText().
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void PeerDesk::call(const QString &targetDeskId, const QString &protocol)
{
    send({{QStringLiteral("type"), QStringLiteral("call-request")},
          {QStringLiteral("targetDeskId"), targetDeskId},
          {QStringLiteral("callerDeskId"), deskId},
          {QStringLiteral("callerName"), name},
          {QStringLiteral("protocol"), protocol}});
}

QString placeCall(PeerDesk *caller, PeerDesk *callee)
{
    caller->call(callee->deskId);
    const QJsonObject calling = caller->next();
    const QJsonObject incoming = callee->next();
    if (messageType(calling) != QLatin1String("calling") || messageType(incoming) != QLatin1String("incoming-call"))
        return {};
    return calling.value(QLatin1String("sessionId")).toString();
}

bool acceptCall(PeerDesk *callee, PeerDesk *caller, const QString &sessionId)
{
    callee->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
    // The acceptance reaches the caller through the server, so once this is true the server has
    // handled it.
    return messageType(caller->next()) == QLatin1String("call-accepted");
}

QStringList messagesBeforeProbe(PeerDesk *prober, PeerDesk *observer)
{
    prober->call(observer->deskId);
    QStringList before;
    for (;;) {
        const QString text = observer->nextText();
        // An empty text means a timeout or an ended socket. The marker keeps that apart from an
        // empty list, which means that nothing came before the probe.
        if (text.isEmpty())
            return {QStringLiteral("<timeout>")};
        const QJsonObject message = parseMessage(text);
        // Only a call from the prober ends the list; an incoming call from another desk is part of
        // the result.
        if (messageType(message) == QLatin1String("incoming-call") &&
            message.value(QLatin1String("callerDeskId")).toString() == prober->deskId)
            break;
        before << text;
    }
    // The prober's own answer to the probe ("calling" or "call-error") is not what is measured.
    for (;;) {
        // Also drops older messages the prober had not read, up to "calling". The probe is a real
        // call, and it is not hung up here.
        const QString type = messageType(prober->next());
        if (type == QLatin1String("calling") || type.isEmpty())
            break;
    }
    return before;
}

namespace {

// A text as a JSON string literal, quotes included.
QString jsonString(const QString &text)
{
    // The text is wrapped in an array to have it escaped, then the two brackets are cut off: a"b
    // becomes ["a\"b"] and then "a\"b".
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

} // namespace

void checkWholeCall(PeerDesk *caller, PeerDesk *callee, QString *sessionId)
{
    caller->send({{QStringLiteral("type"), QStringLiteral("call-request")},
                  {QStringLiteral("targetDeskId"), callee->deskId},
                  {QStringLiteral("callerDeskId"), QStringLiteral("mallory")},
                  {QStringLiteral("callerName"), QStringLiteral("Mallory")},
                  {QStringLiteral("protocol"), QStringLiteral("SSH Terminal")}});
    const QString calling = caller->nextText();
    // Groups 2 and 3 capture the values with their quotes and escapes, which is why they are
    // compared with jsonString() and not with the bare ID and name.
    static const QRegularExpression callingPattern(
        QStringLiteral("^\\{\"type\":\"calling\",\"sessionId\":\"([0-9a-f]{32})\",\"targetDeskId\":(.+),"
                       "\"targetName\":(.+)\\}$"));
    const auto match = callingPattern.match(calling);
    // A failed check returns from this function only, so a test that must not go on has to ask
    // QTest::currentTestFailed(). Up to this point `sessionId` is untouched.
    QVERIFY2(match.hasMatch(), qPrintable(calling));
    QCOMPARE(match.captured(2), jsonString(callee->deskId));
    QCOMPARE(match.captured(3), jsonString(callee->name));
    const QString id = match.captured(1);
    *sessionId = id;
    QCOMPARE(callee->nextText(), QStringLiteral("{\"type\":\"incoming-call\",\"sessionId\":\"%1\",\"callerDeskId\":%2,"
                                                "\"callerName\":%3,\"protocol\":\"SSH Terminal\"}")
                                     .arg(id, jsonString(caller->deskId), jsonString(caller->name)));

    callee->send(sessionMessage(QStringLiteral("call-accepted"), id));
    QCOMPARE(caller->nextText(), QStringLiteral("{\"type\":\"call-accepted\",\"sessionId\":\"%1\"}").arg(id));

    // Media negotiation passes unchanged both ways.
    const QString offer = QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\",\"sdp\":{\"v\":[1,2]}}").arg(id);
    // Sent as raw text, because send() would sort the keys and the comparison is character by
    // character.
    caller->sendText(offer);
    QCOMPARE(callee->nextText(), offer);
    const QString ready = QStringLiteral("{\"type\":\"ready\",\"sessionId\":\"%1\"}").arg(id);
    callee->sendText(ready);
    QCOMPARE(caller->nextText(), ready);

    caller->send(sessionMessage(QStringLiteral("hangup"), id));
    QCOMPARE(callee->nextText(), QStringLiteral("{\"type\":\"hangup\",\"sessionId\":\"%1\"}").arg(id));
    // The session is gone: a late hangup from the other side goes nowhere.
    callee->send(sessionMessage(QStringLiteral("hangup"), id));
    // The callee is the prober because the late hangup came from it: a relayed hangup would reach
    // the caller before this probe does.
    QCOMPARE(messagesBeforeProbe(callee, caller), QStringList());
}
