#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace marlox::signaling {

// Lets hash maps keyed by std::string be searched with a string_view, without a temporary string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

} // namespace marlox::signaling
