/*
 * Appends WebSocket frames to the end of the caller's buffer and judges close codes. A close frame
 * is first assembled as a payload, then goes through the general frame writer.
 */
#include "websocket_frame.h"

#include "utf8_check.h"

namespace marlox::signaling {

void appendFrame(std::string &out, Opcode opcode, std::string_view payload)
{
    const std::size_t size = payload.size();
    char header[10];
    std::size_t headerSize = 2;
    header[0] = static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode));
    // The shortest length form is used, in network byte order: 125 fits the second byte itself,
    // while 300 becomes 126, 1, 44. The mask bit stays clear.
    if (size < 126) {
        header[1] = static_cast<char>(size);
    } else if (size <= 0xffff) {
        header[1] = 126;
        header[2] = static_cast<char>(size >> 8);
        header[3] = static_cast<char>(size);
        headerSize = 4;
    } else {
        header[1] = 127;
        for (int i = 0; i < 8; ++i)
            header[2 + i] = static_cast<char>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
        headerSize = 10;
    }
    out.append(header, headerSize);
    out.append(payload);
}

void appendCloseFrame(std::string &out, std::uint16_t code, std::string_view reason)
{
    if (code == 0) {
        appendFrame(out, Opcode::Close, {});
        return;
    }
    // The code takes two of the 125 bytes, leaving 123. If a three-byte character starts at offset
    // 122, the scan stops before it and 122 bytes remain.
    if (reason.size() > kMaxControlPayloadBytes - 2)
        reason = reason.substr(0, scanUtf8(reason.substr(0, kMaxControlPayloadBytes - 2)).whole);
    std::string payload;
    payload.reserve(2 + reason.size());
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xff));
    payload.append(reason);
    appendFrame(out, Opcode::Close, payload);
}

bool isValidCloseCode(std::uint16_t code)
{
    // 1004 to 1006 and 1014 up to 2999 are reserved and never sent; from 3000 on, codes belong to
    // libraries and applications.
    if (code >= 1000 && code <= 1013)
        return code < 1004 || code > 1006;
    return code >= 3000;
}

} // namespace marlox::signaling
