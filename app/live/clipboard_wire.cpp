/*
 * Cuts a text's UTF-8 bytes into numbered parts behind a fixed header, and joins them again one
 * part at a time. The assembler holds a single text under way, so its parts must come in index
 * order. A part that fails a check discards what was gathered, and reading can then only begin
 * again at an index of 0.
 */
#include "clipboard_wire.h"

#include <QtEndian>

namespace ClipboardWire {

namespace {

constexpr char magic[] = {'M', 'C'};
constexpr quint8 textPart = 1;

} // namespace

QList<QByteArray> parts(const QString &text, quint32 serial)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > maxTextBytes)
        return {};
    // An empty text is one empty part.
    const int count = qMax(1, int((bytes.size() + partBytes - 1) / partBytes));
    // The count is rounded up: 61441 bytes give (61441 + 61439) / 61440 = 2 parts, the second of
    // one byte. The largest text gives 18, so index and count fit their 16-bit fields.
    QList<QByteArray> result;
    result.reserve(count);
    for (int index = 0; index < count; ++index) {
        QByteArray part(headerBytes, '\0');
        part[0] = magic[0];
        part[1] = magic[1];
        part[2] = char(version);
        part[3] = char(textPart);
        qToBigEndian<quint32>(serial, part.data() + 4);
        qToBigEndian<quint16>(quint16(index), part.data() + 8);
        qToBigEndian<quint16>(quint16(count), part.data() + 10);
        part += bytes.mid(index * partBytes, partBytes);
        result << part;
    }
    return result;
}

void Assembler::_drop(const QString &why)
{
    _error = why;
    // With _next at 0 the remaining parts of the broken text fail the order check, since only
    // index 0 passes without it.
    _next = 0;
    _count = 0;
    _bytes.clear();
}

std::optional<QString> Assembler::add(const QByteArray &part)
{
    _error.clear();
    // The length comes first, because the header reads here and below go up to byte 11.
    if (part.size() < headerBytes || part[0] != magic[0] || part[1] != magic[1]) {
        _drop(QStringLiteral("not a clipboard part"));
        return std::nullopt;
    }
    // A later version may add kinds; it keeps this frame.
    if (quint8(part[2]) < 1 || quint8(part[3]) != textPart) {
        _drop(QStringLiteral("not a part of a text"));
        return std::nullopt;
    }
    const auto serial = qFromBigEndian<quint32>(part.constData() + 4);
    const int index = qFromBigEndian<quint16>(part.constData() + 8);
    const int count = qFromBigEndian<quint16>(part.constData() + 10);
    const qsizetype size = part.size() - headerBytes;
    if (count < 1 || count > maxParts || index >= count || size > partBytes) {
        _drop(QStringLiteral("a part out of bounds"));
        return std::nullopt;
    }
    if (index == 0) {
        // A new text; one still under way is dropped.
        _serial = serial;
        _count = count;
        _bytes.clear();
    } else if (_next != index || serial != _serial || count != _count) {
        _drop(QStringLiteral("a part out of order"));
        return std::nullopt;
    }
    // Every part but the last is full, so no text grows past the bound.
    if (index + 1 < count && size != partBytes) {
        _drop(QStringLiteral("a short part before the last"));
        return std::nullopt;
    }
    _bytes += part.mid(headerBytes);
    // Seventeen full parts hold 1044480 bytes, so an eighteenth may bring at most 4096 more.
    if (_bytes.size() > maxTextBytes) {
        _drop(QStringLiteral("a text over the bound"));
        return std::nullopt;
    }
    if (index + 1 < count) {
        _next = index + 1;
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(_bytes);
    _next = 0;
    _count = 0;
    _bytes.clear();
    return text;
}

} // namespace ClipboardWire
