#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marlox::signaling {

// The frame types of the WebSocket protocol.
enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xa,
};

// The close codes this server sends.
namespace close_code {
constexpr std::uint16_t kNormal = 1000;
constexpr std::uint16_t kGoingAway = 1001;
constexpr std::uint16_t kProtocolError = 1002;
constexpr std::uint16_t kBadPayload = 1007; // a text message that is not UTF-8
constexpr std::uint16_t kPolicy = 1008;
constexpr std::uint16_t kTooBig = 1009;
// The server cannot register desks for the moment. Not 1013 ("try again later"): Qt 6.4's QWebSocket,
// which the desktop client uses, takes codes from 1012 to 2999 for a protocol error.
constexpr std::uint16_t kUnavailable = 1011;
} // namespace close_code

// The largest header a frame can have: two bytes, a 64-bit length, a mask key.
constexpr std::size_t kMaxFrameHeaderBytes = 14;
// Control frames (close, ping, pong) carry at most this much.
constexpr std::size_t kMaxControlPayloadBytes = 125;

// Appends one unmasked, final frame, as a server sends it.
void appendFrame(std::string &out, Opcode opcode, std::string_view payload);
// Appends a close frame: no payload when `code` is 0, otherwise the code and `reason` (cut to what a
// control frame holds, at a character boundary).
void appendCloseFrame(std::string &out, std::uint16_t code, std::string_view reason = {});
// Whether a close code may travel in a close frame.
bool isValidCloseCode(std::uint16_t code);

} // namespace marlox::signaling
