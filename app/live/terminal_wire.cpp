/*
 * Writers build a message from header(), then a raw body through data() or big-endian numbers
 * through appendNumber(). read() goes the other way: it checks the version, then the body size its
 * kind demands, and only then takes values out. Both sides apply the same bounds, so a non-empty
 * result of a writer is one that read() accepts.
 */
#include "terminal_wire.h"

#include <QtEndian>

namespace {

QByteArray header(TerminalWire::Kind kind, qsizetype bodyBytes)
{
    QByteArray bytes;
    bytes.reserve(TerminalWire::headerBytes + bodyBytes);
    bytes.append(char(TerminalWire::version));
    bytes.append(char(kind));
    return bytes;
}

void appendNumber(QByteArray &bytes, quint32 value, int width)
{
    // Highest byte first: 300 in two bytes gives 1, then 44. Bits above `width` bytes are lost, so
    // callers check the range beforehand.
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

QByteArray data(TerminalWire::Kind kind, QByteArrayView body)
{
    if (body.isEmpty() || body.size() > TerminalWire::maxDataBytes)
        return {};
    QByteArray bytes = header(kind, body.size());
    bytes.append(body);
    return bytes;
}

} // namespace

namespace TerminalWire {

std::optional<Message> read(QByteArrayView bytes)
{
    // The size test must come first, since an empty view has no byte 0 to look at.
    if (bytes.size() < headerBytes || quint8(bytes[0]) != version)
        return std::nullopt;
    const QByteArrayView body = bytes.sliced(headerBytes);
    const auto *raw = reinterpret_cast<const uchar *>(body.data());
    Message message;
    // The cast may give a value that no enumerator has, such as 9. No case takes it, and it
    // reaches the nullopt at the end.
    message.kind = Kind(quint8(bytes[1]));
    switch (message.kind) {
    case Kind::Input:
    case Kind::Output:
        if (body.isEmpty() || body.size() > maxDataBytes)
            return std::nullopt;
        message.data = body.toByteArray();
        return message;
    case Kind::Resize:
        // The size must match exactly, so trailing bytes refuse the message too. A body of 0, 80,
        // 0, 24 reads as 80 columns and 24 rows.
        if (body.size() != 4)
            return std::nullopt;
        message.columns = qFromBigEndian<quint16>(raw);
        message.rows = qFromBigEndian<quint16>(raw + 2);
        if (message.columns < 1 || message.columns > maxColumns || message.rows < 1 || message.rows > maxRows)
            return std::nullopt;
        return message;
    case Kind::Ack:
        if (body.size() != 4)
            return std::nullopt;
        message.acked = qFromBigEndian<quint32>(raw);
        // An Ack of nothing is refused like one beyond maxAck, so the host never handles an empty
        // acknowledgement.
        if (message.acked == 0 || message.acked > maxAck)
            return std::nullopt;
        return message;
    case Kind::Exit:
        // The size is tested before raw[0] is read, and the value before it is cast, so `how` is
        // always a known ExitHow.
        if (body.size() != 5 || raw[0] > quint8(ExitHow::Failed))
            return std::nullopt;
        message.how = ExitHow(raw[0]);
        message.code = qFromBigEndian<qint32>(raw + 1);
        return message;
    }
    return std::nullopt;
}

QByteArray input(QByteArrayView bytes)
{
    return data(Kind::Input, bytes);
}

QByteArray output(QByteArrayView bytes)
{
    return data(Kind::Output, bytes);
}

QByteArray resize(int columns, int rows)
{
    if (columns < 1 || columns > maxColumns || rows < 1 || rows > maxRows)
        return {};
    QByteArray bytes = header(Kind::Resize, 4);
    appendNumber(bytes, quint32(columns), 2);
    appendNumber(bytes, quint32(rows), 2);
    return bytes;
}

QByteArray ack(quint32 acked)
{
    if (acked == 0 || acked > maxAck)
        return {};
    QByteArray bytes = header(Kind::Ack, 4);
    appendNumber(bytes, acked, 4);
    return bytes;
}

QByteArray ended(ExitHow how, qint32 code)
{
    QByteArray bytes = header(Kind::Exit, 5);
    bytes.append(char(how));
    // A negative code keeps its bits through the unsigned cast: -1 travels as four bytes of 255
    // and read() gives back -1.
    appendNumber(bytes, quint32(code), 4);
    return bytes;
}

} // namespace TerminalWire
