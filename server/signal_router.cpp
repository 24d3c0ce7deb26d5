#include "signal_router.h"

#include "json_text.h"
#include "server_log.h"

#include <nlohmann/json.hpp>

namespace marlox::signaling {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kDefaultProtocol = "Remote Desktop";
constexpr std::string_view kDefaultRejectReason = "Declined by remote user";

// Media negotiation between the two parties of a session: relayed unchanged.
bool isMediaMessage(std::string_view type)
{
    return type == "offer" || type == "answer" || type == "candidate" || type == "input" || type == "ready";
}

// A member that must be a string: its value, or null when absent or of another type.
const std::string *stringMember(const Json &message, const char *key)
{
    const auto it = message.find(key);
    if (it == message.end() || !it->is_string())
        return nullptr;
    return &it->get_ref<const std::string &>();
}

std::string_view shortId(std::string_view sessionId)
{
    return sessionId.substr(0, 8);
}

std::string sessionMessage(std::string_view type, std::string_view sessionId)
{
    return JsonObjectWriter(32 + type.size() + sessionId.size()).add("type", type).add("sessionId", sessionId).take();
}

} // namespace

SignalRouter::SignalRouter(DeskRegistry &desks, CallTable &calls, Outbox &outbox, SessionIdSource newSessionId,
                           RoutingLimits limits)
    : _desks(desks)
    , _calls(calls)
    , _outbox(outbox)
    , _newSessionId(std::move(newSessionId))
    , _limits(limits)
{}

std::string SignalRouter::registerDesk(ConnectionId connection, const DeskRegistration &registration)
{
    if (const std::string_view problem = deskIdProblem(registration.deskId); !problem.empty())
        return std::string(problem);
    if (!_desks.add(registration.deskId, OnlineDesk{registration.name, registration.os, connection}))
        return "Desk ID is already online";
    const std::size_t online = _desks.onlineCount();
    // The server speaks first: the client counts itself connected on this message.
    _outbox.deliver(connection, JsonObjectWriter(64 + registration.deskId.size())
                                    .add("type", "registered")
                                    .add("deskId", registration.deskId)
                                    .addNumber("totalOnline", online)
                                    .take());
    logEvent({"desk ", registration.deskId, " registered (", std::to_string(online), " online)"});
    return {};
}

void SignalRouter::handleMessage(ConnectionId connection, std::string_view deskId, std::string_view text)
{
    // Anything that is not a JSON object with a string "type" is dropped: nobody waits for an answer to it.
    const Json message = Json::parse(text, nullptr, false);
    if (!message.is_object())
        return;
    const std::string *type = stringMember(message, "type");
    if (!type)
        return;

    if (*type == "call-request") {
        _callRequest(connection, deskId, message);
        return;
    }
    const bool answer = *type == "call-accepted" || *type == "call-rejected";
    if (!answer && *type != "hangup" && !isMediaMessage(*type))
        return; // a type this server does not route
    const std::string *sessionId = stringMember(message, "sessionId");
    if (!sessionId)
        return;
    if (answer)
        _answer(deskId, *type == "call-accepted", message, *sessionId);
    else if (*type == "hangup")
        _hangup(deskId, *sessionId);
    else
        _relay(deskId, *sessionId, text);
}

void SignalRouter::_callRequest(ConnectionId connection, std::string_view deskId, const Json &message)
{
    // The caller waits for an answer, so a malformed request is answered rather than dropped.
    const std::string *target = stringMember(message, "targetDeskId");
    if (!target) {
        _callError(connection, "The call request names no target desk");
        return;
    }
    std::string_view protocol = kDefaultProtocol;
    if (const auto it = message.find("protocol"); it != message.end() && !it->is_null()) {
        if (!it->is_string()) {
            _callError(connection, "The call request's protocol must be text");
            return;
        }
        protocol = it->get_ref<const std::string &>();
    }
    // What the message claims about the caller (callerDeskId, callerName) is ignored: the registry knows.
    if (*target == deskId) {
        _callError(connection, "A desk cannot call itself");
        return;
    }
    const OnlineDesk *callee = deskIdProblem(*target).empty() ? _desks.find(*target) : nullptr;
    if (!callee) {
        _callError(connection, deskIdProblem(*target).empty() ? "Desk " + *target + " is not online"
                                                              : std::string("That desk ID is not valid"));
        return;
    }
    const OnlineDesk *caller = _desks.find(deskId);
    if (!caller)
        return; // the sender always is registered; nothing to do if a store lost it
    if (_calls.placedBy(deskId) >= _limits.maxCallsPerDesk) {
        _callError(connection, "Too many calls in progress from this desk");
        return;
    }
    // Many desks may each call one desk: what waits for its answer is bounded too.
    if (_calls.waitingFor(*target) >= _limits.maxWaitingCallsPerDesk) {
        _callError(connection, "Desk " + *target + " has too many calls waiting for an answer");
        return;
    }

    std::string sessionId;
    try {
        sessionId = _newSessionId();
    } catch (const std::exception &error) {
        // No ID without randomness: this call is refused, and every desk is served on.
        logAlways("call from " + std::string(deskId) + " refused: no session ID: " + error.what());
        _callError(connection, "The server could not start the call just now, please try again");
        return;
    }
    if (!_calls.add(sessionId, Call{std::string(deskId), *target, false})) {
        _callError(connection, "The call could not be placed, please try again");
        return;
    }
    _outbox.deliver(connection, JsonObjectWriter(96 + sessionId.size() + target->size() + callee->name.size())
                                    .add("type", "calling")
                                    .add("sessionId", sessionId)
                                    .add("targetDeskId", *target)
                                    .add("targetName", callee->name)
                                    .take());
    _outbox.deliver(callee->connection,
                    JsonObjectWriter(112 + sessionId.size() + deskId.size() + caller->name.size() + protocol.size())
                        .add("type", "incoming-call")
                        .add("sessionId", sessionId)
                        .add("callerDeskId", deskId)
                        .add("callerName", caller->name)
                        .add("protocol", protocol)
                        .take());
    logEvent({"call ", shortId(sessionId), " placed: ", deskId, " -> ", *target});
}

void SignalRouter::_answer(std::string_view deskId, bool accepted, const Json &message, std::string_view sessionId)
{
    // Only the callee answers, and only once.
    const Call *call = _calls.find(sessionId);
    if (!call || call->callee != deskId || call->answered)
        return;
    if (accepted) {
        _calls.markAnswered(sessionId);
        _sendToDesk(call->caller, sessionMessage("call-accepted", sessionId));
        logEvent({"call ", shortId(sessionId), " accepted"});
        return;
    }
    // A reason that is not text still ends the call: the caller must not ring for ever.
    std::string_view reason = kDefaultRejectReason;
    if (const std::string *given = stringMember(message, "reason"))
        reason = *given;
    const std::string caller = call->caller;
    _calls.remove(sessionId);
    _sendToDesk(caller, JsonObjectWriter(64 + sessionId.size() + reason.size())
                            .add("type", "call-rejected")
                            .add("sessionId", sessionId)
                            .add("reason", reason)
                            .take());
    logEvent({"call ", shortId(sessionId), " ended: rejected"});
}

void SignalRouter::_hangup(std::string_view deskId, std::string_view sessionId)
{
    const Call *call = _calls.find(sessionId);
    if (!call || (call->caller != deskId && call->callee != deskId))
        return;
    const std::string other = call->caller == deskId ? call->callee : call->caller;
    _calls.remove(sessionId);
    _sendToDesk(other, sessionMessage("hangup", sessionId));
    logEvent({"call ", shortId(sessionId), " ended: hung up by ", deskId});
}

void SignalRouter::_relay(std::string_view deskId, std::string_view sessionId, std::string_view text)
{
    // Media negotiation belongs to a session: nothing passes before the callee has accepted.
    const Call *call = _calls.find(sessionId);
    if (!call || !call->answered || (call->caller != deskId && call->callee != deskId))
        return;
    _sendToDesk(call->caller == deskId ? call->callee : call->caller, std::string(text));
}

void SignalRouter::deskLeft(ConnectionId connection, std::string_view deskId)
{
    if (!_desks.remove(deskId, connection))
        return;
    logEvent({"desk ", deskId, " left (", std::to_string(_desks.onlineCount()), " online)"});
    for (auto &[sessionId, call] : _calls.removeAllOf(deskId)) {
        _sendToDesk(call.caller == deskId ? call.callee : call.caller, sessionMessage("peer-left", sessionId));
        logEvent({"call ", shortId(sessionId), " ended: ", deskId, " left"});
    }
}

void SignalRouter::_callError(ConnectionId connection, std::string_view text)
{
    _outbox.deliver(connection,
                    JsonObjectWriter(48 + text.size()).add("type", "call-error").add("message", text).take());
}

void SignalRouter::_sendToDesk(std::string_view deskId, std::string message)
{
    if (const OnlineDesk *desk = _desks.find(deskId))
        _outbox.deliver(desk->connection, std::move(message));
}

} // namespace marlox::signaling
