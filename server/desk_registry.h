#pragma once

#include "string_hash.h"

#include <cstdint>
#include <functional>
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

// The outcome of adding a desk to the registry.
struct DeskAdded {
    enum class Outcome : std::uint8_t {
        Added,
        Online,      // the ID is online already (on this node or another); its holder keeps it
        Unavailable, // the registry cannot decide now (a cluster node cut off from its store)
    };
    Outcome outcome = Outcome::Added;
    std::size_t totalOnline = 0; // desks online in the whole namespace once this one is added
};

// The online desks, by desk ID. Only this interface is known to the routing, so a server spread over
// several nodes keeps the namespace in a shared store and the desks it holds itself here.
class DeskRegistry {
public:
    using AddDone = std::function<void(DeskAdded)>;

    virtual ~DeskRegistry() = default;
    // Adds the desk unless its ID is online already (then the holder stays). `done` runs once with the
    // outcome: at once when the registry is local, later when it must ask a shared store.
    virtual void add(std::string_view deskId, OnlineDesk desk, AddDone done) = 0;
    // Removes the desk if that connection still holds its ID.
    virtual bool remove(std::string_view deskId, ConnectionId connection) = 0;
    // A desk held on this node.
    virtual const OnlineDesk *find(std::string_view deskId) const = 0;
    // Desks online in the whole namespace (as last learnt, for a shared one).
    virtual std::size_t onlineCount() const = 0;
    // Desks held on this node.
    virtual std::size_t localCount() const = 0;
};

class MemoryDeskRegistry final : public DeskRegistry {
public:
    void add(std::string_view deskId, OnlineDesk desk, AddDone done) override;
    bool remove(std::string_view deskId, ConnectionId connection) override;
    const OnlineDesk *find(std::string_view deskId) const override;
    std::size_t onlineCount() const override { return _desks.size(); }
    std::size_t localCount() const override { return _desks.size(); }

    // The synchronous add underneath, for a registry that keeps its node's desks here.
    bool tryAdd(std::string_view deskId, OnlineDesk desk);
    template <typename Visit> void forEach(Visit visit) const
    {
        for (const auto &[deskId, desk] : _desks)
            visit(deskId, desk);
    }

private:
    std::unordered_map<std::string, OnlineDesk, StringHash, std::equal_to<>> _desks;
};

} // namespace marlox::signaling
