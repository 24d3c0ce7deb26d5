#pragma once

#include <string>

namespace marlox::signaling {

// A fresh session ID: 128 bits from the kernel's CSPRNG, as 32 lower-case hex digits.
std::string randomSessionId();

} // namespace marlox::signaling
