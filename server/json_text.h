#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marlox::signaling {

// Appends `text` as a JSON string literal, quotes included. `text` must already be valid UTF-8.
void appendJsonString(std::string &out, std::string_view text);

// Replaces every malformed UTF-8 sequence by U+FFFD, so that text taken from a URL can travel in a
// WebSocket text frame (which must hold valid UTF-8).
std::string sanitizeUtf8(std::string_view text);

// Builds one compact JSON object whose members keep the order in which they are added.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::size_t expectedSize = 128);
    JsonObjectWriter &add(std::string_view key, std::string_view value);
    JsonObjectWriter &addNumber(std::string_view key, std::uint64_t value);
    // A value that is already JSON text (an array the caller built), written as it is.
    JsonObjectWriter &addRaw(std::string_view key, std::string_view json);
    std::string take();

private:
    void _key(std::string_view key);

    std::string _text;
};

} // namespace marlox::signaling
