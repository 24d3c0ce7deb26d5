/*
 * Writes log lines to stderr, each with a UTC timestamp in front. Both logEvent forms check the
 * mute switch before they reach writeLine, while logAlways goes straight to it.
 */
#include "server_log.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace marlox::signaling {

namespace {

bool eventsEnabled = true;

void writeLine(std::string_view line)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
    std::string text;
    text.reserve(stampLength + line.size() + 1);
    text.append(stamp, stampLength);
    text.append(line);
    text.push_back('\n');
    // The whole line goes out in one call, so that lines from different threads do not mix.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

void setEventLogEnabled(bool enabled)
{
    eventsEnabled = enabled;
}

void logEvent(std::string_view line)
{
    if (eventsEnabled)
        writeLine(line);
}

void logEvent(std::initializer_list<std::string_view> parts)
{
    if (!eventsEnabled)
        return;
    std::string line;
    for (const std::string_view part : parts)
        line += part;
    writeLine(line);
}

void logAlways(std::string_view line)
{
    writeLine(line);
}

} // namespace marlox::signaling
