#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlox::signaling {

// What one node tells another about a call between their desks, published on the channel of the desk it is
// for. One line of fields, then the text for that desk as it is to be delivered:
//   "<kind> <session ID> <from desk> <to desk> <node>\n<text>"
// The fields are separated by one space each and hold only letters, digits, '.', '_' and '-' (as desk IDs,
// session IDs and node names do); a field that does not apply is empty. `to` and `node` are always given,
// `from` and the session for every kind but CheckHolder.
struct NodeMessage {
    enum class Kind : std::uint8_t {
        Call,        // a caller on `node` calls `to`; text: the incoming-call for `to`
        Calling,     // `to`'s call reached `from` on `node`; text: the calling for `to`
        CallError,   // `to`'s call to `from` could not be placed; text: the call-error
        Accepted,    // text: the call-accepted
        Rejected,    // text: the call-rejected
        Hangup,      // text: the hangup
        Relay,       // media negotiation, passed on unchanged
        Left,        // `from` left, or its node lost touch; text: the peer-left
        CheckHolder, // someone else registers `to`'s ID: the holder is asked whether it is still there
    };
    Kind kind = Kind::Call;
    std::string_view sessionId;
    std::string_view from;
    std::string_view to;
    std::string_view node;
    std::string_view text;
};

std::string encodeNodeMessage(const NodeMessage &message);
// Null when the text is not a node message (or breaks the rules above).
std::optional<NodeMessage> parseNodeMessage(std::string_view text);

} // namespace marlox::signaling
