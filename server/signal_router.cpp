#include "signal_router.h"

#include "json_text.h"
#include "server_log.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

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

std::string callErrorMessage(std::string_view text)
{
    return JsonObjectWriter(48 + text.size()).add("type", "call-error").add("message", text).take();
}

// The party of `call` that this node holds and the one it does not, as far as `deskId` is concerned:
// whether `deskId` is a party held here.
bool isLocalParty(const Call &call, std::string_view deskId)
{
    return (call.caller == deskId && call.remote != RemoteParty::Caller) ||
           (call.callee == deskId && call.remote != RemoteParty::Callee);
}

// Whether a node's message about `call` comes from its remote party, through the node that took the call
// (once one has), and is for the party held here.
bool fromRemoteParty(const Call &call, const NodeMessage &message)
{
    if (call.confirmed && call.remoteNode != message.node)
        return false;
    return (call.remote == RemoteParty::Caller && call.caller == message.from && call.callee == message.to) ||
           (call.remote == RemoteParty::Callee && call.callee == message.from && call.caller == message.to);
}

const std::string &localParty(const Call &call)
{
    return call.remote == RemoteParty::Caller ? call.callee : call.caller;
}

const std::string &remoteParty(const Call &call)
{
    return call.remote == RemoteParty::Caller ? call.caller : call.callee;
}

// Whether the text that a node's message passes on for a desk is what its kind carries: a JSON object of the
// kind's type, about the message's session, naming the desk it is from where the type names a desk.
bool carriesItsKind(const NodeMessage &message)
{
    const Json text = Json::parse(message.text, nullptr, false);
    if (!text.is_object())
        return false;
    const std::string *type = stringMember(text, "type");
    const std::string *sessionId = stringMember(text, "sessionId");
    const bool ofTheSession = sessionId && *sessionId == message.sessionId;
    // A desk ID in the text, where its kind names one: the one the message is from.
    const auto names = [&](const char *key) {
        const std::string *deskId = stringMember(text, key);
        return deskId && *deskId == message.from;
    };
    if (!type)
        return false;
    switch (message.kind) {
    case NodeMessage::Kind::Call:
        return *type == "incoming-call" && ofTheSession && names("callerDeskId");
    case NodeMessage::Kind::Calling:
        return *type == "calling" && ofTheSession && names("targetDeskId");
    case NodeMessage::Kind::CallError:
        return *type == "call-error";
    case NodeMessage::Kind::Accepted:
        return *type == "call-accepted" && ofTheSession;
    case NodeMessage::Kind::Rejected:
        return *type == "call-rejected" && ofTheSession;
    case NodeMessage::Kind::Hangup:
        return *type == "hangup" && ofTheSession;
    case NodeMessage::Kind::Relay:
        return isMediaMessage(*type) && ofTheSession;
    case NodeMessage::Kind::Left:
        return *type == "peer-left" && ofTheSession;
    case NodeMessage::Kind::CheckHolder:
        break;
    }
    return false;
}

// Notices kept for nodes that cannot be reached; beyond this many, the oldest calls go unannounced (their
// parties still learn it from their own node).
constexpr std::size_t kMaxNoticesForLater = 100000;

} // namespace

SignalRouter::SignalRouter(DeskRegistry &desks, CallTable &calls, Outbox &outbox, SessionIdSource newSessionId,
                           RoutingLimits limits, NodeLink *link)
    : _desks(desks)
    , _calls(calls)
    , _outbox(outbox)
    , _newSessionId(std::move(newSessionId))
    , _limits(limits)
    , _link(link)
{}

void SignalRouter::registerDesk(ConnectionId connection, const DeskRegistration &registration, RegisterDone done)
{
    if (const std::string_view problem = deskIdProblem(registration.deskId); !problem.empty()) {
        done(RegisterOutcome::InvalidId, problem);
        return;
    }
    _desks.add(registration.deskId, OnlineDesk{registration.name, registration.os, connection},
               [this, connection, deskId = registration.deskId, done = std::move(done)](DeskAdded added) {
                   switch (added.outcome) {
                   case DeskAdded::Outcome::Online:
                       done(RegisterOutcome::IdOnline, "Desk ID is already online");
                       return;
                   case DeskAdded::Outcome::Unavailable:
                       done(RegisterOutcome::Unavailable, kRegistryUnavailable);
                       return;
                   case DeskAdded::Outcome::Added:
                       break;
                   }
                   // The server speaks first: the client counts itself connected on this message.
                   // "iceServers" is always there, empty without STUN or TURN servers: it also tells the desk that
                   // this server relays the media negotiation of live sessions.
                   const std::string servers = _iceServers ? _iceServers(deskId) : std::string();
                   _outbox.deliver(connection, JsonObjectWriter(80 + deskId.size() + servers.size())
                                                   .add("type", "registered")
                                                   .add("deskId", deskId)
                                                   .addNumber("totalOnline", added.totalOnline)
                                                   .addRaw("iceServers", servers.empty() ? "[]" : servers)
                                                   .take());
                   logEvent({"desk ", deskId, " registered (", std::to_string(added.totalOnline), " online)"});
                   done(RegisterOutcome::Registered, {});
               });
}

std::string SignalRouter::registerDesk(ConnectionId connection, const DeskRegistration &registration)
{
    // Shared, so that a registry that answers later (against this call's contract) writes nowhere harmful.
    auto refusal = std::make_shared<std::optional<std::string>>();
    registerDesk(connection, registration, [refusal](RegisterOutcome, std::string_view why) { refusal->emplace(why); });
    return refusal->value_or(std::string(kRegistryUnavailable));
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
    if (!deskIdProblem(*target).empty()) {
        _callError(connection, "That desk ID is not valid");
        return;
    }
    const OnlineDesk *caller = _desks.find(deskId);
    if (!caller)
        return; // the sender always is registered; nothing to do if a store lost it
    const OnlineDesk *callee = _desks.find(*target);
    if (!callee && !_link) {
        _callError(connection, "Desk " + *target + " is not online");
        return;
    }
    if (_calls.placedBy(deskId) >= _limits.maxCallsPerDesk) {
        _callError(connection, "Too many calls in progress from this desk");
        return;
    }
    if (!callee) {
        _callRemote(connection, deskId, *caller, *target, protocol);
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
    JsonObjectWriter incoming(112 + sessionId.size() + deskId.size() + caller->name.size() + protocol.size());
    incoming.add("type", "incoming-call")
        .add("sessionId", sessionId)
        .add("callerDeskId", deskId)
        .add("callerName", caller->name)
        .add("protocol", protocol);
    _outbox.deliver(callee->connection, _withIceServers(incoming, *target).take());
    logEvent({"call ", shortId(sessionId), " placed: ", deskId, " -> ", *target});
}

// The target is not held here: the request goes to the node that holds it, which checks the target and its
// bound on waiting calls, rings it, and answers with the "calling" for the caller (or a call-error).
void SignalRouter::_callRemote(ConnectionId connection, std::string_view deskId, const OnlineDesk &caller,
                               const std::string &target, std::string_view protocol)
{
    if (!_link->reachable()) {
        _callError(connection, "Desk " + target + " cannot be reached just now, please try again");
        return;
    }
    std::string sessionId;
    try {
        sessionId = _newSessionId();
    } catch (const std::exception &error) {
        logAlways("call from " + std::string(deskId) + " refused: no session ID: " + error.what());
        _callError(connection, "The server could not start the call just now, please try again");
        return;
    }
    if (!_calls.add(sessionId, Call{std::string(deskId), target, false, RemoteParty::Callee, false})) {
        _callError(connection, "The call could not be placed, please try again");
        return;
    }
    // The nodes of a cluster share their options: the credentials made here are good on the callee's node.
    JsonObjectWriter writer(112 + sessionId.size() + deskId.size() + caller.name.size() + protocol.size());
    writer.add("type", "incoming-call")
        .add("sessionId", sessionId)
        .add("callerDeskId", deskId)
        .add("callerName", caller.name)
        .add("protocol", protocol);
    const std::string incoming = _withIceServers(writer, target).take();
    _link->sendToDesk(target,
                      encodeNodeMessage({NodeMessage::Kind::Call, sessionId, deskId, target, _link->self(), incoming}),
                      [this, sessionId, target](bool delivered) {
                          if (delivered)
                              return;
                          // No node holds the target (or it could not be asked): the caller hears it now.
                          const Call *call = _calls.find(sessionId);
                          if (!call || call->confirmed || call->remote != RemoteParty::Callee)
                              return;
                          const std::string caller = call->caller;
                          _calls.remove(sessionId);
                          _sendToDesk(caller, callErrorMessage("Desk " + target + " is not online"));
                      });
    _unconfirmed.emplace_back(std::chrono::steady_clock::now() + _limits.remoteAnswerTimeout, sessionId);
    logEvent({"call ", shortId(sessionId), " placed: ", deskId, " -> ", target, " (on another node)"});
}

void SignalRouter::_answer(std::string_view deskId, bool accepted, const Json &message, std::string_view sessionId)
{
    // Only the callee answers, and only once.
    const Call *call = _calls.find(sessionId);
    if (!call || call->callee != deskId || call->answered || !isLocalParty(*call, deskId))
        return;
    if (accepted) {
        _calls.markAnswered(sessionId);
        JsonObjectWriter accepted(32 + sessionId.size());
        accepted.add("type", "call-accepted").add("sessionId", sessionId);
        _sendToOther(*call, deskId, sessionId, NodeMessage::Kind::Accepted,
                     _withIceServers(accepted, call->caller).take());
        logEvent({"call ", shortId(sessionId), " accepted"});
        return;
    }
    // A reason that is not text still ends the call: the caller must not ring for ever.
    std::string_view reason = kDefaultRejectReason;
    if (const std::string *given = stringMember(message, "reason"))
        reason = *given;
    std::optional<Call> ended = _calls.remove(sessionId);
    _sendToOther(*ended, deskId, sessionId, NodeMessage::Kind::Rejected,
                 JsonObjectWriter(64 + sessionId.size() + reason.size())
                     .add("type", "call-rejected")
                     .add("sessionId", sessionId)
                     .add("reason", reason)
                     .take());
    logEvent({"call ", shortId(sessionId), " ended: rejected"});
}

void SignalRouter::_hangup(std::string_view deskId, std::string_view sessionId)
{
    const Call *call = _calls.find(sessionId);
    if (!call || !isLocalParty(*call, deskId))
        return;
    std::optional<Call> ended = _calls.remove(sessionId);
    _sendToOther(*ended, deskId, sessionId, NodeMessage::Kind::Hangup, sessionMessage("hangup", sessionId));
    logEvent({"call ", shortId(sessionId), " ended: hung up by ", deskId});
}

void SignalRouter::_relay(std::string_view deskId, std::string_view sessionId, std::string_view text)
{
    // Media negotiation belongs to a session: nothing passes before the callee has accepted.
    const Call *call = _calls.find(sessionId);
    if (!call || !call->answered || !isLocalParty(*call, deskId))
        return;
    _sendToOther(*call, deskId, sessionId, NodeMessage::Kind::Relay, std::string(text));
}

void SignalRouter::deskLeft(ConnectionId connection, std::string_view deskId)
{
    if (!_desks.remove(deskId, connection))
        return;
    logEvent({"desk ", deskId, " left (", std::to_string(_desks.onlineCount()), " online)"});
    for (auto &[sessionId, call] : _calls.removeAllOf(deskId)) {
        // A call this desk is a party of only by a stale record (it was held by another node then) is
        // not this desk's to end for the other party.
        if (!isLocalParty(call, deskId) && call.remote != RemoteParty::None) {
            _sendToDesk(localParty(call), sessionMessage("peer-left", sessionId));
            continue;
        }
        _sendToOther(call, deskId, sessionId, NodeMessage::Kind::Left, sessionMessage("peer-left", sessionId));
        logEvent({"call ", shortId(sessionId), " ended: ", deskId, " left"});
    }
}

void SignalRouter::_sendToOther(const Call &call, std::string_view deskId, std::string_view sessionId,
                                NodeMessage::Kind kind, std::string text)
{
    const std::string &other = call.caller == deskId ? call.callee : call.caller;
    if (call.remote == RemoteParty::None || other != remoteParty(call)) {
        _sendToDesk(other, std::move(text));
        return;
    }
    if (!_link)
        return;
    _link->sendToDesk(other, encodeNodeMessage({kind, sessionId, deskId, other, _link->self(), text}), {});
}

void SignalRouter::handleNodeMessage(const NodeMessage &message)
{
    if (message.kind == NodeMessage::Kind::Call) {
        _takeRemoteCall(message);
        return;
    }
    const OnlineDesk *desk = _desks.find(message.to);
    if (!desk)
        return; // it left meanwhile; its node learns it from the "left" that its leaving sent
    if (message.kind == NodeMessage::Kind::CheckHolder) {
        _outbox.checkAlive(desk->connection);
        return;
    }
    const Call *call = _calls.find(message.sessionId);
    if (!call || !fromRemoteParty(*call, message) || !carriesItsKind(message))
        return;
    switch (message.kind) {
    case NodeMessage::Kind::Calling:
        if (call->confirmed || message.node.empty())
            return;
        _calls.confirm(message.sessionId, message.node);
        break;
    case NodeMessage::Kind::CallError:
        if (call->confirmed)
            return;
        _calls.remove(message.sessionId);
        break;
    case NodeMessage::Kind::Accepted:
        // Only the callee answers, once.
        if (call->remote != RemoteParty::Callee || !call->confirmed || call->answered)
            return;
        _calls.markAnswered(message.sessionId);
        logEvent({"call ", shortId(message.sessionId), " accepted"});
        break;
    case NodeMessage::Kind::Rejected:
        if (call->remote != RemoteParty::Callee || !call->confirmed || call->answered)
            return;
        _calls.remove(message.sessionId);
        logEvent({"call ", shortId(message.sessionId), " ended: rejected"});
        break;
    case NodeMessage::Kind::Hangup:
    case NodeMessage::Kind::Left:
        _calls.remove(message.sessionId);
        logEvent({"call ", shortId(message.sessionId), " ended: ", message.from,
                  message.kind == NodeMessage::Kind::Left ? " left" : " hung up"});
        break;
    case NodeMessage::Kind::Relay:
        if (!call->answered)
            return;
        break;
    case NodeMessage::Kind::Call:
    case NodeMessage::Kind::CheckHolder:
        return;
    }
    _outbox.deliver(desk->connection, std::string(message.text));
}

// A caller on another node calls a desk held here: the same checks as for a caller here, then the desk
// rings and the caller's node learns the call is on.
void SignalRouter::_takeRemoteCall(const NodeMessage &message)
{
    if (!_link || message.node.empty() || !deskIdProblem(message.from).empty() || !carriesItsKind(message))
        return;
    const auto refuse = [&](std::string_view text) {
        _link->sendToDesk(message.from,
                          encodeNodeMessage({NodeMessage::Kind::CallError, message.sessionId, message.to, message.from,
                                             _link->self(), callErrorMessage(text)}),
                          {});
    };
    const OnlineDesk *callee = _desks.find(message.to);
    if (!callee) {
        refuse("Desk " + std::string(message.to) + " is not online");
        return;
    }
    if (_calls.waitingFor(message.to) >= _limits.maxWaitingCallsPerDesk) {
        refuse("Desk " + std::string(message.to) + " has too many calls waiting for an answer");
        return;
    }
    if (message.from == message.to ||
        !_calls.add(message.sessionId, Call{std::string(message.from), std::string(message.to), false,
                                            RemoteParty::Caller, true, std::string(message.node)})) {
        refuse("The call could not be placed, please try again");
        return;
    }
    _outbox.deliver(callee->connection, std::string(message.text));
    _link->sendToDesk(
        message.from,
        encodeNodeMessage({NodeMessage::Kind::Calling, message.sessionId, message.to, message.from, _link->self(),
                           JsonObjectWriter(96 + message.sessionId.size() + message.to.size() + callee->name.size())
                               .add("type", "calling")
                               .add("sessionId", message.sessionId)
                               .add("targetDeskId", message.to)
                               .add("targetName", callee->name)
                               .take()}),
        {});
    logEvent({"call ", shortId(message.sessionId), " placed: ", message.from, " (on another node) -> ", message.to});
}

void SignalRouter::nodeGone(std::string_view node)
{
    _endRemoteCalls(_calls.removeIf([node](const Call &call) {
        return call.remote != RemoteParty::None && call.remoteNode == node;
    }),
                    false);
}

void SignalRouter::linkLost()
{
    _endRemoteCalls(_calls.removeIf([](const Call &call) { return call.remote != RemoteParty::None; }), true);
}

void SignalRouter::linkBack()
{
    if (!_link)
        return;
    for (auto &notice : std::exchange(_noticesForLater, {})) {
        // Lost again on its way: it waits for the next time (a desk that no node holds needs no notice).
        _link->sendToDesk(notice.first, notice.second, [this, notice](bool delivered) {
            if (!delivered && !_link->reachable() && _noticesForLater.size() < kMaxNoticesForLater)
                _noticesForLater.push_back(notice);
        });
    }
}

// The other party is out of reach: the one held here learns it as if the other had left.
void SignalRouter::_endRemoteCalls(std::vector<std::pair<std::string, Call>> calls, bool tellTheirNodes)
{
    for (auto &[sessionId, call] : calls) {
        const std::string &here = localParty(call);
        const std::string &there = remoteParty(call);
        if (call.remote == RemoteParty::Callee && !call.confirmed)
            _sendToDesk(here, callErrorMessage("Desk " + there + " cannot be reached just now, please try again"));
        else
            _sendToDesk(here, sessionMessage("peer-left", sessionId));
        logEvent({"call ", shortId(sessionId), " ended: ", there, " is out of reach"});
        if (tellTheirNodes && _link && _noticesForLater.size() < kMaxNoticesForLater)
            _noticesForLater.emplace_back(there,
                                          encodeNodeMessage({NodeMessage::Kind::Left, sessionId, here, there,
                                                             _link->self(), sessionMessage("peer-left", sessionId)}));
    }
}

void SignalRouter::sweep(SteadyTime now)
{
    while (!_unconfirmed.empty() && _unconfirmed.front().first <= now) {
        const std::string sessionId = std::move(_unconfirmed.front().second);
        _unconfirmed.pop_front();
        const Call *call = _calls.find(sessionId);
        if (!call || call->confirmed || call->remote != RemoteParty::Callee)
            continue;
        const std::string caller = call->caller;
        const std::string target = call->callee;
        _calls.remove(sessionId);
        _sendToDesk(caller, callErrorMessage("Desk " + target + " did not answer in time, please try again"));
        // Its node may still take the call later: it then learns the caller has gone.
        if (_link)
            _link->sendToDesk(target,
                              encodeNodeMessage({NodeMessage::Kind::Left, sessionId, caller, target, _link->self(),
                                                 sessionMessage("peer-left", sessionId)}),
                              {});
    }
}

JsonObjectWriter &SignalRouter::_withIceServers(JsonObjectWriter &writer, std::string_view deskId) const
{
    if (_iceServers) {
        if (const std::string servers = _iceServers(deskId); !servers.empty())
            writer.addRaw("iceServers", servers);
    }
    return writer;
}

void SignalRouter::_callError(ConnectionId connection, std::string_view text)
{
    _outbox.deliver(connection, callErrorMessage(text));
}

void SignalRouter::_sendToDesk(std::string_view deskId, std::string message)
{
    if (const OnlineDesk *desk = _desks.find(deskId))
        _outbox.deliver(desk->connection, std::move(message));
}

} // namespace marlox::signaling
