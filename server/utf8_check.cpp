#include "utf8_check.h"

#include <cstdint>
#include <cstring>

namespace marlox::signaling {

Utf8Scan scanUtf8(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Messages are mostly ASCII: eight bytes at a time while no high bit is set.
        if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must fall in (the tighter ranges rule
        // out overlong forms, surrogates and code points above U+10FFFF).
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        } else {
            return {false, i};
        }
        // What is there of the sequence must fit, even when the rest has not arrived yet.
        const std::size_t present = size - i < length ? size - i : length;
        for (std::size_t k = 1; k < present; ++k) {
            const std::uint8_t next = bytes[i + k];
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xbf))
                return {false, i};
        }
        if (present < length)
            return {true, i};
        i += length;
    }
    return {true, i};
}

} // namespace marlox::signaling
