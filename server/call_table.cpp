#include "call_table.h"

#include <algorithm>

namespace marlox::signaling {

bool MemoryCallTable::add(std::string_view sessionId, Call call)
{
    const auto [it, added] = _calls.try_emplace(std::string(sessionId), std::move(call));
    if (!added)
        return false;
    DeskCalls &caller = _byDesk[it->second.caller];
    caller.sessionIds.push_back(it->first);
    ++caller.placed;
    _byDesk[it->second.callee].sessionIds.push_back(it->first);
    return true;
}

const Call *MemoryCallTable::find(std::string_view sessionId) const
{
    const auto it = _calls.find(sessionId);
    return it == _calls.end() ? nullptr : &it->second;
}

void MemoryCallTable::markAnswered(std::string_view sessionId)
{
    if (const auto it = _calls.find(sessionId); it != _calls.end())
        it->second.answered = true;
}

void MemoryCallTable::_unlink(const std::string &deskId, std::string_view sessionId, bool placed)
{
    const auto it = _byDesk.find(deskId);
    if (it == _byDesk.end())
        return;
    auto &ids = it->second.sessionIds;
    ids.erase(std::remove(ids.begin(), ids.end(), sessionId), ids.end());
    if (placed)
        --it->second.placed;
    if (ids.empty())
        _byDesk.erase(it);
}

std::optional<Call> MemoryCallTable::remove(std::string_view sessionId)
{
    const auto it = _calls.find(sessionId);
    if (it == _calls.end())
        return std::nullopt;
    const std::string id = it->first;
    Call call = std::move(it->second);
    _calls.erase(it);
    _unlink(call.caller, id, true);
    _unlink(call.callee, id, false);
    return call;
}

std::vector<std::pair<std::string, Call>> MemoryCallTable::removeAllOf(std::string_view deskId)
{
    std::vector<std::pair<std::string, Call>> removed;
    const auto it = _byDesk.find(deskId);
    if (it == _byDesk.end())
        return removed;
    const std::vector<std::string> ids = it->second.sessionIds;
    for (const std::string &id : ids) {
        if (auto call = remove(id))
            removed.emplace_back(id, std::move(*call));
    }
    return removed;
}

std::size_t MemoryCallTable::placedBy(std::string_view deskId) const
{
    const auto it = _byDesk.find(deskId);
    return it == _byDesk.end() ? 0 : it->second.placed;
}

} // namespace marlox::signaling
