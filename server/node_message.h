#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct evp_mac_ctx_st; // OpenSSL's EVP_MAC_CTX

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

// What a node publishes is sealed under the secret its cluster shares, so that only the cluster's nodes speak
// for its desks, whoever else can publish on Redis:
//   "v1 <sequence> <seal>\n<message>"
// The seal is the HMAC-SHA256 (64 hex digits) of "v1 <channel> <sequence>\n<message>": it holds only on the
// channel the sender chose. The sequence numbers of one node rise with each message (from 1, in decimal), so
// that a receiver can refuse what it has heard before.
class NodeSeal {
public:
    struct Opened {
        std::uint64_t sequence = 0;
        std::string_view message; // within the payload
    };

    explicit NodeSeal(std::string_view secret);
    ~NodeSeal();
    NodeSeal(const NodeSeal &) = delete;
    NodeSeal &operator=(const NodeSeal &) = delete;

    std::string seal(std::string_view channel, std::uint64_t sequence, std::string_view message) const;
    // Null unless `payload` was sealed with this secret for `channel`.
    std::optional<Opened> open(std::string_view channel, std::string_view payload) const;

private:
    void _mac(std::string_view channel, std::string_view sequence, std::string_view message,
              unsigned char (&out)[32]) const;

    ::evp_mac_ctx_st *_keyed; // HMAC-SHA256 with the key set, copied for each message
};

} // namespace marlox::signaling
