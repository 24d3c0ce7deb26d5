#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

// A link that opens the program at a desk ("marlox://desk/connect?id=824631908&device=macOS-Desk", with an
// optional "&name=..."). Links come from outside the program (a web page, another program), so a link only
// ever names a desk to put into the dial input; it never starts a call.
struct DeskLink {
    QString deskId; // nine digits, the first not 0
};

// What reading a link gave: the desk, or a sentence for the user saying why the link cannot be opened.
struct DeskLinkResult {
    std::optional<DeskLink> link;
    QString error;
};

namespace DeskLinkParser {

// Longer texts are refused before they are read: the links the program makes are under 100 characters.
constexpr qsizetype maxLinkLength = 2048;

// The scheme, host and path of a desk link; the scheme and host in any case, the path exactly. The query
// must hold exactly one "id" of nine digits (a desk ID never starts with 0); other members are ignored.
MARLOX_CORE_EXPORT DeskLinkResult parse(const QString &text);

} // namespace DeskLinkParser
