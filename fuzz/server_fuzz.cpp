// libFuzzer target for the signaling server's socket-free core.
// 1. Routing: the input is a run of messages separated by newlines; in each, the first byte picks which of
//    three registered desks sends it (its high bit first makes that desk drop and register again; bit 6
//    makes the random source fail for the session ID it may need), the rest is the message text. Every
//    message the router sends must be a JSON object with a string "type" and go to a desk that is online.
// 2. Frames: the same bytes, as a client's WebSocket stream, read whole and read in pieces, must give the
//    same frames, each within the bounds, text always UTF-8, and the buffer never beyond what they need.
// 3. Node messages: the same bytes, cut at NUL bytes, as what other nodes of a cluster publish. Each piece
//    that reads as a node message is written back byte for byte and goes to a cluster node's router, which
//    must deliver only JSON objects with a string "type" to desks that are online. The whole input, sealed,
//    opens to itself on its own channel only, and is not taken for sealed as it stands.

#include "frame_reader.h"
#include "node_message.h"
#include "server_log.h"
#include "signal_router.h"
#include "utf8_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

constexpr std::size_t kMaxMessage = 300;

struct ReadFrame {
    FrameReader::Kind kind;
    std::string payload;
    std::uint16_t code;
    bool operator==(const ReadFrame &) const = default;
};

// Feeds `bytes` to a reader `piece` bytes at a time at most, until it fails or the bytes run out.
std::vector<ReadFrame> readFrames(std::string_view bytes, std::size_t piece)
{
    FrameReader reader(kMaxMessage);
    std::vector<ReadFrame> frames;
    std::size_t offset = 0;
    for (;;) {
        for (FrameReader::Frame frame = reader.next(); frame.kind != FrameReader::Kind::NeedMore;
             frame = reader.next()) {
            const bool control = frame.kind == FrameReader::Kind::Ping || frame.kind == FrameReader::Kind::Pong ||
                                 frame.kind == FrameReader::Kind::Close;
            if (frame.payload.size() > (control ? 125 : kMaxMessage))
                std::abort();
            if (frame.kind == FrameReader::Kind::Text) {
                const Utf8Scan scan = scanUtf8(frame.payload);
                if (!scan.valid || scan.whole != frame.payload.size())
                    std::abort();
            }
            frames.push_back({frame.kind, std::string(frame.payload), frame.code});
            if (frame.kind == FrameReader::Kind::Fail)
                return frames;
        }
        if (offset == bytes.size())
            return frames;
        const std::span<char> room = reader.prepare();
        // The buffer holds a message, one frame and what a read may add; never more.
        if (reader.capacity() > kMaxMessage + 2 * 14 + 125 + FrameReader::kMaxReadAheadBytes)
            std::abort();
        const std::size_t n = std::min({room.size(), piece, bytes.size() - offset});
        std::memcpy(room.data(), bytes.data() + offset, n);
        reader.commit(n);
        offset += n;
    }
}

// The other nodes, as far as a cluster node's router can tell: always there, taking every message.
struct AnyNodes final : NodeLink {
    std::string_view self() const override { return "here.1"; }
    bool reachable() const override { return true; }
    void sendToDesk(std::string_view, std::string message, std::function<void(bool)> delivered) override
    {
        if (!parseNodeMessage(message))
            std::abort(); // a node writes only what nodes read
        if (delivered)
            delivered(true);
    }
};

void readNodeMessages(std::string_view bytes)
{
    static const NodeSeal seal("a secret of the fuzz target, 32 characters or more");
    const std::string sealed = seal.seal("marlox:to:A", 7, bytes);
    const auto opened = seal.open("marlox:to:A", sealed);
    if (!opened || opened->sequence != 7 || opened->message != bytes || seal.open("marlox:to:B", sealed) ||
        seal.open("marlox:to:A", bytes))
        std::abort();

    MemoryDeskRegistry desks;
    MemoryCallTable calls;
    CheckingOutbox outbox;
    AnyNodes nodes;
    unsigned nextSession = 0;
    SignalRouter router(
        desks, calls, outbox, [&] { return "s" + std::to_string(++nextSession); }, RoutingLimits{4, 3}, &nodes);
    for (std::size_t i = 0; i < kDeskIds.size(); ++i) {
        outbox.online[i] = true;
        if (!router.registerDesk(i + 1, DeskRegistration{std::string(kDeskIds[i]), "Desk", "macos"}).empty())
            std::abort();
    }
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
        if (const std::optional<NodeMessage> message = parseNodeMessage(piece)) {
            if (encodeNodeMessage(*message) != piece)
                std::abort();
            router.handleNodeMessage(*message);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    setEventLogEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::vector<ReadFrame> whole = readFrames(bytes, bytes.size());
    const std::size_t piece = size > 0 ? data[0] % 7 + 1 : 1;
    if (readFrames(bytes, piece) != whole)
        std::abort();
    readNodeMessages(bytes);

    MemoryDeskRegistry desks;
    MemoryCallTable calls;
    CheckingOutbox outbox;
    outbox.desks = &desks;
    // Short, predictable session IDs ("s1", "s2", ...) so that inputs can name the sessions they made.
    unsigned nextSession = 0;
    bool randomSourceFails = false;
    constexpr RoutingLimits kLimits{4, 3};
    SignalRouter router(
        desks, calls, outbox,
        [&]() -> std::string {
            if (randomSourceFails)
                throw std::runtime_error("the system's random source failed");
            return "s" + std::to_string(++nextSession);
        },
        kLimits);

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
        randomSourceFails = selector & 0x40;
        const std::size_t callsBefore = calls.size();
        router.handleMessage(desk + 1, kDeskIds[desk], record.substr(1));
        // Without a session ID, no call is made.
        if (randomSourceFails && calls.size() > callsBefore)
            std::abort();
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
