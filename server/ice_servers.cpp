/*
 * Builds the JSON list of ICE servers for a desk, with TURN credentials that expire, and checks
 * the form of STUN and TURN URIs. jsonFor makes the user name from an expiry time and the desk ID,
 * and turnPassword signs it with the shared secret, so a TURN server holding the same secret can
 * check it without a stored account.
 */
#include "ice_servers.h"

#include "json_text.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>

namespace marlox::signaling {

IceServers::IceServers(std::vector<std::string> stun, std::vector<std::string> turn, std::string secret,
                       std::chrono::seconds ttl)
    : _stun(std::move(stun))
    , _turn(std::move(turn))
    , _secret(std::move(secret))
    , _ttl(ttl)
{}

std::string turnPassword(std::string_view secret, std::string_view user)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), int(secret.size()), reinterpret_cast<const unsigned char *>(user.data()),
         user.size(), digest, &length);
    // Base64 makes 4 characters of each 3 bytes begun: a 20-byte SHA-1 digest gives 4 * (22 / 3) =
    // 28. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string encoded(4 * ((length + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()), digest, int(length));
    encoded.resize(std::size_t(std::max(written, 0)));
    return encoded;
}

std::string IceServers::jsonFor(std::string_view deskId, std::chrono::system_clock::time_point now) const
{
    // The result is then an empty string, not an empty JSON array.
    if (empty())
        return {};
    const auto urls = [](const std::vector<std::string> &list) {
        std::string out = "[";
        for (const std::string &uri : list) {
            if (out.size() > 1)
                out.push_back(',');
            appendJsonString(out, uri);
        }
        out.push_back(']');
        return out;
    };
    std::string out = "[";
    if (!_stun.empty())
        out += "{\"urls\":" + urls(_stun) + "}";
    if (!_turn.empty()) {
        // With the clock at 1000 s, a ttl of 600 s and desk "a", the user name is "1600:a".
        const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()) + _ttl;
        const std::string user = std::to_string(expiry.count()) + ":" + std::string(deskId);
        if (out.size() > 1)
            out.push_back(',');
        out += "{\"urls\":" + urls(_turn) + ",\"username\":";
        appendJsonString(out, user);
        out += ",\"credential\":";
        // The password is computed over the unescaped user name, which is what a reader gets back
        // from parsing the JSON.
        appendJsonString(out, turnPassword(_secret, user));
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

bool isIceUri(std::string_view uri, bool turn)
{
    static constexpr std::string_view stunSchemes[] = {"stun:", "stuns:"};
    static constexpr std::string_view turnSchemes[] = {"turn:", "turns:"};
    std::string_view rest;
    for (std::string_view scheme : turn ? turnSchemes : stunSchemes) {
        if (uri.starts_with(scheme)) {
            rest = uri.substr(scheme.size());
            break;
        }
    }
    if (rest.empty())
        return false;
    if (const auto query = rest.find('?'); query != std::string_view::npos) {
        // The view keeps its '?', and a query is accepted for TURN only.
        const std::string_view transport = rest.substr(query);
        if (!turn || (transport != "?transport=udp" && transport != "?transport=tcp"))
            return false;
        rest = rest.substr(0, query);
    }
    std::string_view host = rest;
    std::string_view port;
    if (rest.front() == '[') {
        const auto close = rest.find(']');
        // In "[::1]:3478" the bracket closes at 4, leaving "::1" and, after the colon, "3478". A
        // position below 3 means fewer than two characters inside, too short even for "::".
        if (close == std::string_view::npos || close < 3)
            return false;
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':')
                return false;
            port = rest.substr(close + 2);
        }
        if (!std::all_of(host.begin(), host.end(),
                         [](char c) { return std::isxdigit((unsigned char)c) || c == ':' || c == '.'; }))
            return false;
    } else {
        // The last colon starts the port. An IPv6 address without brackets is refused, as its
        // earlier colons stay in the host, where they are not allowed.
        if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty())
                return false;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(),
                                         [](char c) { return std::isalnum((unsigned char)c) || c == '.' || c == '-'; }))
            return false;
    }
    if (!port.empty()) {
        // With at most five digits std::stoi sees 99999 at the most and cannot overflow.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const int number = std::stoi(std::string(port));
        if (number < 1 || number > 65535)
            return false;
    }
    return true;
}

} // namespace marlox::signaling
