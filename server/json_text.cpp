/*
 * Escapes text into JSON literals and assembles one flat object in a single growing string.
 * JsonObjectWriter opens the brace on construction, each add call appends a key and then its
 * value, and take closes the object. sanitizeUtf8 stands apart: it repairs encoding, which the
 * escaping code passes through unchecked.
 */
#include "json_text.h"

namespace marlox::signaling {

void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        // Where char is signed, the bytes of multi-byte characters are negative and would pass for
        // control characters below 0x20, so that test needs the unsigned value.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xf]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string sanitizeUtf8(std::string_view text)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        // Stray continuation bytes, C0, C1 and F5 upward match no range, so length stays 0 and
        // marks the byte as malformed.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        }
        // The length check comes first so that a sequence cut off at the end is not read past.
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (valid) {
            // Overlong forms, surrogates and values beyond Unicode are not valid UTF-8 either.
            if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
                (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
                valid = false;
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Skipping one byte only keeps a valid character that follows a broken lead; a cut-off
            // E2 82 yields two replacements.
            out.append(replacement);
            ++i;
        }
    }
    return out;
}

JsonObjectWriter::JsonObjectWriter(std::size_t expectedSize)
{
    _text.reserve(expectedSize);
    _text.push_back('{');
}

void JsonObjectWriter::_key(std::string_view key)
{
    // A lone opening brace means this is the first member, which takes no comma.
    if (_text.size() > 1)
        _text.push_back(',');
    appendJsonString(_text, key);
    _text.push_back(':');
}

JsonObjectWriter &JsonObjectWriter::add(std::string_view key, std::string_view value)
{
    _key(key);
    appendJsonString(_text, value);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::addNumber(std::string_view key, std::uint64_t value)
{
    _key(key);
    _text += std::to_string(value);
    return *this;
}

JsonObjectWriter &JsonObjectWriter::addRaw(std::string_view key, std::string_view json)
{
    _key(key);
    _text += json;
    return *this;
}

// Moves the text out, so call it once, after the last member.
std::string JsonObjectWriter::take()
{
    _text.push_back('}');
    return std::move(_text);
}

} // namespace marlox::signaling
