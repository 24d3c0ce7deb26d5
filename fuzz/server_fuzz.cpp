// libFuzzer target for the signaling server's routing core. The input is a run of messages separated by
// newlines; in each, the first byte picks which of three registered desks sends it (its high bit first
// makes that desk drop and register again), the rest is the message text. Every message the router sends
// must be a JSON object with a string "type" and go to a desk that is online.

#include "server_log.h"
#include "signal_router.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace marlox::signaling;

namespace {

constexpr std::array<std::string_view, 3> kDeskIds = {"A", "B", "C"};

struct CheckingOutbox final : Outbox {
    const DeskRegistry *desks = nullptr;
    std::array<bool, 3> online{};

    void deliver(ConnectionId to, std::string message) override
    {
        if (to == 0 || to > online.size() || !online[to - 1])
            std::abort(); // a message for a connection that holds no desk
        const auto parsed = nlohmann::json::parse(message, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("type") || !parsed["type"].is_string())
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    setEventLogEnabled(false);
    MemoryDeskRegistry desks;
    MemoryCallTable calls;
    CheckingOutbox outbox;
    outbox.desks = &desks;
    // Short, predictable session IDs ("s1", "s2", ...) so that inputs can name the sessions they made.
    unsigned nextSession = 0;
    constexpr RoutingLimits kLimits{4, 3};
    SignalRouter router(
        desks, calls, outbox, [&nextSession] { return "s" + std::to_string(++nextSession); }, kLimits);

    // Connection IDs are 1 to 3: one per desk, reused when a desk registers again.
    for (std::size_t i = 0; i < kDeskIds.size(); ++i) {
        outbox.online[i] = true;
        if (!router.registerDesk(i + 1, DeskRegistration{std::string(kDeskIds[i]), "Desk", "macos"}).empty())
            std::abort();
    }

    std::string_view input(reinterpret_cast<const char *>(data), size);
    while (!input.empty()) {
        const auto end = input.find('\n');
        const std::string_view record = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (record.empty())
            continue;
        const auto selector = static_cast<std::uint8_t>(record[0]);
        const std::size_t desk = selector % kDeskIds.size();
        if (selector & 0x80) {
            router.deskLeft(desk + 1, kDeskIds[desk]);
            outbox.online[desk] = false;
            if (desks.find(kDeskIds[desk]) != nullptr)
                std::abort();
            outbox.online[desk] = true;
            if (!router.registerDesk(desk + 1, DeskRegistration{std::string(kDeskIds[desk]), "Desk", "macos"}).empty())
                std::abort();
        }
        router.handleMessage(desk + 1, kDeskIds[desk], record.substr(1));
        // No desk holds more calls than it may place, nor more waiting for its answer than it may.
        if (calls.size() > kLimits.maxCallsPerDesk * kDeskIds.size())
            std::abort();
        for (const std::string_view id : kDeskIds) {
            if (calls.placedBy(id) > kLimits.maxCallsPerDesk || calls.waitingFor(id) > kLimits.maxWaitingCallsPerDesk)
                std::abort();
        }
    }
    for (std::size_t i = 0; i < kDeskIds.size(); ++i)
        router.deskLeft(i + 1, kDeskIds[i]);
    if (calls.size() != 0 || desks.onlineCount() != 0)
        std::abort();
    return 0;
}
