/*
 * Converts messages between nodes to and from their text form, and seals that text for one
 * channel. A sender runs encodeNodeMessage and then seal; a receiver runs open first and
 * parseNodeMessage on the message it yields. Both receiving steps return views into their input,
 * so the payload must outlive the results. Malformed input gives nullopt, while a failure inside
 * OpenSSL throws.
 */
#include "node_message.h"

#include "desk_query.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace marlox::signaling {

namespace {

// Indexed by the value of NodeMessage::Kind in both directions, so the order must match the enum
// exactly; a new kind needs its name at the same position.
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

// Writes the fields unchecked; one with a space or newline in it would shift the others, and
// parseNodeMessage would refuse or misread the result.
std::string encodeNodeMessage(const NodeMessage &message)
{
    std::string out;
    // The 24 covers the longest kind name (12), four spaces and the newline.
    out.reserve(24 + message.sessionId.size() + message.from.size() + message.to.size() + message.node.size() +
                message.text.size());
    out += kKindNames[std::size_t(message.kind)];
    // An empty field still gets its space, so positions hold: a check-holder without session and
    // sender reads "check-holder", three spaces, then the desk and the node.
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
        // A space must follow each field but the last. Four fields fail at i = 3, where the space
        // is missing; six fail at i = 4, where one is left over.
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
    // CheckHolder may leave out the session and the sender, but if present they still have to pass
    // the character and length checks.
    const bool aboutACall = message.kind != NodeMessage::Kind::CheckHolder;
    if (!isField(message.sessionId, kLongestSessionId) || !isField(message.from, kMaxDeskIdLength) ||
        !deskIdProblem(message.to).empty() || message.node.empty() || !isField(message.node, kLongestNodeName) ||
        (aboutACall && (message.sessionId.empty() || !deskIdProblem(message.from).empty())))
        return std::nullopt;
    return message;
}

namespace {

constexpr std::string_view kSealVersion = "v1";
// Two hex digits for each of the 32 bytes of an HMAC-SHA256.
constexpr std::size_t kSealDigits = 64;

// Takes lowercase only, as seal writes it, so a given seal has a single accepted spelling.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Sets the key once; _mac then works on copies of this context, which saves repeating the key
// setup for each message.
NodeSeal::NodeSeal(std::string_view secret)
{
    EVP_MAC *hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    _keyed = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    EVP_MAC_free(hmac); // the context holds its own reference
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
    if (!_keyed ||
        EVP_MAC_init(_keyed, reinterpret_cast<const unsigned char *>(secret.data()), secret.size(), parameters) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null is harmless.
        EVP_MAC_CTX_free(_keyed);
        throw std::runtime_error("OpenSSL cannot compute HMAC-SHA256");
    }
}

NodeSeal::~NodeSeal()
{
    EVP_MAC_CTX_free(_keyed);
}

// Computes the seal over the version, channel, sequence and message. The channel is absent from
// the payload itself, so a receiver must supply the one it heard the message on, and a payload
// copied to another channel fails.
void NodeSeal::_mac(std::string_view channel, std::string_view sequence, std::string_view message,
                    unsigned char (&out)[32]) const
{
    // Finishing a MAC uses up its context, so the keyed one stays untouched. If the copy fails,
    // mac is null and the chain below stops before any update.
    EVP_MAC_CTX *mac = EVP_MAC_CTX_dup(_keyed);
    std::size_t length = 0;
    const auto update = [mac](std::string_view part) {
        return EVP_MAC_update(mac, reinterpret_cast<const unsigned char *>(part.data()), part.size()) == 1;
    };
    const bool done = mac && update(kSealVersion) && update(" ") && update(channel) && update(" ") &&
                      update(sequence) && update("\n") && update(message) &&
                      EVP_MAC_final(mac, out, &length, sizeof out) == 1 && length == sizeof out;
    // Freed before the throw, so that a failure does not leak the copy.
    EVP_MAC_CTX_free(mac);
    if (!done)
        throw std::runtime_error("OpenSSL failed to compute an HMAC");
}

std::string NodeSeal::seal(std::string_view channel, std::uint64_t sequence, std::string_view message) const
{
    const std::string number = std::to_string(sequence);
    unsigned char mac[32];
    _mac(channel, number, message, mac);
    std::string out;
    // The 3 stands for two spaces and the newline.
    out.reserve(kSealVersion.size() + number.size() + kSealDigits + 3 + message.size());
    out += kSealVersion;
    out += ' ';
    out += number;
    out += ' ';
    constexpr std::string_view kHex = "0123456789abcdef";
    for (const unsigned char byte : mac) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
    out += '\n';
    out += message;
    return out;
}

std::optional<NodeSeal::Opened> NodeSeal::open(std::string_view channel, std::string_view payload) const
{
    // "v1 ", the sequence number (no leading zero), " ", the seal, "\n".
    if (!payload.starts_with(kSealVersion) || payload.substr(kSealVersion.size(), 1) != " ")
        return std::nullopt;
    std::string_view rest = payload.substr(kSealVersion.size() + 1);
    const auto space = rest.find(' ');
    const std::string_view number = rest.substr(0, space);
    Opened opened;
    // Overflow beyond 64 bits shows up in error, and trailing characters show up as end falling
    // short: "12x" stops at the x.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), opened.sequence);
    // The missing space is checked here, before space + 1 is used to advance; until then number
    // holds the entire rest.
    if (space == std::string_view::npos || number.empty() || number.front() == '0' || error != std::errc{} ||
        end != number.data() + number.size())
        return std::nullopt;
    rest.remove_prefix(space + 1);
    // The size check guards the index: 64 digits occupy positions 0 to 63 and the newline sits at
    // 64.
    if (rest.size() < kSealDigits + 1 || rest[kSealDigits] != '\n')
        return std::nullopt;
    unsigned char given[32];
    for (std::size_t i = 0; i < sizeof given; ++i) {
        const int high = hexDigit(rest[2 * i]);
        const int low = hexDigit(rest[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Joins two digits into a byte: "a3" gives 10 << 4 | 3, which is 163.
        given[i] = static_cast<unsigned char>(high << 4 | low);
    }
    opened.message = rest.substr(kSealDigits + 1);
    unsigned char expected[32];
    // Uses the number's text as received. With leading zeros refused above, it equals what seal
    // wrote for that value.
    _mac(channel, number, opened.message, expected);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how
    // much of a guessed seal was right.
    if (CRYPTO_memcmp(given, expected, sizeof given) != 0)
        return std::nullopt;
    // The sequence is handed back for the caller to compare with those it has already heard; no
    // record of them is kept here.
    return opened;
}

} // namespace marlox::signaling
