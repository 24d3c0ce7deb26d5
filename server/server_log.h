#pragma once

#include <initializer_list>
#include <string_view>

namespace marlox::signaling {

// One line on stderr per event worth knowing. Lines never carry a URL query: it holds device names.
void logEvent(std::string_view line);
// The same, from parts joined only when events are logged: routing builds no text for a muted log.
void logEvent(std::initializer_list<std::string_view> parts);
// Events can be muted (load tests); start-up and shut-down lines use logAlways.
void setEventLogEnabled(bool enabled);
void logAlways(std::string_view line);

} // namespace marlox::signaling
