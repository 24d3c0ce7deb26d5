#pragma once

// The messages of a Remote Desktop session's "clipboard" data channel, both ways: one clipboard text in
// binary parts, since a data channel message is at most 64 KiB and a clipboard text up to 1 MiB. One writer
// (parts()) and one reader (ClipboardWire::Assembler). Each part:
//
//   bytes 0-1   "MC"
//   byte  2     version (1)
//   byte  3     kind: 1, a part of a text
//   bytes 4-7   serial of the text (big-endian): all parts of one text share it
//   bytes 8-9   index of this part, from 0 (big-endian)
//   bytes 10-11 number of parts of the text (big-endian)
//   then        the part's share of the text's UTF-8 bytes
//
// The parts of a text arrive in order (the channel is reliable and ordered); a part of a new serial drops
// an unfinished text. Whatever breaks the frame, the order or the bound is dropped whole.

#include "core_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ClipboardWire {

inline constexpr int version = 1;
// The largest text that travels, in UTF-8 bytes; a larger one is not sent.
inline constexpr qsizetype maxTextBytes = 1024 * 1024;
inline constexpr qsizetype headerBytes = 12;
// The text bytes of one part: with the header, well under a data channel's 64 KiB.
inline constexpr qsizetype partBytes = 60 * 1024;
inline constexpr int maxParts = int((maxTextBytes + partBytes - 1) / partBytes);

// The parts of `text`, or none when it is larger than maxTextBytes.
MARLOX_CORE_EXPORT QList<QByteArray> parts(const QString &text, quint32 serial);

// Puts received parts back together.
class MARLOX_CORE_EXPORT Assembler {
public:
    // The whole text once its last part has come; nothing for a part in the middle, or for one that is
    // malformed (error() then says why, until the next part).
    std::optional<QString> add(const QByteArray &part);
    QString error() const { return _error; }

private:
    void _drop(const QString &why);

    QString _error;
    quint32 _serial = 0;
    int _next = 0; // the index expected next; 0: no text under way
    int _count = 0;
    QByteArray _bytes;
};

} // namespace ClipboardWire
