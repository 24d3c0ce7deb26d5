#pragma once

#include <cstddef>
#include <string_view>

namespace marlox::signaling {

// How much of a text is UTF-8 as a WebSocket text message must be: no overlong forms, no surrogates,
// nothing above U+10FFFF.
struct Utf8Scan {
    bool valid = true;     // no byte so far breaks the rules
    std::size_t whole = 0; // bytes that form whole characters; the rest begins one that is not complete
};

// A message that is still arriving may end inside a character: `whole` then stops short of its end, and
// the check goes on from there when more has come. A finished message is valid only if `whole` is its size.
Utf8Scan scanUtf8(std::string_view text);

} // namespace marlox::signaling
