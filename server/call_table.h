#pragma once

#include "string_hash.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marlox::signaling {

// Which party of a call is held by another node (cluster mode); both nodes keep the call's record.
enum class RemoteParty : std::uint8_t { None, Caller, Callee };

struct Call {
    std::string caller; // desk ID
    std::string callee; // desk ID
    bool answered = false;
    RemoteParty remote = RemoteParty::None;
    // On the caller's node: whether the callee's node has taken the call (then `remoteNode` names it).
    bool confirmed = true;
    std::string remoteNode; // the node of the remote party, once known
};

// The calls in progress that a desk of this node takes part in, by session ID, behind the same kind of
// narrow interface as the registry.
class CallTable {
public:
    virtual ~CallTable() = default;
    // Adds the call; false if the session ID is taken or caller and callee are the same desk.
    virtual bool add(std::string_view sessionId, Call call) = 0;
    virtual const Call *find(std::string_view sessionId) const = 0;
    virtual void markAnswered(std::string_view sessionId) = 0;
    // The callee's node has taken the call.
    virtual void confirm(std::string_view sessionId, std::string_view remoteNode) = 0;
    virtual std::optional<Call> remove(std::string_view sessionId) = 0;
    // Removes every call that `match` picks (a scan: for rare events such as the loss of a node).
    virtual std::vector<std::pair<std::string, Call>> removeIf(const std::function<bool(const Call &)> &match) = 0;
    // Removes every call the desk is a party of; returns them with their session IDs.
    virtual std::vector<std::pair<std::string, Call>> removeAllOf(std::string_view deskId) = 0;
    // Calls in progress that the desk placed.
    virtual std::size_t placedBy(std::string_view deskId) const = 0;
    // Calls to the desk that it has not answered yet.
    virtual std::size_t waitingFor(std::string_view deskId) const = 0;
    virtual std::size_t size() const = 0;
};

// Every operation costs the same however many calls a desk has: each call knows its place in the lists of
// both its desks, so it leaves them without a search.
class MemoryCallTable final : public CallTable {
public:
    bool add(std::string_view sessionId, Call call) override;
    const Call *find(std::string_view sessionId) const override;
    void markAnswered(std::string_view sessionId) override;
    void confirm(std::string_view sessionId, std::string_view remoteNode) override;
    std::optional<Call> remove(std::string_view sessionId) override;
    std::vector<std::pair<std::string, Call>> removeIf(const std::function<bool(const Call &)> &match) override;
    std::vector<std::pair<std::string, Call>> removeAllOf(std::string_view deskId) override;
    std::size_t placedBy(std::string_view deskId) const override;
    std::size_t waitingFor(std::string_view deskId) const override;
    std::size_t size() const override { return _calls.size(); }

private:
    struct DeskCalls;
    struct Entry {
        Call call;
        // The caller's ([0]) and the callee's ([1]) lists, and where this call sits in each.
        DeskCalls *desks[2] = {nullptr, nullptr};
        std::size_t slots[2] = {0, 0};
    };
    using Calls = std::unordered_map<std::string, Entry, StringHash, std::equal_to<>>;
    using Node = Calls::value_type; // its address stays while it is in the map
    struct DeskCalls {
        std::vector<Node *> calls; // as caller or callee
        std::size_t placed = 0;
        std::size_t waiting = 0; // as callee, not answered yet
    };
    using Desks = std::unordered_map<std::string, DeskCalls, StringHash, std::equal_to<>>;

    void _unlink(Node &node, int side);
    void _eraseIfIdle(const std::string &deskId);

    Calls _calls;
    Desks _byDesk;
};

} // namespace marlox::signaling
