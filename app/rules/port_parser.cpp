/*
 * Reads a typed number in one pass: an optional sign, an optional 0x prefix, then digits gathered
 * into an unsigned magnitude that is checked against the signed range before each step. Whatever
 * stops the parse gives an empty optional, which parsePort() turns into the fallback.
 */
#include "port_parser.h"

#include <cstdint>
#include <limits>

namespace PortParser {

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    // Also turns away digits beyond the base: 'a' is worth 10, which is valid in base 16 but gives
    // -1 in base 10.
    return value < base ? value : -1;
}

} // namespace

std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt; // no digits at all: "", "+", "0x", "-0X"

    // The magnitude may reach 2^63 only for a negative number.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<qint64>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<qint64>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        // The test is magnitude * base + digit > limit, rearranged so that it cannot itself
        // overflow.
        if (magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    // 2^63 does not fit a positive qint64, so the minimum is returned directly instead of by
    // negation.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

qint64 parsePort(const QString &text)
{
    return parseInteger(QStringView(text).trimmed()).value_or(fallbackPort);
}

} // namespace PortParser
