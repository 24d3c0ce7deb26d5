#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace marlox::signaling {

// Reads the frames a client sends, as their bytes arrive, into whole messages. It holds the bytes read and
// not handled yet in one buffer that starts small, inside the reader, so that an idle connection keeps
// nothing else; it grows for a larger frame or when reads keep filling it, and goes back to the small one
// once it is empty. A message split into fragments is put together in the same buffer.
class FrameReader {
public:
    enum class Kind : std::uint8_t {
        NeedMore, // nothing complete yet: read more
        Text,     // a whole text message (valid UTF-8)
        Binary,   // a whole binary message
        Ping,
        Pong,
        Close,
        Fail, // the peer broke the protocol (or a bound): close with `code`
    };
    struct Frame {
        Kind kind = Kind::NeedMore;
        // The message, the ping or pong data or the close reason; valid until the next call to the reader.
        std::string_view payload;
        // Close: the code the peer sent (0 when none). Fail: the code to close with.
        std::uint16_t code = 0;
        std::string_view failure; // Fail: what was wrong, for the log
    };

    // What the buffer holds when it is not larger; big enough for the messages desks send while a call
    // is set up, so that each takes one read.
    static constexpr std::size_t kSmallBytes = 512;
    // Reads that keep filling the buffer double it, up to this, so that a busy peer takes fewer reads.
    static constexpr std::size_t kMaxReadAheadBytes = 64 * 1024;

    explicit FrameReader(std::size_t maxMessageBytes);
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // Room for the next read; valid until commit(), and no other call may come in between.
    std::span<char> prepare();
    void commit(std::size_t bytes);
    // Bytes that were read before (with the upgrade request).
    void append(std::string_view bytes);
    // The next complete message or control frame, or NeedMore.
    Frame next();
    // Forgets what is held (after the close, nothing read counts any more).
    void discard();

    // Bytes read and not handed out yet, and the buffer's size (for tests and the fuzz target).
    std::size_t held() const { return _end - _start; }
    std::size_t capacity() const { return _capacity; }

private:
    Frame _fail(std::uint16_t code, std::string_view why);
    void _reserve(std::size_t capacity);

    std::unique_ptr<char[]> _large; // the buffer while it is larger than the small one
    char *_data;                    // _small or _large
    std::size_t _capacity = kSmallBytes;
    std::size_t _maxMessage;
    // [0, _assembled): the fragments of the message so far; [_start, _end): bytes not parsed yet.
    std::size_t _assembled = 0;
    std::size_t _start = 0;
    std::size_t _end = 0;
    std::size_t _need = 0;      // bytes from _start that the frame begun needs, when NeedMore was answered
    std::size_t _validated = 0; // bytes of the assembled text message known to be UTF-8
    bool _inMessage = false;    // a fragmented message has begun
    bool _text = false;         // ... and it is text
    bool _handedOut = false;    // the assembled message was handed out: the next call forgets it
    bool _readFilled = false;   // the last read took all the room it had
    bool _failed = false;
    char _small[kSmallBytes];
};

} // namespace marlox::signaling
