#pragma once

#include "string_hash.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marlox::signaling {

struct Call {
    std::string caller; // desk ID
    std::string callee; // desk ID
    bool answered = false;
};

// The calls in progress, by session ID, behind the same kind of narrow interface as the registry.
class CallTable {
public:
    virtual ~CallTable() = default;
    // Adds the call; false if the session ID is taken.
    virtual bool add(std::string_view sessionId, Call call) = 0;
    virtual const Call *find(std::string_view sessionId) const = 0;
    virtual void markAnswered(std::string_view sessionId) = 0;
    virtual std::optional<Call> remove(std::string_view sessionId) = 0;
    // Removes every call the desk is a party of; returns them with their session IDs.
    virtual std::vector<std::pair<std::string, Call>> removeAllOf(std::string_view deskId) = 0;
    // Calls in progress that the desk placed.
    virtual std::size_t placedBy(std::string_view deskId) const = 0;
    virtual std::size_t size() const = 0;
};

class MemoryCallTable final : public CallTable {
public:
    bool add(std::string_view sessionId, Call call) override;
    const Call *find(std::string_view sessionId) const override;
    void markAnswered(std::string_view sessionId) override;
    std::optional<Call> remove(std::string_view sessionId) override;
    std::vector<std::pair<std::string, Call>> removeAllOf(std::string_view deskId) override;
    std::size_t placedBy(std::string_view deskId) const override;
    std::size_t size() const override { return _calls.size(); }

private:
    struct DeskCalls {
        std::vector<std::string> sessionIds; // as caller or callee
        std::size_t placed = 0;
    };
    void _unlink(const std::string &deskId, std::string_view sessionId, bool placed);

    std::unordered_map<std::string, Call, StringHash, std::equal_to<>> _calls;
    std::unordered_map<std::string, DeskCalls, StringHash, std::equal_to<>> _byDesk;
};

} // namespace marlox::signaling
