/*
 * Turns the command line into ServerOptions, or into an error text that names the offending
 * option. parseServerOptions builds a table from option names to small readers that check a value
 * and store it, walks the arguments once through that table, and at the end checks the options
 * that depend on each other. Parsing stops at the first error. Files named by options are not
 * opened here, only their names are stored. serverUsage describes the same options, so a new one
 * needs an entry in both places.
 */
#include "server_options.h"

#include "ice_servers.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <string_view>

namespace marlox::signaling {

namespace {

// Accepts only a text that is a number from its first character to its last: "", " 80", "+80" and
// "80x" all fail, and so does a value too large for the type, such as 70000 for a 16-bit port.
// Both limits are inclusive. `out` changes only on success, so a rejected value leaves the default
// in place.
template <typename Number> bool readNumber(std::string_view text, Number minimum, Number maximum, Number &out)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < minimum || value > maximum)
        return false;
    out = value;
    return true;
}

// "HOST:PORT", "[IPv6]:PORT".
bool readHostPort(std::string_view text, std::string &host, std::uint16_t &port)
{
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:6379" splits into "[::1]" and "6379". A text that starts with its only colon has no
    // host and is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string_view name = text.substr(0, colon);
    if (name.front() == '[') {
        // Fewer than three characters means that nothing stands between the brackets. A missing
        // port is caught here too: "[::1]" splits at its last colon into "[:" and "1]".
        if (name.size() < 3 || name.back() != ']')
            return false;
        name = name.substr(1, name.size() - 2);
    }
    if (!readNumber<std::uint16_t>(text.substr(colon + 1), 1, 65535, port))
        return false;
    // Stored without the brackets, and only once the port has been accepted, so a failure changes
    // neither output.
    host = name;
    return true;
}

// Compares ASCII ranges directly instead of using isalnum, whose answer depends on the locale.
bool isNodeIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

} // namespace

// Builds the help text. Defaults are taken from a default-constructed ServerOptions, so the
// numbers shown follow the header when a default changes; the limits and rules in the prose are
// plain text and must be kept in step with the parser by hand.
std::string serverUsage()
{
    const ServerOptions d;
    const auto n = [](auto value) { return std::to_string(value); };
    const auto ms = [](std::chrono::milliseconds value) { return std::to_string(value.count()); };
    return "Usage: marlox-signal [options]\n"
           "The Marlox signaling server: desks register at ws[s]://HOST:PORT/desktop?deskId=...\n\n"
           "  --host ADDRESS                     address to listen on (default " +
           d.host +
           ")\n"
           "  --port PORT                        port to listen on, 0 for any free port (default " +
           n(d.port) +
           ")\n"
           "  --cert FILE                        PEM certificate chain; with --key, serve wss\n"
           "  --key FILE                         PEM private key for --cert\n"
           "  --max-message-bytes N              largest message accepted; larger closes with 1009 (default " +
           n(d.maxMessageBytes) +
           ")\n"
           "  --max-messages-per-second N        messages per second per connection; the rest is dropped (default " +
           n(d.maxMessagesPerSecond) +
           ")\n"
           "  --max-bytes-per-second N           bytes per second per connection; beyond, reading waits (default " +
           n(d.maxBytesPerSecond) +
           ")\n"
           "  --max-connections N                connections held at once (default " +
           n(d.maxConnections) +
           ")\n"
           "  --max-connections-per-address N    connections from one address (IPv6: one /64) (default " +
           n(d.maxConnectionsPerAddress) +
           ")\n"
           "  --max-handshakes-per-address N     handshakes in progress from one address (default " +
           n(d.maxHandshakesPerAddress) +
           ")\n"
           "  --max-load-refusals N              refused connections being answered 503 at once; beyond, closed "
           "(default " +
           n(d.maxLoadRefusals) +
           ")\n"
           "  --handshake-timeout-ms MS          time for TLS and WebSocket handshakes and close (default " +
           ms(d.handshakeTimeout) +
           ")\n"
           "  --ping-interval-ms MS              a peer silent this long is pinged at half, dropped at the end "
           "(default " +
           ms(d.pingInterval) +
           ")\n"
           "  --holder-ping-timeout-ms MS        a desk whose ID registers again must answer a ping within this "
           "(default " +
           ms(d.holderPingTimeout) +
           ")\n"
           "  --max-calls-per-desk N             calls in progress one desk may have placed (default " +
           n(d.maxCallsPerDesk) +
           ")\n"
           "  --max-waiting-calls-per-desk N     calls one desk may have waiting for its answer (default " +
           n(d.maxWaitingCallsPerDesk) +
           ")\n"
           "  --max-send-queue-bytes N           unsent bytes held for one peer before it is dropped (default " +
           n(d.maxSendQueueBytes) +
           ")\n"
           "  --max-total-send-queue-bytes N     unsent bytes held for all peers; beyond, the largest queue's "
           "peer is dropped (default " +
           n(d.maxTotalSendQueueBytes) +
           ")\n"
           "  --send-timeout-ms MS               a peer whose unsent messages make no progress this long is "
           "dropped (default " +
           ms(d.sendTimeout) +
           ")\n"
           "  --redis HOST:PORT                  cluster mode: share one desk namespace with the other nodes that\n"
           "                                     use this Redis server (default: none, one node on its own)\n"
           "  --redis-password-file FILE         a file holding the password for Redis (AUTH)\n"
           "  --cluster-secret-file FILE         a file holding the secret shared by the cluster's nodes (at least\n"
           "                                     32 characters, e.g. from 'openssl rand -hex 32'); needed with "
           "--redis\n"
           "  --node-id ID                       this node's name in the cluster, letters, digits, '.', '_', '-'\n"
           "                                     (default: the host name and the process ID)\n"
           "  --claim-expiry-ms MS               a node that stops renewing its lease (killed, cut off from Redis)\n"
           "                                     loses its desk IDs after this; renewed every third of it "
           "(default " +
           ms(d.claimExpiry) +
           ")\n"
           "  --stun URI                         a STUN server for the desks' live sessions (stun:HOST[:PORT]);\n"
           "                                     repeatable (default: none)\n"
           "  --turn URI                         a TURN server (turn:HOST[:PORT][?transport=udp|tcp], or turns:);\n"
           "                                     repeatable; needs --turn-secret-file (default: none)\n"
           "  --turn-secret-file FILE            a file holding the secret shared with the TURN servers\n"
           "                                     (coturn's static-auth-secret) on its first line\n"
           "  --turn-ttl SECONDS                 how long a desk's TURN credentials last (default " +
           std::to_string(d.turnTtl.count()) +
           ")\n"
           "  --quiet                            log only start-up, shut-down and failures\n"
           "  --help                             show this text\n";
}

// Parses the arguments, which must not include the program name, since anything that is no known
// option is an error. After a failure the options may be partly filled, even with the rejected
// value itself, so the caller must look at `error` before using them.
ParsedOptions parseServerOptions(const std::vector<std::string> &arguments)
{
    ParsedOptions parsed;
    ServerOptions &o = parsed.options;
    constexpr auto sizeMax = std::numeric_limits<std::size_t>::max();
    // One day, 86,400,000 ms, is the upper limit for all options given in milliseconds.
    constexpr long long msMax = 24LL * 3600 * 1000;

    // Options that take a value: each reads it and says whether it was acceptable.
    using Reader = std::function<bool(std::string_view)>;
    // Makes a reader for one duration option. The reader keeps a reference to the field inside
    // `parsed`, which is sound because the table does not outlive this function. The number is
    // read into a local first, as the field is a duration and not an integer.
    auto milliseconds = [](std::chrono::milliseconds &target, long long minimum) {
        return [&target, minimum](std::string_view v) {
            long long ms = 0;
            if (!readNumber<long long>(v, minimum, msMax, ms))
                return false;
            target = std::chrono::milliseconds(ms);
            return true;
        };
    };
    // The same for sizes and counts, with no upper limit but that of the type. The minimum says
    // whether 0 is allowed: it is for --max-load-refusals, not for --max-connections.
    auto count = [](std::size_t &target, std::size_t minimum) {
        return [&target, minimum](std::string_view v) { return readNumber<std::size_t>(v, minimum, sizeMax, target); };
    };
    // Each reader returns false for a bad value, and the loop below writes the message. A repeated
    // option overwrites the earlier value, except --stun and --turn, which append.
    const std::vector<std::pair<std::string_view, Reader>> valued = {
        {"--host",
         [&](std::string_view v) {
             // Text options are stored before they are judged; the error returned for an empty
             // value keeps it from being used.
             o.host = v;
             return !v.empty();
         }},
        {"--port", [&](std::string_view v) { return readNumber<std::uint16_t>(v, 0, 65535, o.port); }},
        {"--cert",
         [&](std::string_view v) {
             o.certFile = v;
             return !v.empty();
         }},
        {"--key",
         [&](std::string_view v) {
             o.keyFile = v;
             return !v.empty();
         }},
        {"--max-message-bytes",
         [&](std::string_view v) { return readNumber<std::size_t>(v, 64, 64 * 1024 * 1024, o.maxMessageBytes); }},
        {"--max-messages-per-second",
         [&](std::string_view v) { return readNumber<unsigned>(v, 1, 100000000, o.maxMessagesPerSecond); }},
        {"--max-bytes-per-second", count(o.maxBytesPerSecond, 1024)},
        {"--max-connections", count(o.maxConnections, 1)},
        {"--max-connections-per-address", count(o.maxConnectionsPerAddress, 1)},
        {"--max-handshakes-per-address", count(o.maxHandshakesPerAddress, 1)},
        {"--max-load-refusals", count(o.maxLoadRefusals, 0)},
        {"--handshake-timeout-ms", milliseconds(o.handshakeTimeout, 10)},
        {"--ping-interval-ms", milliseconds(o.pingInterval, 10)},
        {"--holder-ping-timeout-ms", milliseconds(o.holderPingTimeout, 10)},
        {"--max-calls-per-desk", count(o.maxCallsPerDesk, 1)},
        {"--max-waiting-calls-per-desk", count(o.maxWaitingCallsPerDesk, 1)},
        {"--max-send-queue-bytes", count(o.maxSendQueueBytes, 1024)},
        {"--max-total-send-queue-bytes", count(o.maxTotalSendQueueBytes, 1024)},
        {"--send-timeout-ms", milliseconds(o.sendTimeout, 10)},
        {"--redis", [&](std::string_view v) { return readHostPort(v, o.redisHost, o.redisPort); }},
        {"--redis-password-file",
         [&](std::string_view v) {
             o.redisPasswordFile = v;
             return !v.empty();
         }},
        {"--cluster-secret-file",
         [&](std::string_view v) {
             o.clusterSecretFile = v;
             return !v.empty();
         }},
        {"--node-id",
         [&](std::string_view v) {
             o.nodeId = v;
             // 1 to 64 characters. The emptiness check is needed because all_of is true for an
             // empty text.
             return !v.empty() && v.size() <= 64 && std::all_of(v.begin(), v.end(), isNodeIdCharacter);
         }},
        {"--claim-expiry-ms", milliseconds(o.claimExpiry, 300)},
        {"--stun",
         [&](std::string_view v) {
             o.stunServers.emplace_back(v);
             return isIceUri(v, false);
         }},
        {"--turn",
         [&](std::string_view v) {
             o.turnServers.emplace_back(v);
             return isIceUri(v, true);
         }},
        {"--turn-secret-file",
         [&](std::string_view v) {
             o.turnSecretFile = v;
             return !v.empty();
         }},
        {"--turn-ttl",
         [&](std::string_view v) {
             // From one minute to 366 days, which is 31,622,400 seconds.
             long long seconds = 0;
             if (!readNumber<long long>(v, 60, 366LL * 24 * 3600, seconds))
                 return false;
             o.turnTtl = std::chrono::seconds(seconds);
             return true;
         }},
    };

    // Handles one option per pass; a value given as a separate argument is consumed in the same
    // pass by advancing `i`.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // Help ends parsing at once: later arguments are not looked at and the checks between
        // options are skipped. An error in an earlier argument still comes first.
        if (argument == "--help" || argument == "-h") {
            parsed.showHelp = true;
            return parsed;
        }
        // Takes no value. "--quiet=1" does not match here, is not in the table either, and ends as
        // an unknown option.
        if (argument == "--quiet") {
            o.quiet = true;
            continue;
        }
        std::string_view name = argument;
        // An optional keeps "--host=" (an empty value, refused by its reader) apart from "--host"
        // (the value is the next argument).
        std::optional<std::string_view> value;
        // Splits at the first '=' only, so the value may contain others:
        // "--turn=turn:HOST?transport=udp" gives the value "turn:HOST?transport=udp".
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const Reader *reader = nullptr;
        for (const auto &[optionName, optionReader] : valued) {
            if (optionName == name)
                reader = &optionReader;
        }
        if (!reader) {
            parsed.error = "unknown option " + std::string(argument);
            return parsed;
        }
        // The next argument is taken as the value whatever it looks like: "--port --quiet" fails
        // with "bad value for --port: --quiet" rather than turning on quiet mode.
        if (!value) {
            if (i + 1 >= arguments.size()) {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
            value = arguments[++i];
        }
        if (!(*reader)(*value)) {
            // The value is repeated in the message; for passwords and secrets that is only a file
            // name, as the options never take the secret itself.
            parsed.error = "bad value for " + std::string(name) + ": " + std::string(*value);
            return parsed;
        }
    }
    // These checks wait until all arguments are read, so the order of options does not matter.
    // Comparing the two empty() results with != is true when exactly one of the pair was given.
    // Only the first broken rule is reported.
    if (o.certFile.empty() != o.keyFile.empty())
        parsed.error = "--cert and --key go together";
    else if (!o.cluster() && (!o.nodeId.empty() || !o.redisPasswordFile.empty() || !o.clusterSecretFile.empty()))
        parsed.error = "--node-id, --redis-password-file and --cluster-secret-file need --redis";
    else if (o.cluster() && o.clusterSecretFile.empty())
        // Whoever can publish on Redis could otherwise speak for every desk of the cluster.
        parsed.error = "--redis needs --cluster-secret-file: the nodes accept only messages sealed with that secret";
    else if (o.turnServers.empty() != o.turnSecretFile.empty())
        parsed.error = "--turn and --turn-secret-file go together";
    return parsed;
}

} // namespace marlox::signaling
