#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace marlox::signaling {

// Why the server ended a connection without the peer asking for it.
enum class DropReason : std::uint8_t {
    HandshakeTimeout,
    NoPong,         // silent for the whole ping interval
    HolderSilent,   // its desk ID was claimed and it did not answer the ping
    NotReading,     // its send queue passed the bound
    SendTimeout,    // its send queue made no progress
    TotalSendQueue, // the largest queue while all queues together passed the bound
    TooBig,         // a message larger than the bound
    ProtocolError,  // a frame that breaks the WebSocket protocol
    HandlerFailed,  // its message could not be handled
    DeskTaken,      // another node holds its desk ID now (after this node lost its store)
    Count
};

// Registrations refused, by why.
enum class RefusalReason : std::uint8_t { InvalidId, IdOnline, Unavailable, ShuttingDown, Count };

// Round trips in a Prometheus histogram: counts per upper bound, their sum and number.
class LatencyHistogram {
public:
    static constexpr std::array<double, 12> kBoundsSeconds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                              0.01,   0.025,   0.05,   0.1,   0.25,   1.0};
    void observe(std::chrono::microseconds duration);
    // The histogram's lines for the metric `name`.
    void appendTo(std::string &out, const char *name) const;

private:
    std::array<std::uint64_t, kBoundsSeconds.size()> _counts{}; // each value counted in its first bound only
    std::uint64_t _count = 0;
    double _sumSeconds = 0;
};

// What the operators' /metrics page shows. Counts only: never a desk ID or a name.
struct ServerMetrics {
    std::uint64_t messagesRouted = 0; // messages delivered to desks held here
    std::array<std::uint64_t, std::size_t(RefusalReason::Count)> refused{};
    std::array<std::uint64_t, std::size_t(DropReason::Count)> dropped{};
    LatencyHistogram redisRoundTrip;

    void countDrop(DropReason reason) { ++dropped[std::size_t(reason)]; }
    void countRefusal(RefusalReason reason) { ++refused[std::size_t(reason)]; }
};

// The figures of the moment that go with the counters.
struct MetricsGauges {
    std::size_t desksHere = 0;
    std::size_t desksInCluster = 0;
    std::size_t callsInProgress = 0;
    std::size_t connections = 0;
    bool serving = true;
    bool cluster = false; // the lines below only in cluster mode
    bool redisUp = false;
    std::size_t nodes = 0; // nodes alive in the cluster, this one included
};

// The Prometheus text exposition format (version 0.0.4).
std::string renderMetrics(const ServerMetrics &metrics, const MetricsGauges &gauges);

} // namespace marlox::signaling
