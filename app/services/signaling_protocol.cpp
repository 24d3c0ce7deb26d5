/*
 * Turns text frames from the signaling server into ReceivedMessage values, and builds the URL and
 * the JSON that the client sends. parseMessage scans the raw bytes against the bounds, parses them
 * and hands the object to dispatch, which picks a kind from "type" and fills the fields that kind
 * uses. Member readers throw on a bad member; parseMessage turns that, and the JSON library's own
 * exceptions, into a Malformed result. In the other direction the message builders return ordered
 * objects, which encode writes as bytes. No state is kept between calls.
 */
#include "signaling_protocol.h"

namespace SignalingProtocol {

namespace {

// The first three stand in for optional members that a received message leaves out or sets to
// null.
const QString defaultRemoteName = QStringLiteral("Remote Device");
const QString defaultProtocol = QStringLiteral("Remote Desktop");
const QString declinedReason = QStringLiteral("Declined by remote user");
const QString defaultCallError = QStringLiteral("Call error occurred");

// Thrown by the member readers; caught in parseMessage, which turns it into a Malformed result.
struct MalformedMessage {
    QString description;
};

QString memberName(const char *key)
{
    return QString::fromLatin1(key);
}

// Refuses an absent member, a null and any other type, each with its own text for the log. An
// empty string passes.
QString requiredString(const JsonObject &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw MalformedMessage{QStringLiteral("required member \"%1\" is missing").arg(memberName(key))};
    if (it->is_null())
        throw MalformedMessage{QStringLiteral("required member \"%1\" is null").arg(memberName(key))};
    if (!it->is_string())
        throw MalformedMessage{QStringLiteral("member \"%1\" is not a string").arg(memberName(key))};
    return QString::fromStdString(it->get_ref<const std::string &>());
}

// Null counts as absent, but a value of another type still throws: a "reason" of 5 makes the whole
// message malformed instead of giving the fallback. An empty string is kept as it is.
QString optionalString(const JsonObject &object, const char *key, const QString &fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw MalformedMessage{QStringLiteral("member \"%1\" is not a string").arg(memberName(key))};
    return QString::fromStdString(it->get_ref<const std::string &>());
}

// Unlike the two readers above, this accepts any type, so a "totalOnline" of 7 or "7" both give
// the text 7 and neither makes the message malformed.
QString memberText(const JsonObject &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? QStringLiteral("null") : plainText(*it);
}

// Checks the shape of the text before it is parsed, without parsing it: the nesting depth and the number
// of object members, each against its bound. An empty result means the text is within both.
QString exceedsBounds(const QByteArray &utf8)
{
    int depth = 0;
    int members = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        // Brackets and colons inside a string are plain text and must not count. The escaped flag
        // covers one character after a backslash, so in "a\"{" the middle quote does not end the
        // string and the brace is skipped.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // {"a":[1]} reaches depth 2; the bracket that would open level 65 is refused.
            if (++depth > maxNestingDepth)
                return QStringLiteral("message nests deeper than %1 levels").arg(maxNestingDepth);
        } else if (c == ']' || c == '}') {
            // Unbalanced text such as "]" takes this below zero, which would let more brackets
            // through afterwards. The parser stops at that first stray bracket, so it never
            // descends into them.
            --depth;
        } else if (c == ':') {
            // Outside strings, valid JSON has a colon only between a key and its value, so colons
            // count members. The total runs over all objects in the message, not per object.
            if (++members > maxMembers)
                return QStringLiteral("message has more than %1 members").arg(maxMembers);
        }
    }
    return {};
}

ReceivedMessage malformed(const QString &description)
{
    ReceivedMessage result;
    result.kind = MessageKind::Malformed;
    result.error = description;
    return result;
}

// An addition that desks of older versions ignore: it never makes the message invalid.
std::optional<QList<IceServer>> iceServersOf(const JsonObject &object)
{
    const auto it = object.find("iceServers");
    if (it == object.end())
        return std::nullopt;
    return IceServers::read(*it);
}

// Starts from a result of kind Ignored, which a type matching no branch leaves untouched. Takes
// the object by rvalue so that the kinds which pass it on can move it instead of copying it.
ReceivedMessage dispatch(JsonObject &&object)
{
    ReceivedMessage result;
    const auto typeIt = object.find("type");
    // No "type" (or a null one) names no message: ignored without a word.
    if (typeIt == object.end() || typeIt->is_null())
        return result;
    if (!typeIt->is_string())
        return malformed(QStringLiteral("member \"type\" is not a string"));
    // This refers to a string inside object, so it must not be read once a branch has moved object
    // away.
    const std::string &type = typeIt->get_ref<const std::string &>();

    if (type == "registered") {
        result.kind = MessageKind::Registered;
        result.deskId = memberText(object, "deskId");
        result.totalOnline = memberText(object, "totalOnline");
        result.iceServers = iceServersOf(object);
    } else if (type == "incoming-call") {
        result.kind = MessageKind::IncomingCall;
        // A bad member throws from here, and the partly filled result is discarded with it.
        result.incomingCall = IncomingCall{requiredString(object, "sessionId"), requiredString(object, "callerDeskId"),
                                           optionalString(object, "callerName", defaultRemoteName),
                                           optionalString(object, "protocol", defaultProtocol)};
        result.iceServers = iceServersOf(object);
    } else if (type == "calling") {
        result.kind = MessageKind::Calling;
        result.callingStatus =
            CallingStatus{requiredString(object, "sessionId"), requiredString(object, "targetDeskId"),
                          optionalString(object, "targetName", defaultRemoteName)};
    } else if (type == "call-accepted") {
        result.kind = MessageKind::CallAccepted;
        // Has to come before the move on the next line, which takes the members out of object.
        result.iceServers = iceServersOf(object);
        result.object = std::move(object);
    } else if (type == "call-rejected") {
        result.kind = MessageKind::CallRejected;
        result.text = optionalString(object, "reason", declinedReason);
    } else if (type == "call-error") {
        result.kind = MessageKind::CallError;
        result.text = optionalString(object, "message", defaultCallError);
    } else if (type == "peer-left" || type == "hangup") {
        result.kind = MessageKind::CallEnded;
        // The session ID is optional here: without one the call still counts as ended, and text is
        // empty.
        result.text = optionalString(object, "sessionId", QString());
    } else if (type == "offer" || type == "answer" || type == "candidate" || type == "input" || type == "ready") {
        // Only "type" has been checked for these; the listeners receive the other members as they
        // came and must check them.
        result.kind = MessageKind::Media;
        result.object = std::move(object);
    }
    return result;
}

} // namespace

bool isLocalHost(const QString &host)
{
    return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
           host.startsWith(QLatin1String("192.")) || host.startsWith(QLatin1String("10."));
}

QByteArray encodeComponent(const QString &text)
{
    // toPercentEncoding keeps letters, digits and - . _ ~ already; the rest of the unreserved marks are
    // added here. Hex digits come out upper-case.
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral("!*'()"));
}

QString buildUrl(const QString &host, qint64 port, const QString &deskId, const QString &deviceName)
{
    const bool secure = port == 443 || !isLocalHost(host);
    QString url = secure ? QStringLiteral("wss://") : QStringLiteral("ws://");
    url += host;
    if (port != 443 && port != 80)
        url += QLatin1Char(':') + QString::number(port);
    // The desk ID is appended without encoding; SignalingService::configure has already removed
    // its spaces.
    url += QLatin1String("/desktop?deskId=") + deskId;
    // Encoding keeps a name from breaking the query: "A&B" becomes "A%26B" instead of starting
    // another parameter.
    url += QLatin1String("&name=") + QString::fromLatin1(encodeComponent(deviceName));
    url += QLatin1String("&os=macos");
    return url;
}

QString removeSpaces(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

ReceivedMessage parseMessage(const QByteArray &utf8)
{
    if (const QString excess = exceedsBounds(utf8); !excess.isEmpty())
        return malformed(excess);
    try {
        JsonObject value = JsonObject::parse(utf8.cbegin(), utf8.cend());
        if (!value.is_object())
            return malformed(QStringLiteral("message is not a JSON object"));
        // Stays inside the try because the member readers that dispatch calls throw
        // MalformedMessage.
        return dispatch(std::move(value));
    } catch (const JsonObject::exception &e) {
        return malformed(QString::fromUtf8(e.what()));
    } catch (const MalformedMessage &e) {
        return malformed(e.description);
    }
}

ReceivedMessage binaryFrame()
{
    return malformed(QStringLiteral("binary frame received; messages are text"));
}

QString plainText(const JsonObject &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    // Parsed strings are valid UTF-8; "replace" keeps this total for values built elsewhere.
    return QString::fromStdString(value.dump(-1, ' ', false, JsonObject::error_handler_t::replace));
}

// Members go out in the order they are assigned here. The IDs are written as given;
// SignalingService removes their spaces beforehand.
JsonObject callRequest(const QString &targetDeskId, const QString &callerDeskId, const QString &callerName,
                       const QString &protocol)
{
    JsonObject message = JsonObject::object();
    message["type"] = "call-request";
    message["targetDeskId"] = targetDeskId.toStdString();
    message["callerDeskId"] = callerDeskId.toStdString();
    message["callerName"] = callerName.toStdString();
    message["protocol"] = protocol.toStdString();
    return message;
}

// The answers and the hangup all begin with the type and the session ID, in that order.
static JsonObject sessionMessage(const char *type, const QString &sessionId)
{
    JsonObject message = JsonObject::object();
    message["type"] = type;
    message["sessionId"] = sessionId.toStdString();
    return message;
}

JsonObject callAccepted(const QString &sessionId)
{
    return sessionMessage("call-accepted", sessionId);
}

JsonObject callRejected(const QString &sessionId)
{
    JsonObject message = sessionMessage("call-rejected", sessionId);
    // The same text that dispatch falls back to when a received rejection carries no reason.
    message["reason"] = declinedReason.toStdString();
    return message;
}

JsonObject hangup(const QString &sessionId)
{
    return sessionMessage("hangup", sessionId);
}

QByteArray encode(const JsonObject &message)
{
    // An indent of -1 puts everything on one line. The strict handler throws on invalid UTF-8
    // instead of altering the text; SignalingService::sendJson catches that, logs it and drops the
    // message.
    return QByteArray::fromStdString(message.dump(-1, ' ', false, JsonObject::error_handler_t::strict));
}

} // namespace SignalingProtocol
