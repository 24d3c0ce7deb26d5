#pragma once

#include <string>
#include <string_view>

namespace marlox::signaling {

inline constexpr std::size_t kMaxDeskIdLength = 64;

// What a desk tells about itself in the query of its /desktop URL; the values are percent-decoded.
struct DeskRegistration {
    std::string deskId;
    std::string name;
    std::string os;
};

// The request target of a WebSocket upgrade, read as a registration.
struct DesktopTarget {
    bool isDesktopPath = false;    // the path is exactly /desktop
    DeskRegistration registration; // meaningful when `refusal` is empty
    std::string refusal;           // why the desk cannot register, for the close reason
};

DesktopTarget parseDesktopTarget(std::string_view target);

// Empty when `deskId` is acceptable, otherwise a short reason.
std::string_view deskIdProblem(std::string_view deskId);

// Decodes %XX escapes and '+' (a space in query strings). A malformed escape stays as written.
std::string percentDecode(std::string_view text);

} // namespace marlox::signaling
