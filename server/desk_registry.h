#pragma once

#include "string_hash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace marlox::signaling {

using ConnectionId = std::uint64_t;

struct OnlineDesk {
    std::string name;
    std::string os;
    ConnectionId connection = 0;
};

// The desks that are online, by desk ID. Only this interface is known to the routing, so a server spread
// over several nodes can keep the registry in a shared store.
class DeskRegistry {
public:
    virtual ~DeskRegistry() = default;
    // Adds the desk unless its ID is online already (then false, and the holder stays).
    virtual bool add(std::string_view deskId, OnlineDesk desk) = 0;
    // Removes the desk if that connection still holds its ID.
    virtual bool remove(std::string_view deskId, ConnectionId connection) = 0;
    virtual const OnlineDesk *find(std::string_view deskId) const = 0;
    virtual std::size_t onlineCount() const = 0;
};

class MemoryDeskRegistry final : public DeskRegistry {
public:
    bool add(std::string_view deskId, OnlineDesk desk) override;
    bool remove(std::string_view deskId, ConnectionId connection) override;
    const OnlineDesk *find(std::string_view deskId) const override;
    std::size_t onlineCount() const override { return _desks.size(); }

private:
    std::unordered_map<std::string, OnlineDesk, StringHash, std::equal_to<>> _desks;
};

} // namespace marlox::signaling
