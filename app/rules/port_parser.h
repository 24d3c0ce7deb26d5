#pragma once

#include "core_export.h"

#include <QString>
#include <QStringView>

#include <optional>

// The Port field's rule: the text without surrounding white space is read as a signed 64-bit integer,
// either decimal digits or hexadecimal digits after "0x"/"0X", each with an optional leading '+' or '-'.
// Anything else (empty text, other characters, blanks inside, a value outside the 64-bit range) falls
// back to 4001. No port range is checked: 0, negatives and values above 65535 are returned as they are.
namespace PortParser {

constexpr qint64 fallbackPort = 4001;

// The integer the whole of `text` spells (no blanks allowed anywhere), or nothing.
MARLOX_CORE_EXPORT std::optional<qint64> parseInteger(QStringView text);

// The port for a field's text: trimmed, parsed, or fallbackPort.
MARLOX_CORE_EXPORT qint64 parsePort(const QString &text);

} // namespace PortParser
