#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marlox::signaling {

// Everything marlox-signal can be told on its command line; each bound has a default that suits a
// small deployment.
struct ServerOptions {
    std::string host = "0.0.0.0";
    std::uint16_t port = 4001;
    std::string certFile; // PEM certificate chain; with keyFile, the server speaks wss
    std::string keyFile;  // PEM private key
    std::size_t maxMessageBytes = 64 * 1024;
    unsigned maxMessagesPerSecond = 100;
    std::size_t maxBytesPerSecond = 64 * 1024;
    std::size_t maxConnections = 10000;
    // Per client address (an IPv6 address counts with its whole /64, which one host usually holds).
    std::size_t maxConnectionsPerAddress = 1000;
    std::size_t maxHandshakesPerAddress = 50;
    std::size_t maxLoadRefusals = 64;
    std::chrono::milliseconds handshakeTimeout{10000};
    std::chrono::milliseconds pingInterval{20000};
    std::chrono::milliseconds holderPingTimeout{2000};
    std::size_t maxCallsPerDesk = 16;
    std::size_t maxWaitingCallsPerDesk = 16;
    std::size_t maxSendQueueBytes = 1024 * 1024;
    std::size_t maxTotalSendQueueBytes = 64 * 1024 * 1024;
    std::chrono::milliseconds sendTimeout{20000};
    // Cluster mode: the Redis server that the nodes share (empty: one node on its own).
    std::string redisHost;
    std::uint16_t redisPort = 0;
    std::string redisPasswordFile; // a file holding the password for Redis's AUTH
    std::string clusterSecretFile; // a file holding the secret that the nodes seal their messages with
    std::string nodeId;            // empty: the host name and the process ID
    std::chrono::milliseconds claimExpiry{3000};
    // ICE servers handed to the desks for their live sessions (see IceServers).
    std::vector<std::string> stunServers;
    std::vector<std::string> turnServers;
    std::string turnSecretFile; // a file whose first line is the secret shared with the TURN servers
    std::string turnSecret;     // read from turnSecretFile at start-up, never from the command line
    std::chrono::seconds turnTtl{86400};
    bool quiet = false;

    bool tls() const { return !certFile.empty(); }
    bool cluster() const { return !redisHost.empty(); }
};

struct ParsedOptions {
    ServerOptions options;
    bool showHelp = false;
    std::string error; // empty when the command line was understood
};

ParsedOptions parseServerOptions(const std::vector<std::string> &arguments);
std::string serverUsage();

} // namespace marlox::signaling
