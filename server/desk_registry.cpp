/*
 * Keeps desks in one hash map, where the first holder of an ID wins.
 */
#include "desk_registry.h"

namespace marlox::signaling {

void MemoryDeskRegistry::add(std::string_view deskId, OnlineDesk desk, AddDone done)
{
    const bool added = tryAdd(deskId, std::move(desk));
    done(DeskAdded{added ? DeskAdded::Outcome::Added : DeskAdded::Outcome::Online, _desks.size()});
}

bool MemoryDeskRegistry::tryAdd(std::string_view deskId, OnlineDesk desk)
{
    return _desks.try_emplace(std::string(deskId), std::move(desk)).second;
}

// The connection is compared so that a late remove from a former holder cannot take the ID from
// the connection that registered it since.
bool MemoryDeskRegistry::remove(std::string_view deskId, ConnectionId connection)
{
    const auto it = _desks.find(deskId);
    if (it == _desks.end() || it->second.connection != connection)
        return false;
    _desks.erase(it);
    return true;
}

// The pointer leads into the map and is valid until that desk is removed.
const OnlineDesk *MemoryDeskRegistry::find(std::string_view deskId) const
{
    const auto it = _desks.find(deskId);
    return it == _desks.end() ? nullptr : &it->second;
}

} // namespace marlox::signaling
