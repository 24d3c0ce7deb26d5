#pragma once

#include "desk_registry.h"
#include "redis_connection.h"
#include "signal_router.h"
#include "string_hash.h"

#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace marlox::signaling {

struct ClusterOptions {
    std::vector<boost::asio::ip::tcp::endpoint> redis; // the addresses of one Redis server
    std::string password;                              // empty: no AUTH
    // The nodes of one cluster share it: they accept only what is sealed with it (see NodeSeal).
    std::string secret;
    // Larger messages from other nodes are dropped unread.
    std::size_t maxPayloadBytes = 128 * 1024;
    std::string nodeId;
    // A node that stops renewing its lease (killed, cut off from Redis) loses its desk IDs after this.
    std::chrono::milliseconds claimExpiry{3000};
};

// This node's part of a cluster of marlox-signal nodes that share one desk namespace through Redis. It is
// the router's desk registry (desks held here are kept here too; their IDs are claimed in Redis, so that
// no two nodes hold one ID) and its link to the other nodes (Redis pub/sub, one channel per desk, which
// the desk's node subscribes to while it holds the desk).
//
// In Redis (every key under "marlox:"):
//   node:<node>   the node's lease, renewed every third of the claim expiry; gone, the node is taken for dead
//   nodes         the nodes seen, pruned of those whose lease is gone
//   desks:<node>  the desk IDs the node claimed
//   desk:<desk>   the node that holds the desk ID; a claim whose node's lease is gone is free
//   to:<desk>     (channel) messages for the desk, to whichever node holds it
// <node> is the node ID and a random part made at start-up, so that a node restarted under the same ID is
// not taken for the one before it.
class ClusterNode final : public DeskRegistry, public NodeLink {
public:
    struct Events {
        // Sealed by a node of this cluster for a desk held here.
        std::function<void(const NodeMessage &message)> nodeMessage;
        std::function<void(std::string_view node)> nodeGone;
        std::function<void()> linkLost;
        std::function<void()> linkBack;
        // After a loss of Redis, another node claimed the ID of a desk held here: that desk must go.
        std::function<void(ConnectionId connection)> deskTaken;
    };

    ClusterNode(Executor executor, ClusterOptions options, Events events);

    void start();
    // Frees every claim of this node and its lease, so that the other nodes take it for gone at once (the
    // server stops); `done` runs once that is done, or at once without Redis.
    void leave(std::function<void()> done);
    void stop();
    // Whether new desks can register: Redis is reached and this node's claims are in place.
    bool accepting() const { return _phase == Phase::Serving && _leaseHeld(); }
    bool redisUp() const { return _commands.isConnected() && _subscriptions.isConnected(); }
    std::size_t liveNodes() const { return _live.size(); }
    const std::string &nodeName() const { return _self; }
    void setRoundTripObserver(std::function<void(std::chrono::microseconds)> observer);

    // DeskRegistry
    void add(std::string_view deskId, OnlineDesk desk, AddDone done) override;
    bool remove(std::string_view deskId, ConnectionId connection) override;
    const OnlineDesk *find(std::string_view deskId) const override { return _local.find(deskId); }
    std::size_t onlineCount() const override { return std::max(_clusterOnline, _local.localCount()); }
    std::size_t localCount() const override { return _local.localCount(); }

    // NodeLink
    std::string_view self() const override { return _self; }
    bool reachable() const override { return (_phase == Phase::Serving || _phase == Phase::Settling) && _leaseHeld(); }
    void sendToDesk(std::string_view deskId, std::string message, std::function<void(bool)> delivered) override;

private:
    enum class Phase : std::uint8_t {
        Down,     // not connected (or one of the two connections is not)
        Syncing,  // connected: the lease, the claims and the subscriptions of the desks held here are renewed
        Settling, // Redis had lost this node's lease: other nodes get time to renew their claims first
        Serving,
        Stopped,
    };
    struct Claim;
    // Time as Redis counts it for the lease: it goes on while this process is stopped or the machine sleeps.
    using LeaseTime = std::chrono::nanoseconds;

    static LeaseTime _leaseClock();
    // Whether the lease is certainly still there: it was renewed less than an expiry before now, counted from
    // before the renewal was sent.
    bool _leaseHeld() const { return _leaseClock() < _leaseUntil; }
    // Unless the lease is held, Redis may have given this node's desk IDs to other nodes (it was stopped, or
    // the machine slept, past the expiry): it acts for none of them until it has synced again, which starts
    // here. Returns whether that is so.
    bool _leaseLapsed();

    void _connectionUp();
    void _connectionLost(std::string_view why);
    void _sync();
    void _syncStepDone();
    void _finishClaim(const std::shared_ptr<Claim> &claim);
    void _scheduleHeartbeat();
    void _heartbeat();
    // Reads a heartbeat's reply; false when it is not one.
    bool _readHeartbeat(const redisReply *reply, bool &leaseWasThere);
    std::string _channel(std::string_view deskId) const;
    void _onPublished(std::string_view channel, std::string_view payload);
    // Whether this is the first time `node` is heard with this sequence number or a higher one.
    bool _heardFirst(std::string_view node, std::uint64_t sequence);
    // A message on a desk's channel that no node of this cluster sent (or one heard before) was dropped.
    void _refused(std::string_view why);
    void _publish(std::string_view deskId, std::string_view message, RedisConnection::ReplyHandler handler);

    using Timer = boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                                    boost::asio::wait_traits<std::chrono::steady_clock>, Executor>;

    Executor _executor;
    ClusterOptions _options;
    Events _events;
    std::string _self;
    RedisConnection _commands;
    RedisConnection _subscriptions;
    Timer _heartbeatTimer;
    Timer _settleTimer;
    NodeSeal _seal;
    std::uint64_t _sequence = 0; // of the last message this node sealed
    // The highest sequence number heard from each node.
    std::unordered_map<std::string, std::uint64_t, StringHash, std::equal_to<>> _heard;
    static constexpr std::size_t kRememberedNodes = 1024;
    std::size_t _refusedSinceLog = 0;
    SteadyTime _refusedLoggedAt{};
    static constexpr std::chrono::seconds kRefusalLogInterval{10};
    MemoryDeskRegistry _local;
    std::unordered_set<std::string, StringHash, std::equal_to<>> _claiming; // IDs whose claim is on its way
    std::unordered_set<std::string, StringHash, std::equal_to<>> _live;     // nodes alive at the last heartbeat
    std::size_t _clusterOnline = 0;
    Phase _phase = Phase::Down;
    int _syncSteps = 0;
    bool _syncLeaseWasThere = true;
    LeaseTime _leaseUntil{};
    bool _synced = false; // a sync has completed since the process started
};

} // namespace marlox::signaling
