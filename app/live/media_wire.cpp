/*
 * Translates between the JSON of a live session's messages and the plain structs the call works
 * with. The two readers report bad input through the kind of the struct they return, not by
 * throwing: read() catches the Malformed that its helpers throw, and readControl() tests each
 * member itself. The negotiation writers share head(), and ping() and pong() share control(). No
 * state is kept between calls.
 */
#include "media_wire.h"

#include "live/json_members.h"

namespace MediaWire {

namespace {

using JsonMembers::integer;
using JsonMembers::Malformed;

// A missing "can" means no capabilities and is no error, but a single bad entry rejects the whole
// message. Length is counted in UTF-8 bytes, so a word of 33 two-byte letters has 66 and is
// refused.
QStringList capabilities(const Json &object)
{
    const auto it = object.find("can");
    if (it == object.end())
        return {};
    if (!it->is_array())
        throw Malformed{QStringLiteral("member \"can\" is not an array")};
    if (it->size() > std::size_t(maxCapabilities))
        throw Malformed{QStringLiteral("member \"can\" has more than %1 entries").arg(maxCapabilities)};
    QStringList words;
    for (const Json &word : *it) {
        if (!word.is_string() || word.get_ref<const std::string &>().size() > std::size_t(maxCapabilityLength))
            throw Malformed{QStringLiteral("member \"can\" holds something other than short words")};
        words << QString::fromStdString(word.get_ref<const std::string &>());
    }
    return words;
}

Json head(const char *type, const QString &sessionId, const QString &from)
{
    Json message = Json::object();
    message["type"] = type;
    message["sessionId"] = sessionId.toStdString();
    message["from"] = from.toStdString();
    return message;
}

} // namespace

// An unknown or missing "type" gives Ignored, which callers can drop silently; Malformed is kept
// for the four known types.
Message read(const Json &object)
{
    Message message;
    if (!object.is_object())
        return message;
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        return message;
    const std::string &name = type->get_ref<const std::string &>();
    Kind kind = Kind::Ignored;
    if (name == "ready")
        kind = Kind::Ready;
    else if (name == "offer")
        kind = Kind::Offer;
    else if (name == "answer")
        kind = Kind::Answer;
    else if (name == "candidate")
        kind = Kind::Candidate;
    else
        return message;

    if (const auto it = object.find("sessionId"); it != object.end() && it->is_string())
        message.sessionId = QString::fromStdString(it->get_ref<const std::string &>());
    if (const auto it = object.find("from"); it != object.end() && it->is_string())
        message.from = QString::fromStdString(it->get_ref<const std::string &>());
    try {
        // These two calls serve only as checks: the values were copied above, and a member that is
        // missing or not text throws here.
        JsonMembers::string(object, "sessionId");
        JsonMembers::string(object, "from");
        switch (kind) {
        case Kind::Ready:
            // The upper limit of 1073741824 keeps the value within int, so the cast loses nothing.
            message.version = int(integer(object, "version", 1, 1 << 30));
            message.can = capabilities(object);
            break;
        case Kind::Offer:
        case Kind::Answer:
            message.sdp = JsonMembers::string(object, "sdp");
            if (message.sdp.isEmpty())
                throw Malformed{QStringLiteral("member \"sdp\" is empty")};
            // Counts the UTF-16 units of the SDP alone, while fits() counts the bytes of the whole
            // message. An SDP whose message passed fits() therefore passes here too.
            if (message.sdp.size() > maxMessageBytes)
                throw Malformed{QStringLiteral("member \"sdp\" is too large")};
            break;
        case Kind::Candidate:
            // An empty candidate is valid, unlike an empty SDP: it marks the end of the sender's
            // candidates.
            message.candidate = JsonMembers::string(object, "candidate");
            if (message.candidate.size() > 1024)
                throw Malformed{QStringLiteral("member \"candidate\" is too large")};
            if (message.candidate.contains(QLatin1Char('\r')) || message.candidate.contains(QLatin1Char('\n')))
                throw Malformed{QStringLiteral("member \"candidate\" holds a line break")};
            message.sdpMLineIndex = int(integer(object, "sdpMLineIndex", 0, maxMLineIndex));
            break;
        case Kind::Ignored:
        case Kind::Malformed:
            break;
        }
        // Set last, once every check has passed. Members read before a throw keep their values: a
        // "ready" with version 1 and a bad "can" comes out Malformed with version already 1, so
        // look at the kind first.
        message.kind = kind;
    } catch (const Malformed &malformed) {
        message.kind = Kind::Malformed;
        // Gives, for example, "offer": member "sdp" is empty.
        message.error = QStringLiteral("\"%1\": %2").arg(QString::fromStdString(name), malformed.description);
    }
    return message;
}

Json ready(const QString &sessionId, const QString &from, const QStringList &can)
{
    Json message = head("ready", sessionId, from);
    message["version"] = version;
    // Made an array explicitly, so that an empty list is written as [] and not as null, which
    // capabilities() would reject.
    Json words = Json::array();
    for (const QString &word : can)
        words.push_back(word.toStdString());
    message["can"] = std::move(words);
    return message;
}

Json offer(const QString &sessionId, const QString &from, const QString &sdp)
{
    Json message = head("offer", sessionId, from);
    message["sdp"] = sdp.toStdString();
    return message;
}

Json answer(const QString &sessionId, const QString &from, const QString &sdp)
{
    Json message = head("answer", sessionId, from);
    message["sdp"] = sdp.toStdString();
    return message;
}

Json candidate(const QString &sessionId, const QString &from, int sdpMLineIndex, const QString &candidate)
{
    Json message = head("candidate", sessionId, from);
    message["candidate"] = candidate.toStdString();
    message["sdpMLineIndex"] = sdpMLineIndex;
    return message;
}

// Measures the serialized text, which is longer than the SDP itself: each CR LF in it takes four
// bytes once escaped, so 1000 lines add 2000 bytes. Invalid UTF-8 is replaced, where the default
// handler would throw.
bool fits(const Json &message)
{
    return message.dump(-1, ' ', false, Json::error_handler_t::replace).size() <= std::size_t(maxMessageBytes);
}

ControlMessage readControl(const QByteArray &text)
{
    ControlMessage message;
    if (text.size() > maxControlBytes)
        return message;
    // With exceptions off, text that does not parse gives a discarded value, which is not an
    // object and so ends as Malformed below.
    const Json object = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (!object.is_object())
        return message;
    const auto type = object.find("type");
    const auto seq = object.find("seq");
    if (type == object.end() || !type->is_string() || seq == object.end() || !seq->is_number_integer())
        return message;
    // An unsigned number above the qint64 range, such as 9223372036854775808, would turn negative
    // in the conversion below.
    if (seq->is_number_unsigned() && seq->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return message;
    // Filled in even when the type turns out to be unknown; the kind then stays Malformed.
    message.seq = seq->get<qint64>();
    if (*type == "ping")
        message.kind = ControlKind::Ping;
    else if (*type == "pong")
        message.kind = ControlKind::Pong;
    return message;
}

// Stays far below maxControlBytes: even with a seq of 20 characters the text is 54 bytes long.
static QByteArray control(const char *type, qint64 seq)
{
    Json message = Json::object();
    message["type"] = type;
    message["seq"] = seq;
    message["version"] = version;
    return QByteArray::fromStdString(message.dump());
}

QByteArray ping(qint64 seq)
{
    return control("ping", seq);
}

QByteArray pong(qint64 seq)
{
    return control("pong", seq);
}

} // namespace MediaWire
