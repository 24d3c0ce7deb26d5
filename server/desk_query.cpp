/*
 * Turns the request target of a desk's upgrade into a registration or a refusal text. The path is
 * checked first, then the query is cut at '&' and '=' and only the values are percent-decoded, so
 * an encoded '&' or '=' stays inside its value. The desk ID is judged after decoding, against a
 * length limit and a fixed ASCII set. A target with another path comes back with an empty refusal
 * too, so callers must look at isDesktopPath before anything else.
 */
#include "desk_query.h"

#include "json_text.h"

#include <optional>

namespace marlox::signaling {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDeskIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

} // namespace

// Works in one pass, so decoded text is not decoded again: "%2541" gives "%41".
std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For "%4a" this is 4 * 16 + 10 = 74, the letter 'J'; the two digits are then skipped.
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The reasons are string literals, so the returned view may outlive `deskId`.
std::string_view deskIdProblem(std::string_view deskId)
{
    if (deskId.empty())
        return "Missing desk ID";
    if (deskId.size() > kMaxDeskIdLength)
        return "Desk ID is longer than 64 characters";
    for (const char c : deskId) {
        if (!isDeskIdCharacter(c))
            return "Desk ID may hold only letters, digits, '.', '_' and '-'";
    }
    return {};
}

DesktopTarget parseDesktopTarget(std::string_view target)
{
    DesktopTarget result;
    const auto queryStart = target.find('?');
    const std::string_view path = target.substr(0, queryStart);
    result.isDesktopPath = path == "/desktop";
    if (!result.isDesktopPath)
        return result;

    // Optionals tell an absent key from an empty value: in "deskId=&deskId=a" the empty first one
    // counts and the desk is refused.
    std::optional<std::string> deskId;
    std::optional<std::string> name;
    std::optional<std::string> os;
    std::string_view query = queryStart == std::string_view::npos ? std::string_view{} : target.substr(queryStart + 1);
    if (const auto fragment = query.find('#'); fragment != std::string_view::npos)
        query = query.substr(0, fragment);
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        const auto equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        // The first occurrence of a key counts.
        if (key == "deskId" && !deskId)
            deskId = percentDecode(value);
        else if (key == "name" && !name)
            name = sanitizeUtf8(percentDecode(value));
        else if (key == "os" && !os)
            os = sanitizeUtf8(percentDecode(value));
    }

    const std::string_view problem = deskIdProblem(deskId.value_or(std::string{}));
    if (!problem.empty()) {
        result.refusal = problem;
        return result;
    }
    // There is a value here, because a missing ID was judged as an empty string and refused above.
    result.registration.deskId = std::move(*deskId);
    result.registration.name = name && !name->empty() ? std::move(*name) : std::string("Remote Device");
    result.registration.os = os.value_or(std::string{});
    return result;
}

} // namespace marlox::signaling
