#pragma once

#include <string_view>

namespace marlox::signaling {

// One line on stderr per event worth knowing. Lines never carry a URL query: it holds device names.
void logEvent(std::string_view line);
// Events can be muted (load tests); start-up and shut-down lines use logAlways.
void setEventLogEnabled(bool enabled);
void logAlways(std::string_view line);

} // namespace marlox::signaling
