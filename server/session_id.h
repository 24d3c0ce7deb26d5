#pragma once

#include <string>

namespace marlox::signaling {

// A fresh session ID: 128 bits from the kernel's CSPRNG, as 32 lower-case hex digits. Throws
// std::runtime_error when the system's random source fails: without randomness no ID may be handed out.
std::string randomSessionId();

} // namespace marlox::signaling
