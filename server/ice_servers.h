#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::signaling {

// The ICE servers the server hands each desk for its live sessions: STUN servers as they are, and TURN
// servers with time-limited credentials in the REST form that coturn's use-auth-secret checks (user
// "{expiry}:{deskId}", password the base64 HMAC-SHA1 of the user under the shared secret). Media never
// passes through this server; it only tells the desks where the relays are.
class IceServers {
public:
    IceServers() = default;
    IceServers(std::vector<std::string> stun, std::vector<std::string> turn, std::string secret,
               std::chrono::seconds ttl);

    bool empty() const { return _stun.empty() && _turn.empty(); }
    // The value of the "iceServers" member for `deskId` at `now` (a JSON array, RTCIceServer-shaped), or an
    // empty string when no ICE server is configured: then the member is left out.
    std::string jsonFor(std::string_view deskId, std::chrono::system_clock::time_point now) const;

private:
    std::vector<std::string> _stun;
    std::vector<std::string> _turn;
    std::string _secret;
    std::chrono::seconds _ttl{0};
};

// The password coturn expects for `user` under `secret`: base64 of HMAC-SHA1.
std::string turnPassword(std::string_view secret, std::string_view user);

// Whether `uri` is a STUN (stun:, stuns:) or TURN (turn:, turns:) URI of the form RFC 7064/7065 give:
// scheme, host (or [IPv6]), an optional port, and for TURN an optional ?transport=udp|tcp.
bool isIceUri(std::string_view uri, bool turn);

} // namespace marlox::signaling
