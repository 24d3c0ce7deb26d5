/*
 * Keeps calls by session ID together with a list and two counts for each desk, so that questions
 * about one desk need no walk over the whole table. Each entry holds pointers to the records of
 * both its desks and its slot in their lists; add() sets these and _unlink() keeps them true.
 * Entries and desk records point at each other, so both maps must keep their elements in place
 * while others come and go.
 */
#include "call_table.h"

namespace marlox::signaling {

namespace {

constexpr int kCaller = 0;
constexpr int kCallee = 1;

} // namespace

bool MemoryCallTable::add(std::string_view sessionId, Call call)
{
    // _unlink() tells the two sides of a call apart by their desk record, which would be
    // impossible if both were the same desk.
    if (call.caller == call.callee)
        return false;
    const auto [it, added] = _calls.try_emplace(std::string(sessionId), Entry{std::move(call)});
    if (!added)
        return false;
    // The call has been moved into the entry, so its desks are read from there from now on.
    Node &node = *it;
    Entry &entry = node.second;
    DeskCalls &caller = _byDesk[entry.call.caller];
    DeskCalls &callee = _byDesk[entry.call.callee];
    entry.desks[kCaller] = &caller;
    entry.desks[kCallee] = &callee;
    // The size before the push is the index the call is about to get.
    entry.slots[kCaller] = caller.calls.size();
    caller.calls.push_back(&node);
    entry.slots[kCallee] = callee.calls.size();
    callee.calls.push_back(&node);
    ++caller.placed;
    ++callee.waiting;
    return true;
}

const Call *MemoryCallTable::find(std::string_view sessionId) const
{
    const auto it = _calls.find(sessionId);
    return it == _calls.end() ? nullptr : &it->second.call;
}

void MemoryCallTable::markAnswered(std::string_view sessionId)
{
    const auto it = _calls.find(sessionId);
    // Returning early for an answered call keeps the callee's waiting count from dropping twice.
    if (it == _calls.end() || it->second.call.answered)
        return;
    it->second.call.answered = true;
    --it->second.desks[kCallee]->waiting;
}

void MemoryCallTable::confirm(std::string_view sessionId, std::string_view remoteNode)
{
    const auto it = _calls.find(sessionId);
    if (it == _calls.end())
        return;
    it->second.call.confirmed = true;
    it->second.call.remoteNode = remoteNode;
}

// Takes the call out of one desk's list by moving that list's last call into its place.
void MemoryCallTable::_unlink(Node &node, int side)
{
    Entry &entry = node.second;
    DeskCalls &desk = *entry.desks[side];
    const std::size_t slot = entry.slots[side];
    Node *last = desk.calls.back();
    // With calls A, B, C, taking out A puts C in slot 0 and leaves C, B. If the call is itself the
    // last, it is written over itself and then popped.
    desk.calls[slot] = last;
    Entry &moved = last->second;
    // The moved call may have this desk as caller or as callee, so the slot to correct is found by
    // comparing desk records.
    moved.slots[moved.desks[kCaller] == &desk ? kCaller : kCallee] = slot;
    desk.calls.pop_back();
    if (side == kCaller)
        --desk.placed;
    else if (!entry.call.answered)
        --desk.waiting;
}

// Drops a desk's record once its list is empty, so only desks with calls have one.
void MemoryCallTable::_eraseIfIdle(const std::string &deskId)
{
    if (const auto it = _byDesk.find(deskId); it != _byDesk.end() && it->second.calls.empty())
        _byDesk.erase(it);
}

std::optional<Call> MemoryCallTable::remove(std::string_view sessionId)
{
    const auto it = _calls.find(sessionId);
    if (it == _calls.end())
        return std::nullopt;
    // Both lists point at the map element, so they must let go of it before it is erased.
    _unlink(*it, kCaller);
    _unlink(*it, kCallee);
    Call call = std::move(it->second.call);
    _calls.erase(it);
    _eraseIfIdle(call.caller);
    _eraseIfIdle(call.callee);
    return call;
}

std::vector<std::pair<std::string, Call>> MemoryCallTable::removeIf(const std::function<bool(const Call &)> &match)
{
    // The IDs are gathered first because remove() erases from the map this loop walks.
    std::vector<std::string> picked;
    for (const auto &[sessionId, entry] : _calls) {
        if (match(entry.call))
            picked.push_back(sessionId);
    }
    std::vector<std::pair<std::string, Call>> removed;
    removed.reserve(picked.size());
    for (std::string &sessionId : picked) {
        std::optional<Call> call = remove(sessionId);
        removed.emplace_back(std::move(sessionId), std::move(*call));
    }
    return removed;
}

std::vector<std::pair<std::string, Call>> MemoryCallTable::removeAllOf(std::string_view deskId)
{
    std::vector<std::pair<std::string, Call>> removed;
    const auto deskIt = _byDesk.find(deskId);
    if (deskIt == _byDesk.end())
        return removed;
    DeskCalls &desk = deskIt->second;
    removed.reserve(desk.calls.size());
    // _unlink() changes only the other desk's list, so this one stays steady during the walk. Its
    // pointers to extracted calls are not followed again.
    for (Node *node : desk.calls) {
        Entry &entry = node->second;
        // Only the other desk's list needs the call taken out: this desk's list goes as a whole.
        const int otherSide = entry.desks[kCaller] == &desk ? kCallee : kCaller;
        _unlink(*node, otherSide);
        // This refers into the entry, so it must be used before the call is extracted. It cannot
        // name the desk being cleared, since add() refuses calls from a desk to itself.
        const std::string &other = otherSide == kCaller ? entry.call.caller : entry.call.callee;
        if (entry.desks[otherSide]->calls.empty())
            _byDesk.erase(other);
        auto extracted = _calls.extract(node->first);
        removed.emplace_back(std::move(extracted.key()), std::move(extracted.mapped().call));
    }
    _byDesk.erase(deskIt);
    return removed;
}

// Counts answered calls as well, until they are removed.
std::size_t MemoryCallTable::placedBy(std::string_view deskId) const
{
    const auto it = _byDesk.find(deskId);
    return it == _byDesk.end() ? 0 : it->second.placed;
}

std::size_t MemoryCallTable::waitingFor(std::string_view deskId) const
{
    const auto it = _byDesk.find(deskId);
    return it == _byDesk.end() ? 0 : it->second.waiting;
}

} // namespace marlox::signaling
