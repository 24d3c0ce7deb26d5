#pragma once

#include "call_table.h"
#include "desk_query.h"
#include "desk_registry.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace marlox::signaling {

// Where the router's messages go: the server hands them to the connection, tests and the fuzz target
// collect them.
class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void deliver(ConnectionId to, std::string message) = 0;
};

// A fresh session ID for each call. It may throw when it cannot make one (the system's random source
// failed): that call is then refused with "call-error", and routing goes on.
using SessionIdSource = std::function<std::string()>;

struct RoutingLimits {
    std::size_t maxCallsPerDesk = 16;        // calls in progress that one desk placed
    std::size_t maxWaitingCallsPerDesk = 16; // calls to one desk that it has not answered yet
};

// Decides, for each message from a registered desk, what goes to whom. It knows no sockets: the server
// feeds it registrations, messages and departures, and it answers through the outbox.
class SignalRouter {
public:
    SignalRouter(DeskRegistry &desks, CallTable &calls, Outbox &outbox, SessionIdSource newSessionId,
                 RoutingLimits limits);

    // Registers the desk and greets it with "registered". Returns why it was refused, or an empty string.
    std::string registerDesk(ConnectionId connection, const DeskRegistration &registration);
    // A text message from the registered desk `deskId` on `connection`.
    void handleMessage(ConnectionId connection, std::string_view deskId, std::string_view text);
    // The desk's connection ended: its calls end, and each other party learns it.
    void deskLeft(ConnectionId connection, std::string_view deskId);

    const DeskRegistry &desks() const { return _desks; }
    const CallTable &calls() const { return _calls; }

private:
    void _callRequest(ConnectionId connection, std::string_view deskId, const nlohmann::json &message);
    void _answer(std::string_view deskId, bool accepted, const nlohmann::json &message, std::string_view sessionId);
    void _hangup(std::string_view deskId, std::string_view sessionId);
    void _relay(std::string_view deskId, std::string_view sessionId, std::string_view text);
    void _callError(ConnectionId connection, std::string_view text);
    void _sendToDesk(std::string_view deskId, std::string message);

    DeskRegistry &_desks;
    CallTable &_calls;
    Outbox &_outbox;
    SessionIdSource _newSessionId;
    RoutingLimits _limits;
};

} // namespace marlox::signaling
