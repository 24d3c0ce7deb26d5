#include "cluster_node.h"

#include "server_log.h"

#include <hiredis/hiredis.h>
#include <openssl/evp.h>

#include <boost/asio/post.hpp>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace marlox::signaling {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

namespace {

// Scripts run whole inside Redis, so that no other node's command comes between a check and its change.
// They name keys beyond KEYS: they are for one Redis server, not a Redis Cluster.

// ARGV: node, expiry in ms. Renews the node's lease; prunes the nodes whose lease is gone, with their
// claims. Returns {lease was there (0/1), desks online, {live nodes}}.
constexpr std::string_view kHeartbeatScript = R"lua(
local node, expiry = ARGV[1], ARGV[2]
local had = redis.call('EXISTS', 'marlox:node:' .. node)
redis.call('SET', 'marlox:node:' .. node, '1', 'PX', expiry)
redis.call('SADD', 'marlox:nodes', node)
local live, total = {}, 0
for _, other in ipairs(redis.call('SMEMBERS', 'marlox:nodes')) do
  if redis.call('EXISTS', 'marlox:node:' .. other) == 1 then
    live[#live + 1] = other
    total = total + redis.call('SCARD', 'marlox:desks:' .. other)
  else
    for _, desk in ipairs(redis.call('SMEMBERS', 'marlox:desks:' .. other)) do
      if redis.call('GET', 'marlox:desk:' .. desk) == other then redis.call('DEL', 'marlox:desk:' .. desk) end
    end
    redis.call('DEL', 'marlox:desks:' .. other)
    redis.call('SREM', 'marlox:nodes', other)
  end
end
return {had, total, live}
)lua";

// ARGV: node, desk. Claims the desk ID unless a live node holds it. Returns {1, desks online} when
// claimed, {0} when held, {-1} when this node's own lease is gone (it cannot hold anything now).
constexpr std::string_view kClaimScript = R"lua(
local node, desk = ARGV[1], ARGV[2]
if redis.call('EXISTS', 'marlox:node:' .. node) == 0 then return {-1} end
local key = 'marlox:desk:' .. desk
local holder = redis.call('GET', key)
if holder and holder ~= node then
  if redis.call('EXISTS', 'marlox:node:' .. holder) == 1 then return {0} end
  redis.call('SREM', 'marlox:desks:' .. holder, desk)
end
redis.call('SET', key, node)
redis.call('SADD', 'marlox:desks:' .. node, desk)
local total = 0
for _, other in ipairs(redis.call('SMEMBERS', 'marlox:nodes')) do
  if redis.call('EXISTS', 'marlox:node:' .. other) == 1 then
    total = total + redis.call('SCARD', 'marlox:desks:' .. other)
  end
end
return {1, total}
)lua";

// ARGV: node, desk. Frees the desk ID if this node holds it.
constexpr std::string_view kReleaseScript = R"lua(
local key = 'marlox:desk:' .. ARGV[2]
if redis.call('GET', key) == ARGV[1] then redis.call('DEL', key) end
redis.call('SREM', 'marlox:desks:' .. ARGV[1], ARGV[2])
return 1
)lua";

// ARGV: node, then every desk held by the node. After a loss of Redis: claims them again, frees the
// node's claims on desks it no longer holds, and returns the desks that another live node holds now.
constexpr std::string_view kSyncScript = R"lua(
local node = ARGV[1]
local here = {}
for i = 2, #ARGV do here[ARGV[i]] = true end
for _, desk in ipairs(redis.call('SMEMBERS', 'marlox:desks:' .. node)) do
  if not here[desk] then
    if redis.call('GET', 'marlox:desk:' .. desk) == node then redis.call('DEL', 'marlox:desk:' .. desk) end
    redis.call('SREM', 'marlox:desks:' .. node, desk)
  end
end
local taken = {}
for i = 2, #ARGV do
  local desk = ARGV[i]
  local key = 'marlox:desk:' .. desk
  local holder = redis.call('GET', key)
  if holder and holder ~= node and redis.call('EXISTS', 'marlox:node:' .. holder) == 1 then
    taken[#taken + 1] = desk
  else
    if holder and holder ~= node then redis.call('SREM', 'marlox:desks:' .. holder, desk) end
    redis.call('SET', key, node)
    redis.call('SADD', 'marlox:desks:' .. node, desk)
  end
end
return taken
)lua";

// ARGV: node. The node stops: its claims, lease and membership go.
constexpr std::string_view kLeaveScript = R"lua(
local node = ARGV[1]
for _, desk in ipairs(redis.call('SMEMBERS', 'marlox:desks:' .. node)) do
  if redis.call('GET', 'marlox:desk:' .. desk) == node then redis.call('DEL', 'marlox:desk:' .. desk) end
end
redis.call('DEL', 'marlox:desks:' .. node, 'marlox:node:' .. node)
redis.call('SREM', 'marlox:nodes', node)
return 1
)lua";

constexpr std::array<std::string_view, 5> kScripts = {kHeartbeatScript, kClaimScript, kReleaseScript, kSyncScript,
                                                      kLeaveScript};
enum ScriptIndex { kHeartbeat, kClaim, kRelease, kSync, kLeave };

// Scripts are run by their SHA-1 (EVALSHA), loaded on every new connection.
std::string sha1Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

const std::array<std::string, kScripts.size()> &scriptShas()
{
    static const std::array<std::string, kScripts.size()> shas = [] {
        std::array<std::string, kScripts.size()> made;
        for (std::size_t i = 0; i < kScripts.size(); ++i)
            made[i] = sha1Hex(kScripts[i]);
        return made;
    }();
    return shas;
}

// A node's name in Redis: its ID and a random part made for this process.
std::string uniqueNodeName(const std::string &nodeId)
{
    std::array<unsigned char, 6> random{};
    std::FILE *source = std::fopen("/dev/urandom", "rb");
    if (source) {
        if (std::fread(random.data(), 1, random.size(), source) != random.size())
            random.fill(0);
        std::fclose(source);
    }
    std::string name = nodeId + ".";
    for (const unsigned char byte : random) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        name += pair;
    }
    // Two processes that found no randomness still differ.
    return name + std::to_string(::getpid());
}

long long integerAt(const redisReply *reply, std::size_t index, long long fallback = -2)
{
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements <= index)
        return fallback;
    const redisReply *element = reply->element[index];
    return element->type == REDIS_REPLY_INTEGER ? element->integer : fallback;
}

constexpr std::size_t kSubscribeBatch = 1000;

} // namespace

struct ClusterNode::Claim {
    std::string deskId;
    OnlineDesk desk;
    AddDone done;
    long long outcome = -2; // the claim script's: 1 claimed, 0 held elsewhere, -1 not possible now
    std::size_t totalOnline = 0;
    bool claimAnswered = false;
    bool subscribeAnswered = false;
    bool subscribed = false;
};

ClusterNode::ClusterNode(Executor executor, ClusterOptions options, Events events)
    : _executor(executor)
    , _options(std::move(options))
    , _events(std::move(events))
    , _self(uniqueNodeName(_options.nodeId))
    , _commands(executor, RedisConnection::Kind::Commands, _options.redis, _options.password,
                "marlox-" + _self + "-commands",
                RedisConnection::Events{[this] { _connectionUp(); },
                                        [this](std::string_view why) { _connectionLost(why); }, nullptr})
    , _subscriptions(executor, RedisConnection::Kind::Subscriptions, _options.redis, _options.password,
                     "marlox-" + _self + "-subscriptions",
                     RedisConnection::Events{[this] { _connectionUp(); },
                                             [this](std::string_view why) { _connectionLost(why); },
                                             [this](std::string_view channel, std::string_view payload) {
                                                 _onPublished(channel, payload);
                                             }})
    , _heartbeatTimer(executor)
    , _settleTimer(executor)
    , _seal(_options.secret)
{}

void ClusterNode::setRoundTripObserver(std::function<void(std::chrono::microseconds)> observer)
{
    _commands.setRoundTripObserver(std::move(observer));
}

void ClusterNode::start()
{
    logAlways("cluster node " + _self + ": connecting to Redis");
    _commands.start();
    _subscriptions.start();
    _scheduleHeartbeat();
}

void ClusterNode::leave(std::function<void()> done)
{
    if (!reachable()) {
        asio::post(_executor, std::move(done));
        return;
    }
    _commands.command({"EVALSHA", scriptShas()[kLeave], "0", _self},
                      [done = std::move(done)](const redisReply *) { done(); });
}

void ClusterNode::stop()
{
    if (_phase == Phase::Stopped)
        return;
    _phase = Phase::Stopped;
    _heartbeatTimer.cancel();
    _settleTimer.cancel();
    _commands.stop();
    _subscriptions.stop();
}

std::string ClusterNode::_channel(std::string_view deskId) const
{
    std::string channel;
    channel.reserve(10 + deskId.size());
    channel += "marlox:to:";
    channel += deskId;
    return channel;
}

// ---- Connection and renewal

ClusterNode::LeaseTime ClusterNode::_leaseClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool ClusterNode::_leaseLapsed()
{
    if ((_phase != Phase::Serving && _phase != Phase::Settling) || _leaseHeld())
        return false;
    // Never from within the caller's own handling: the router may be in the middle of a change.
    asio::post(_executor, [this] {
        if ((_phase == Phase::Serving || _phase == Phase::Settling) && !_leaseHeld())
            _commands.fail("this node's lease may have run out while it could not renew it");
    });
    return true;
}

void ClusterNode::_connectionUp()
{
    if (_phase == Phase::Down && _commands.isConnected() && _subscriptions.isConnected())
        _sync();
}

void ClusterNode::_connectionLost(std::string_view why)
{
    if (_phase == Phase::Stopped || _phase == Phase::Down)
        return;
    const bool wasServing = _phase != Phase::Syncing;
    _phase = Phase::Down;
    _settleTimer.cancel();
    _live.clear();
    logAlways("cluster node " + _self + ": lost Redis (" + std::string(why) + "); refusing new desks until it is back");
    // Both connections start again together, so that a sync finds both open.
    _commands.fail(why);
    _subscriptions.fail(why);
    if (wasServing && _events.linkLost)
        _events.linkLost();
}

// Renews the lease, then the claims and subscriptions of every desk held here (Redis may have lost them,
// or another node may have claimed an ID while this node could not renew), all in one pipeline.
void ClusterNode::_sync()
{
    _phase = Phase::Syncing;
    _syncSteps = 3;
    _syncLeaseWasThere = true;
    const auto &shas = scriptShas();
    for (const std::string_view script : kScripts) {
        _commands.command({"SCRIPT", "LOAD", script}, [this](const redisReply *reply) {
            if (reply && reply->type == REDIS_REPLY_ERROR)
                _commands.fail(std::string("Redis refused a script: ") + std::string(reply->str, reply->len));
        });
    }
    const std::string expiry = std::to_string(_options.claimExpiry.count());
    const LeaseTime sentAt = _leaseClock();
    _commands.command({"EVALSHA", shas[kHeartbeat], "0", _self, expiry}, [this, sentAt](const redisReply *reply) {
        if (!reply || _phase != Phase::Syncing)
            return;
        bool leaseWasThere = true;
        if (!_readHeartbeat(reply, leaseWasThere)) {
            _commands.fail("an unexpected answer to the heartbeat");
            return;
        }
        _leaseUntil = sentAt + _options.claimExpiry;
        _syncLeaseWasThere = leaseWasThere;
        _syncStepDone();
    });

    std::vector<std::string> held;
    held.reserve(_local.localCount());
    _local.forEach([&](const std::string &deskId, const OnlineDesk &) { held.push_back(deskId); });

    // Subscriptions, in batches; the last batch's last confirmation ends this step.
    if (held.empty()) {
        _syncStepDone();
    } else {
        for (std::size_t first = 0; first < held.size(); first += kSubscribeBatch) {
            const std::size_t last = std::min(held.size(), first + kSubscribeBatch);
            std::vector<std::string> channels;
            channels.reserve(last - first);
            for (std::size_t i = first; i < last; ++i)
                channels.push_back(_channel(held[i]));
            std::vector<std::string_view> arguments{"SUBSCRIBE"};
            arguments.insert(arguments.end(), channels.begin(), channels.end());
            const bool final = last == held.size();
            _subscriptions.command(
                arguments,
                [this, final](const redisReply *reply) {
                    if (reply && final && _phase == Phase::Syncing)
                        _syncStepDone();
                },
                channels.size());
        }
    }

    std::vector<std::string_view> arguments{"EVALSHA", shas[kSync], "0", _self};
    arguments.insert(arguments.end(), held.begin(), held.end());
    _commands.command(arguments, [this](const redisReply *reply) {
        if (!reply || _phase != Phase::Syncing)
            return;
        if (reply->type != REDIS_REPLY_ARRAY) {
            _commands.fail("an unexpected answer to the renewal of claims");
            return;
        }
        // Another node claimed these while this one could not renew: they go from here.
        for (std::size_t i = 0; i < reply->elements; ++i) {
            const redisReply *desk = reply->element[i];
            if (desk->type != REDIS_REPLY_STRING)
                continue;
            const std::string deskId(desk->str, desk->len);
            if (const OnlineDesk *held = _local.find(deskId)) {
                logAlways("cluster node " + _self +
                          ": a desk's ID was claimed by another node while Redis was "
                          "out of reach; that desk is closed");
                if (_events.deskTaken)
                    _events.deskTaken(held->connection);
            }
        }
        _syncStepDone();
    });
}

void ClusterNode::_syncStepDone()
{
    if (--_syncSteps > 0)
        return;
    // Redis had lost this node's lease: it restarted empty, or took this node for dead. The other nodes
    // renew their claims within a heartbeat of reaching it again; new desks wait for that, so that no
    // newcomer takes an ID that its holder has not claimed again yet.
    if (_synced && !_syncLeaseWasThere) {
        _phase = Phase::Settling;
        logAlways("cluster node " + _self + ": Redis is back; claims renewed, new desks accepted in " +
                  std::to_string(_options.claimExpiry.count()) + " ms");
        _settleTimer.expires_after(_options.claimExpiry);
        _settleTimer.async_wait([this](const error_code &ec) {
            if (!ec && _phase == Phase::Settling) {
                _phase = Phase::Serving;
                logAlways("cluster node " + _self + ": accepting new desks");
            }
        });
    } else {
        _phase = Phase::Serving;
        _synced = true;
        logAlways("cluster node " + _self + ": connected to Redis, accepting desks (" + std::to_string(_live.size()) +
                  " nodes)");
    }
    // Only now do messages reach the other nodes: what this node could not tell them meanwhile goes out.
    if (_events.linkBack)
        _events.linkBack();
}

void ClusterNode::_scheduleHeartbeat()
{
    _heartbeatTimer.expires_after(_options.claimExpiry / 3);
    _heartbeatTimer.async_wait([this](const error_code &ec) {
        if (ec || _phase == Phase::Stopped)
            return;
        _heartbeat();
        _scheduleHeartbeat();
    });
}

void ClusterNode::_heartbeat()
{
    // A Redis that stops answering (or a network that drops everything without a word) is taken for lost
    // once it has been silent for as long as a claim lasts.
    const SteadyTime silentSince = std::chrono::steady_clock::now() - _options.claimExpiry;
    if (_commands.waitingSince(silentSince) || _subscriptions.waitingSince(silentSince)) {
        _commands.fail("Redis did not answer for " + std::to_string(_options.claimExpiry.count()) + " ms");
        return;
    }
    if (_phase != Phase::Serving && _phase != Phase::Settling)
        return;
    if (_leaseLapsed())
        return;
    _subscriptions.command({"PING"}, nullptr);
    const LeaseTime sentAt = _leaseClock();
    _commands.command({"EVALSHA", scriptShas()[kHeartbeat], "0", _self, std::to_string(_options.claimExpiry.count())},
                      [this, sentAt](const redisReply *reply) {
                          if (!reply || (_phase != Phase::Serving && _phase != Phase::Settling))
                              return;
                          const auto before = _live;
                          bool leaseWasThere = true;
                          if (!_readHeartbeat(reply, leaseWasThere)) {
                              _commands.fail("an unexpected answer to the heartbeat");
                              return;
                          }
                          if (!leaseWasThere) {
                              // Taken for dead meanwhile: other nodes may hold our desks' IDs and have ended
                              // our calls. Start again as after a loss.
                              _commands.fail("this node's lease had run out");
                              return;
                          }
                          _leaseUntil = sentAt + _options.claimExpiry;
                          for (const std::string &node : before) {
                              if (!_live.contains(node)) {
                                  logAlways("cluster node " + _self + ": node " + node + " is gone");
                                  if (_events.nodeGone)
                                      _events.nodeGone(node);
                              }
                          }
                      });
}

bool ClusterNode::_readHeartbeat(const redisReply *reply, bool &leaseWasThere)
{
    const long long had = integerAt(reply, 0);
    const long long total = integerAt(reply, 1);
    if (had < 0 || total < 0 || reply->elements < 3 || reply->element[2]->type != REDIS_REPLY_ARRAY)
        return false;
    leaseWasThere = had == 1;
    _clusterOnline = std::size_t(total);
    _live.clear();
    const redisReply *nodes = reply->element[2];
    for (std::size_t i = 0; i < nodes->elements; ++i) {
        if (nodes->element[i]->type == REDIS_REPLY_STRING)
            _live.emplace(nodes->element[i]->str, nodes->element[i]->len);
    }
    return true;
}

// ---- Desks

void ClusterNode::add(std::string_view deskId, OnlineDesk desk, AddDone done)
{
    if (_local.find(deskId) || _claiming.contains(deskId)) {
        done(DeskAdded{DeskAdded::Outcome::Online, onlineCount()});
        return;
    }
    if (!accepting()) {
        _leaseLapsed();
        done(DeskAdded{DeskAdded::Outcome::Unavailable, onlineCount()});
        return;
    }
    auto claim = std::make_shared<Claim>(Claim{std::string(deskId), std::move(desk), std::move(done)});
    _claiming.insert(claim->deskId);
    // The desk's channel is subscribed before it is greeted, so that a call to it right after finds it.
    _subscriptions.command({"SUBSCRIBE", _channel(deskId)}, [this, claim](const redisReply *reply) {
        claim->subscribeAnswered = true;
        claim->subscribed = reply && reply->type == REDIS_REPLY_ARRAY;
        _finishClaim(claim);
    });
    _commands.command({"EVALSHA", scriptShas()[kClaim], "0", _self, deskId}, [this, claim](const redisReply *reply) {
        claim->claimAnswered = true;
        claim->outcome = integerAt(reply, 0);
        claim->totalOnline = std::size_t(std::max(0LL, integerAt(reply, 1, 0)));
        _finishClaim(claim);
    });
}

void ClusterNode::_finishClaim(const std::shared_ptr<Claim> &claim)
{
    if (!claim->claimAnswered || !claim->subscribeAnswered)
        return;
    _claiming.erase(claim->deskId);
    if (claim->outcome == 1 && claim->subscribed) {
        _clusterOnline = claim->totalOnline;
        _local.tryAdd(claim->deskId, std::move(claim->desk));
        claim->done(DeskAdded{DeskAdded::Outcome::Added, onlineCount()});
        return;
    }
    const std::string channel = _channel(claim->deskId);
    if (claim->subscribed)
        _subscriptions.command({"UNSUBSCRIBE", channel}, nullptr);
    if (claim->outcome == 1)
        _commands.command({"EVALSHA", scriptShas()[kRelease], "0", _self, claim->deskId}, nullptr);
    if (claim->outcome == 0) {
        // Held by another node: if its holder's network went away without a word, it will not answer a
        // ping there, and the ID is free for this desk's next try.
        _publish(claim->deskId, encodeNodeMessage({NodeMessage::Kind::CheckHolder, {}, {}, claim->deskId, _self, {}}),
                 nullptr);
        claim->done(DeskAdded{DeskAdded::Outcome::Online, onlineCount()});
        return;
    }
    claim->done(DeskAdded{DeskAdded::Outcome::Unavailable, onlineCount()});
}

bool ClusterNode::remove(std::string_view deskId, ConnectionId connection)
{
    if (!_local.remove(deskId, connection))
        return false;
    if (_clusterOnline > 0)
        --_clusterOnline;
    // Without Redis now, the claim is freed by the next sync, which renews only the desks still here.
    _commands.command({"EVALSHA", scriptShas()[kRelease], "0", _self, deskId}, nullptr);
    _subscriptions.command({"UNSUBSCRIBE", _channel(deskId)}, nullptr);
    return true;
}

// ---- Messages

void ClusterNode::_onPublished(std::string_view channel, std::string_view payload)
{
    if (!_events.nodeMessage || _phase == Phase::Stopped)
        return;
    // What came while the lease may have run out may be for a desk that another node holds now.
    if (!_leaseHeld()) {
        _leaseLapsed();
        return;
    }
    constexpr std::string_view kPrefix = "marlox:to:";
    if (!channel.starts_with(kPrefix))
        return;
    const std::string_view deskId = channel.substr(kPrefix.size());
    // A desk whose ID is still being claimed here is not held here: what comes for it is for its holder
    // elsewhere (if its claim wins, nobody else could have known it yet).
    if (_claiming.contains(deskId))
        return;
    // Only what a node of this cluster sealed for this very channel, and has not been heard before, is taken.
    const std::optional<NodeSeal::Opened> opened =
        payload.size() <= _options.maxPayloadBytes ? _seal.open(channel, payload) : std::nullopt;
    if (!opened) {
        _refused(payload.size() > _options.maxPayloadBytes ? "larger than a node sends"
                                                           : "not sealed with this cluster's secret");
        return;
    }
    const std::optional<NodeMessage> message = parseNodeMessage(opened->message);
    if (!message || message->to != deskId) {
        _refused("sealed, but not for the desk of its channel");
        return;
    }
    if (!_heardFirst(message->node, opened->sequence)) {
        _refused("heard before");
        return;
    }
    _events.nodeMessage(*message);
}

bool ClusterNode::_heardFirst(std::string_view node, std::uint64_t sequence)
{
    auto heard = _heard.find(node);
    if (heard == _heard.end()) {
        // Nodes no longer alive are forgotten first: each start of a node makes a new name.
        if (_heard.size() >= kRememberedNodes)
            std::erase_if(_heard, [this](const auto &entry) { return !_live.contains(entry.first); });
        heard = _heard.emplace(std::string(node), 0).first;
    }
    if (sequence <= heard->second)
        return false;
    heard->second = sequence;
    return true;
}

void ClusterNode::_refused(std::string_view why)
{
    // Someone else publishing on Redis, or a node with another secret: said, but not once per message.
    ++_refusedSinceLog;
    const auto now = std::chrono::steady_clock::now();
    if (_refusedLoggedAt != SteadyTime{} && now - _refusedLoggedAt < kRefusalLogInterval)
        return;
    logAlways("cluster node " + _self + ": dropped " + std::to_string(_refusedSinceLog) +
              " message(s) on desks' channels that no node of this cluster sent (last: " + std::string(why) +
              "); is another publisher on Redis, or a node with another --cluster-secret-file?");
    _refusedSinceLog = 0;
    _refusedLoggedAt = now;
}

void ClusterNode::_publish(std::string_view deskId, std::string_view message, RedisConnection::ReplyHandler handler)
{
    const std::string channel = _channel(deskId);
    _commands.command({"PUBLISH", channel, _seal.seal(channel, ++_sequence, message)}, std::move(handler));
}

void ClusterNode::sendToDesk(std::string_view deskId, std::string message, std::function<void(bool)> delivered)
{
    if (!reachable()) {
        _leaseLapsed();
        // Never from within the caller's own handling: the router may be in the middle of a change.
        if (delivered)
            asio::post(_executor, [delivered = std::move(delivered)] { delivered(false); });
        return;
    }
    RedisConnection::ReplyHandler handler;
    if (delivered) {
        handler = [delivered = std::move(delivered)](const redisReply *reply) {
            delivered(reply && reply->type == REDIS_REPLY_INTEGER && reply->integer > 0);
        };
    }
    _publish(deskId, message, std::move(handler));
}

} // namespace marlox::signaling
