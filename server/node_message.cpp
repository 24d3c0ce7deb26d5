#include "node_message.h"

#include "desk_query.h"

#include <algorithm>
#include <array>

namespace marlox::signaling {

namespace {

constexpr std::array<std::string_view, 9> kKindNames = {"call",   "calling", "call-error", "accepted",    "rejected",
                                                        "hangup", "relay",   "left",       "check-holder"};

bool isFieldCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// A field holds only what desk IDs, session IDs and node names may hold, and no more than `longest` of it.
bool isField(std::string_view field, std::size_t longest)
{
    return field.size() <= longest && std::all_of(field.begin(), field.end(), isFieldCharacter);
}

// Session IDs are 32 hex digits; node names an ID of up to 64 characters and a random part.
constexpr std::size_t kLongestSessionId = 64;
constexpr std::size_t kLongestNodeName = 128;

} // namespace

std::string encodeNodeMessage(const NodeMessage &message)
{
    std::string out;
    out.reserve(24 + message.sessionId.size() + message.from.size() + message.to.size() + message.node.size() +
                message.text.size());
    out += kKindNames[std::size_t(message.kind)];
    for (const std::string_view field : {message.sessionId, message.from, message.to, message.node}) {
        out += ' ';
        out += field;
    }
    out += '\n';
    out += message.text;
    return out;
}

std::optional<NodeMessage> parseNodeMessage(std::string_view text)
{
    const auto end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    // Exactly five fields, one space between each two.
    std::string_view head = text.substr(0, end);
    std::array<std::string_view, 5> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto space = head.find(' ');
        if ((space == std::string_view::npos) != (i + 1 == fields.size()))
            return std::nullopt;
        fields[i] = head.substr(0, space);
        head.remove_prefix(space == std::string_view::npos ? head.size() : space + 1);
    }
    const auto kind = std::find(kKindNames.begin(), kKindNames.end(), fields[0]);
    if (kind == kKindNames.end())
        return std::nullopt;
    NodeMessage message{
        NodeMessage::Kind(kind - kKindNames.begin()), fields[1], fields[2], fields[3], fields[4], text.substr(end + 1)};
    const bool aboutACall = message.kind != NodeMessage::Kind::CheckHolder;
    if (!isField(message.sessionId, kLongestSessionId) || !isField(message.from, kMaxDeskIdLength) ||
        !deskIdProblem(message.to).empty() || message.node.empty() || !isField(message.node, kLongestNodeName) ||
        (aboutACall && (message.sessionId.empty() || !deskIdProblem(message.from).empty())))
        return std::nullopt;
    return message;
}

} // namespace marlox::signaling
