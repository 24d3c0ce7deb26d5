#pragma once

#include "call_table.h"
#include "desk_query.h"
#include "desk_registry.h"
#include "json_text.h"
#include "node_message.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::signaling {

// Where the router's messages go: the server hands them to the connection, tests and the fuzz target
// collect them.
class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void deliver(ConnectionId to, std::string message) = 0;
    // Someone on another node registers the ID this connection's desk holds: unless the peer shows it is
    // still there, it goes (see Connection::checkAlive).
    virtual void checkAlive(ConnectionId) {}
};

// The way to desks held by other nodes of a cluster. A single node has none.
class NodeLink {
public:
    virtual ~NodeLink() = default;
    // This node's name, as other nodes' messages give it.
    virtual std::string_view self() const = 0;
    // Whether messages reach other nodes now.
    virtual bool reachable() const = 0;
    // Hands the message to the node that holds `deskId`. `delivered`, unless empty, learns whether a node
    // took it (false: no node holds the desk, or the message could not be sent).
    virtual void sendToDesk(std::string_view deskId, std::string message, std::function<void(bool)> delivered) = 0;
};

// A fresh session ID for each call. It may throw when it cannot make one (the system's random source
// failed): that call is then refused with "call-error", and routing goes on.
using SessionIdSource = std::function<std::string()>;

struct RoutingLimits {
    std::size_t maxCallsPerDesk = 16;        // calls in progress that one desk placed
    std::size_t maxWaitingCallsPerDesk = 16; // calls to one desk that it has not answered yet
    // How long a call to a desk on another node waits for that node to take it.
    std::chrono::milliseconds remoteAnswerTimeout{5000};
};

// The "iceServers" member for a desk (a JSON array), or an empty string to leave it out. Asked each time
// a message that carries it is written, so that credentials are fresh.
using IceServersSource = std::function<std::string(std::string_view deskId)>;

// Why a registration was refused (or not).
enum class RegisterOutcome : std::uint8_t { Registered, InvalidId, IdOnline, Unavailable };

// The close reason of a registration refused because the registry cannot decide now.
inline constexpr std::string_view kRegistryUnavailable = "The server cannot register desks just now, please try again";

// Decides, for each message from a registered desk, what goes to whom. It knows no sockets: the server
// feeds it registrations, messages and departures, and it answers through the outbox. In a cluster, what
// concerns a desk of another node goes through the node link, and that node's messages come back here.
class SignalRouter {
public:
    // The outcome and, when refused, the reason for the close frame.
    using RegisterDone = std::function<void(RegisterOutcome outcome, std::string_view refusal)>;
    using SteadyTime = std::chrono::steady_clock::time_point;

    SignalRouter(DeskRegistry &desks, CallTable &calls, Outbox &outbox, SessionIdSource newSessionId,
                 RoutingLimits limits, NodeLink *link = nullptr);

    // Registers the desk and greets it with "registered"; `done` runs once (at once on a single node).
    void registerDesk(ConnectionId connection, const DeskRegistration &registration, RegisterDone done);
    // The same for a registry that answers at once: returns why it was refused, or an empty string.
    std::string registerDesk(ConnectionId connection, const DeskRegistration &registration);
    // A text message from the registered desk `deskId` on `connection`.
    void handleMessage(ConnectionId connection, std::string_view deskId, std::string_view text);
    // The desk's connection ended: its calls end, and each other party learns it.
    void deskLeft(ConnectionId connection, std::string_view deskId);

    // A message from another node of the cluster. What it would deliver is checked too: a message whose
    // text is not what its kind carries, about its session and its desks, is dropped.
    void handleNodeMessage(const NodeMessage &message);
    // Another node stopped: the calls with its desks end.
    void nodeGone(std::string_view node);
    // No other node can be reached: calls with their desks end here, and their nodes are told once the
    // link is back (linkBack).
    void linkLost();
    void linkBack();
    // Calls to desks of other nodes that no node took in time are refused.
    void sweep(SteadyTime now);

    // Who gets ICE servers: "registered", "incoming-call" and "call-accepted" carry them for their desk.
    void setIceServers(IceServersSource source) { _iceServers = std::move(source); }

    const DeskRegistry &desks() const { return _desks; }
    const CallTable &calls() const { return _calls; }

private:
    void _callRequest(ConnectionId connection, std::string_view deskId, const nlohmann::json &message);
    void _callRemote(ConnectionId connection, std::string_view deskId, const OnlineDesk &caller,
                     const std::string &target, std::string_view protocol);
    void _answer(std::string_view deskId, bool accepted, const nlohmann::json &message, std::string_view sessionId);
    void _hangup(std::string_view deskId, std::string_view sessionId);
    void _relay(std::string_view deskId, std::string_view sessionId, std::string_view text);
    void _callError(ConnectionId connection, std::string_view text);
    void _sendToDesk(std::string_view deskId, std::string message);
    // Sends `text` to the other party of `call` than `deskId`: here, or through its node.
    void _sendToOther(const Call &call, std::string_view deskId, std::string_view sessionId, NodeMessage::Kind kind,
                      std::string text);
    void _takeRemoteCall(const NodeMessage &message);
    void _endRemoteCalls(std::vector<std::pair<std::string, Call>> calls, bool tellTheirNodes);
    // Adds "iceServers" for `deskId` to the message being written, when there are any.
    JsonObjectWriter &_withIceServers(JsonObjectWriter &writer, std::string_view deskId) const;

    DeskRegistry &_desks;
    CallTable &_calls;
    Outbox &_outbox;
    SessionIdSource _newSessionId;
    IceServersSource _iceServers;
    RoutingLimits _limits;
    NodeLink *_link;
    // Calls to desks of other nodes not taken yet, oldest first.
    std::deque<std::pair<SteadyTime, std::string>> _unconfirmed;
    // What other nodes must learn once they can be reached again: (desk, message).
    std::vector<std::pair<std::string, std::string>> _noticesForLater;
};

} // namespace marlox::signaling
