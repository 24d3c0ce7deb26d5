/*
 * Parses masked client frames in place from one buffer and hands out views into it. The caller
 * pairs prepare() and commit() around each read, then calls next() until it answers NeedMore.
 * Fragments gather in [0, _assembled) and unparsed bytes lie in [_start, _end); _assembled never
 * passes _start, since a fragment leaves its header behind when it moves to the front. next()
 * notes in _need how much the frame begun requires, and prepare() sizes the buffer by it. A
 * failure is final: next() answers Fail from then on.
 */
#include "frame_reader.h"

#include "utf8_check.h"
#include "websocket_frame.h"

#include <algorithm>
#include <cstring>

namespace marlox::signaling {

namespace {

// A client masks every frame with a 4-byte key, repeated over the payload.
void unmask(std::uint8_t *payload, std::size_t size, const std::uint8_t key[4])
{
    // The key is doubled to eight bytes so that the payload can be XORed a word at a time; memcpy
    // allows any alignment, and the result does not depend on the machine's byte order.
    std::uint8_t keyTwice[8];
    std::memcpy(keyTwice, key, 4);
    std::memcpy(keyTwice + 4, key, 4);
    std::uint64_t keyWord;
    std::memcpy(&keyWord, keyTwice, 8);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, payload + i, 8);
        word ^= keyWord;
        std::memcpy(payload + i, &word, 8);
    }
    // The word loop stops at a multiple of 8, so key[i % 4] is still in step: with 13 bytes the
    // tail runs from i = 8 to 12 and starts at key[0].
    for (; i < size; ++i)
        payload[i] ^= key[i % 4];
}

bool isControl(std::uint8_t opcode)
{
    return opcode & 0x8;
}

} // namespace

FrameReader::FrameReader(std::size_t maxMessageBytes)
    : _data(_small)
    , _maxMessage(maxMessageBytes)
{}

// The first _end bytes are copied, so `capacity` must be at least _end.
void FrameReader::_reserve(std::size_t capacity)
{
    // Only [0, _assembled) and [_start, _end) are kept; prepare() has moved the second next to the first.
    if (capacity <= kSmallBytes) {
        if (_data != _small) {
            std::memcpy(_small, _data, _end);
            _data = _small;
            _large.reset();
            _capacity = kSmallBytes;
        }
        return;
    }
    if (capacity == _capacity)
        return;
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    // The copy comes before _large is replaced, because _data may point into the block that the
    // assignment frees.
    std::memcpy(larger.get(), _data, _end);
    _large = std::move(larger);
    _data = _large.get();
    _capacity = capacity;
}

std::span<char> FrameReader::prepare()
{
    if (_handedOut) {
        _handedOut = false;
        _assembled = 0;
        _validated = 0;
    }
    // What was parsed is gone: the bytes still to parse move up to the message being put together.
    if (_start > _assembled) {
        std::memmove(_data + _assembled, _data + _start, _end - _start);
        _end -= _start - _assembled;
        _start = _assembled;
    }
    const std::size_t held = _end - _start;
    // Room for the frame begun, and at least one byte more than is held.
    std::size_t wanted = _assembled + std::max(_need, held + 1);
    // A 512-byte buffer filled by the last read grows to 1024, then 2048 and on up to 64 KiB; a
    // frame that needs more still gets it, as `wanted` is only raised here.
    if (_readFilled)
        wanted = std::max(wanted, std::min(2 * _capacity, kMaxReadAheadBytes));
    else if (_assembled == 0 && held == 0)
        wanted = kSmallBytes; // nothing held: back to the small buffer
    else
        wanted = std::max(wanted, _capacity); // never shrinks below what is held
    _reserve(std::max(wanted, kSmallBytes));
    return {_data + _end, _capacity - _end};
}

void FrameReader::commit(std::size_t bytes)
{
    // Must be worked out before _end moves, as it compares with the room prepare() offered.
    _readFilled = bytes == _capacity - _end;
    _end += bytes;
}

void FrameReader::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // prepare() closes the gap before _start, which _reserve relies on, and drops a message
    // already handed out.
    prepare();
    if (bytes.size() > _capacity - _end)
        _reserve(_end + bytes.size());
    std::memcpy(_data + _end, bytes.data(), bytes.size());
    _end += bytes.size();
}

void FrameReader::discard()
{
    _assembled = _start = _end = _need = _validated = 0;
    _inMessage = _handedOut = false;
}

FrameReader::Frame FrameReader::_fail(std::uint16_t code, std::string_view why)
{
    _failed = true;
    return Frame{Kind::Fail, {}, code, why};
}

FrameReader::Frame FrameReader::next()
{
    if (_failed)
        return Frame{Kind::Fail, {}, close_code::kProtocolError, "the connection failed before"};
    if (_handedOut) {
        // The message handed out last was at the front of the buffer; its room is free again.
        _handedOut = false;
        _assembled = 0;
        _validated = 0;
    }
    for (;;) {
        auto *frame = reinterpret_cast<std::uint8_t *>(_data + _start);
        const std::size_t available = _end - _start;
        if (available < 2) {
            _need = 2;
            return {};
        }
        const std::uint8_t opcode = frame[0] & 0x0f;
        const bool fin = frame[0] & 0x80;
        const bool reserved = frame[0] & 0x70; // no extension is agreed, so no reserved bit may be set
        const bool masked = frame[1] & 0x80;
        const std::uint8_t shortLength = frame[1] & 0x7f;
        // A masked frame with a 16-bit length has 2 + 2 + 4 = 8 header bytes, one with a 64-bit
        // length 2 + 8 + 4 = 14.
        std::size_t headerSize = 2 + (shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0) + (masked ? 4 : 0);
        if (available < headerSize) {
            _need = headerSize;
            return {};
        }
        // Control frames may come between the fragments of a message, so only the data opcodes are
        // tested against _inMessage.
        switch (static_cast<Opcode>(opcode)) {
        case Opcode::Text:
        case Opcode::Binary:
            if (_inMessage)
                return _fail(close_code::kProtocolError, "a new message began inside a fragmented one");
            break;
        case Opcode::Continuation:
            if (!_inMessage)
                return _fail(close_code::kProtocolError, "a continuation frame without a message");
            break;
        case Opcode::Close:
        case Opcode::Ping:
        case Opcode::Pong:
            if (!fin)
                return _fail(close_code::kProtocolError, "a fragmented control frame");
            // This also rules out the markers 126 and 127, so a control frame never gets as far as
            // an extended length.
            if (shortLength > kMaxControlPayloadBytes)
                return _fail(close_code::kProtocolError, "a control frame longer than 125 bytes");
            break;
        default:
            return _fail(close_code::kProtocolError, "a reserved opcode");
        }
        if (reserved)
            return _fail(close_code::kProtocolError, "reserved bits set");
        if (!masked)
            return _fail(close_code::kProtocolError, "an unmasked frame");
        std::uint64_t length = shortLength;
        if (shortLength == 126) {
            length = std::uint64_t(frame[2]) << 8 | frame[3];
            if (length < 126)
                return _fail(close_code::kProtocolError, "a length not in its shortest form");
        } else if (shortLength == 127) {
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = length << 8 | frame[2 + i];
            if (length < 0x10000)
                return _fail(close_code::kProtocolError, "a length not in its shortest form");
        }
        if (!isControl(opcode)) {
            // For fragments the limit is on the running total: with a limit of 1000 and 900
            // assembled, 101 more bytes are refused. _assembled never exceeds _maxMessage, so the
            // subtraction cannot wrap, whereas adding a 64-bit length from the peer could.
            // Checking before the payload has arrived also keeps _need bounded.
            const std::size_t before = _inMessage ? _assembled : 0;
            if (length > _maxMessage - before)
                return _fail(close_code::kTooBig, "message too big");
        }
        // Nothing has been consumed yet, so the header is parsed again from _start once more bytes
        // are there.
        if (available - headerSize < length) {
            _need = headerSize + static_cast<std::size_t>(length);
            return {};
        }
        _need = 0;
        std::uint8_t *payload = frame + headerSize;
        const auto size = static_cast<std::size_t>(length);
        // The key is the last four bytes of the header. A payload is unmasked only once, because
        // _start moves past it right after.
        unmask(payload, size, frame + headerSize - 4);
        _start += headerSize + size;
        const std::string_view data(reinterpret_cast<const char *>(payload), size);

        switch (static_cast<Opcode>(opcode)) {
        case Opcode::Ping:
            return Frame{Kind::Ping, data};
        case Opcode::Pong:
            return Frame{Kind::Pong, data};
        case Opcode::Close: {
            if (size == 0)
                return Frame{Kind::Close};
            if (size == 1)
                return _fail(close_code::kProtocolError, "a close frame of one byte");
            const auto code = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
            if (!isValidCloseCode(code))
                return _fail(close_code::kProtocolError, "a close code that may not be sent");
            const std::string_view reason = data.substr(2);
            const Utf8Scan scan = scanUtf8(reason);
            if (!scan.valid || scan.whole != reason.size())
                return _fail(close_code::kProtocolError, "a close reason that is not UTF-8");
            return Frame{Kind::Close, reason, code};
        }
        default:
            break;
        }

        if (!_inMessage && fin) {
            // A message in one frame, the usual case: handed out where it lies.
            if (opcode == static_cast<std::uint8_t>(Opcode::Text)) {
                const Utf8Scan scan = scanUtf8(data);
                if (!scan.valid || scan.whole != size)
                    return _fail(close_code::kBadPayload, "text that is not UTF-8");
                return Frame{Kind::Text, data};
            }
            return Frame{Kind::Binary, data};
        }
        if (!_inMessage) {
            _inMessage = true;
            // Continuation frames do not carry the type, so it is remembered from the first
            // fragment.
            _text = opcode == static_cast<std::uint8_t>(Opcode::Text);
        }
        // A fragment: its payload joins the ones before it at the front of the buffer.
        std::memmove(_data + _assembled, payload, size);
        _assembled += size;
        // A character may be split between fragments, so bytes after the last whole one are
        // scanned again with the next fragment: E2 82 followed by AC validates 0 bytes first and 3
        // afterwards. At the final fragment nothing may be left over.
        if (_text) {
            const Utf8Scan scan = scanUtf8(std::string_view(_data + _validated, _assembled - _validated));
            _validated += scan.whole;
            if (!scan.valid || (fin && _validated != _assembled))
                return _fail(close_code::kBadPayload, "text that is not UTF-8");
        }
        if (fin) {
            _inMessage = false;
            _handedOut = true;
            return Frame{_text ? Kind::Text : Kind::Binary, std::string_view(_data, _assembled)};
        }
    }
}

} // namespace marlox::signaling
