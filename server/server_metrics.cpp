/*
 * Turns the server's counters and momentary gauges into the text a Prometheus scrape reads.
 * renderMetrics writes a head for each metric and then its samples, looping over the reason tables
 * for labelled counters and leaving the round-trip lines to the histogram. The histogram stores
 * each value once and adds the buckets up only when it is rendered, which keeps observe() cheap.
 */
#include "server_metrics.h"

#include <cstdio>

namespace marlox::signaling {

namespace {

// Positions must follow the order of DropReason, as the index is the enum value. The array is
// sized by Count, so a reason added without a name here would leave a null pointer at the end.
constexpr std::array<const char *, std::size_t(DropReason::Count)> kDropNames = {
    "handshake_timeout", "no_pong", "holder_silent",  "not_reading",    "send_timeout",
    "total_send_queue",  "too_big", "protocol_error", "handler_failed", "desk_taken"};
constexpr std::array<const char *, std::size_t(RefusalReason::Count)> kRefusalNames = {"invalid_id", "id_online",
                                                                                       "unavailable", "shutting_down"};

// Nine significant digits without trailing zeros: 0.00025 gives "0.00025" and 1.0 gives "1".
void appendNumber(std::string &out, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    out += text;
}

// `labels` is either empty or a complete "{name=\"value\"}" text; it is written as it stands,
// without escaping.
void appendLine(std::string &out, const char *name, const char *labels, double value)
{
    out += name;
    out += labels;
    out += ' ';
    appendNumber(out, value);
    out += '\n';
}

// Must come once per metric, ahead of its samples, which follow as one group.
void appendHead(std::string &out, const char *name, const char *type, const char *help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

} // namespace

// Relies on the bounds being in ascending order. 300 µs is 0.0003 s: above 0.0001 and 0.00025 but
// within 0.0005, so `_counts[2]` grows. A value above the last bound, 1 s, enters no bucket and
// shows only in the count and the sum.
void LatencyHistogram::observe(std::chrono::microseconds duration)
{
    const double seconds = double(duration.count()) / 1e6;
    ++_count;
    _sumSeconds += seconds;
    for (std::size_t i = 0; i < kBoundsSeconds.size(); ++i) {
        if (seconds <= kBoundsSeconds[i]) {
            ++_counts[i];
            return;
        }
    }
}

// Prometheus buckets are cumulative, so each line adds the counts of the smaller bounds. After one
// value of 300 µs and one of 2 s, the lines up to 0.00025 show 0, those from 0.0005 to 1 show 1,
// and "+Inf" shows 2, which must equal `_count`.
void LatencyHistogram::appendTo(std::string &out, const char *name) const
{
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBoundsSeconds.size(); ++i) {
        cumulative += _counts[i];
        out += name;
        out += "_bucket{le=\"";
        appendNumber(out, kBoundsSeconds[i]);
        out += "\"} ";
        appendNumber(out, double(cumulative));
        out += '\n';
    }
    out += name;
    out += "_bucket{le=\"+Inf\"} ";
    appendNumber(out, double(_count));
    out += '\n';
    out += name;
    out += "_sum ";
    appendNumber(out, _sumSeconds);
    out += '\n';
    out += name;
    out += "_count ";
    appendNumber(out, double(_count));
    out += '\n';
}

std::string renderMetrics(const ServerMetrics &metrics, const MetricsGauges &gauges)
{
    std::string out;
    // Room for a usual page, to save reallocations; the text may grow past it.
    out.reserve(4096);
    appendHead(out, "marlox_desks_online", "gauge", "Desks online, held by this node or in the whole cluster.");
    appendLine(out, "marlox_desks_online", "{scope=\"node\"}", double(gauges.desksHere));
    appendLine(out, "marlox_desks_online", "{scope=\"cluster\"}", double(gauges.desksInCluster));
    appendHead(out, "marlox_calls_in_progress", "gauge", "Calls in progress that a desk of this node takes part in.");
    appendLine(out, "marlox_calls_in_progress", "", double(gauges.callsInProgress));
    appendHead(out, "marlox_connections", "gauge", "Connections held, handshakes included.");
    appendLine(out, "marlox_connections", "", double(gauges.connections));
    appendHead(out, "marlox_serving", "gauge", "1 while the node accepts desks (what /healthz answers).");
    appendLine(out, "marlox_serving", "", gauges.serving ? 1 : 0);
    appendHead(out, "marlox_messages_routed_total", "counter", "Messages delivered to desks held by this node.");
    appendLine(out, "marlox_messages_routed_total", "", double(metrics.messagesRouted));
    appendHead(out, "marlox_registrations_refused_total", "counter", "Registrations refused, by reason.");
    // Reasons that never occurred are written too, with 0, so each series exists from the first
    // scrape.
    for (std::size_t i = 0; i < kRefusalNames.size(); ++i) {
        const std::string labels = std::string("{reason=\"") + kRefusalNames[i] + "\"}";
        appendLine(out, "marlox_registrations_refused_total", labels.c_str(), double(metrics.refused[i]));
    }
    appendHead(out, "marlox_connections_dropped_total", "counter",
               "Connections the server ended without the peer asking, by reason.");
    for (std::size_t i = 0; i < kDropNames.size(); ++i) {
        const std::string labels = std::string("{reason=\"") + kDropNames[i] + "\"}";
        appendLine(out, "marlox_connections_dropped_total", labels.c_str(), double(metrics.dropped[i]));
    }
    // A node on its own leaves these metrics out entirely, so that `redisUp` at its default does
    // not look like an outage.
    if (gauges.cluster) {
        appendHead(out, "marlox_redis_up", "gauge", "1 while both connections to Redis are open.");
        appendLine(out, "marlox_redis_up", "", gauges.redisUp ? 1 : 0);
        appendHead(out, "marlox_cluster_nodes", "gauge", "Nodes alive in the cluster, as last learnt from Redis.");
        appendLine(out, "marlox_cluster_nodes", "", double(gauges.nodes));
        appendHead(out, "marlox_redis_round_trip_seconds", "histogram",
                   "Time from a command queued for Redis to its reply.");
        metrics.redisRoundTrip.appendTo(out, "marlox_redis_round_trip_seconds");
    }
    return out;
}

} // namespace marlox::signaling
