#include "node_message.h"

#include <array>

namespace marlox::signaling {

namespace {

constexpr std::array<std::string_view, 9> kKindNames = {"call",   "calling", "call-error", "accepted",    "rejected",
                                                        "hangup", "relay",   "left",       "check-holder"};

void appendField(std::string &out, std::string_view field)
{
    out += field.empty() ? std::string_view("-") : field;
}

// The next space-separated field of the head line; "-" reads as empty.
bool takeField(std::string_view &head, std::string_view &field)
{
    const auto space = head.find(' ');
    field = head.substr(0, space);
    head = space == std::string_view::npos ? std::string_view{} : head.substr(space + 1);
    if (field.empty())
        return false;
    if (field == "-")
        field = {};
    return true;
}

} // namespace

std::string encodeNodeMessage(const NodeMessage &message)
{
    std::string out;
    out.reserve(24 + message.sessionId.size() + message.from.size() + message.to.size() + message.node.size() +
                message.text.size());
    out += kKindNames[std::size_t(message.kind)];
    for (const std::string_view field : {message.sessionId, message.from, message.to, message.node}) {
        out += ' ';
        appendField(out, field);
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
    std::string_view head = text.substr(0, end);
    NodeMessage message;
    message.text = text.substr(end + 1);
    std::string_view kind;
    if (!takeField(head, kind))
        return std::nullopt;
    std::size_t index = 0;
    while (index < kKindNames.size() && kKindNames[index] != kind)
        ++index;
    if (index == kKindNames.size())
        return std::nullopt;
    message.kind = NodeMessage::Kind(index);
    if (!takeField(head, message.sessionId) || !takeField(head, message.from) || !takeField(head, message.to) ||
        !takeField(head, message.node) || !head.empty())
        return std::nullopt;
    return message;
}

} // namespace marlox::signaling
