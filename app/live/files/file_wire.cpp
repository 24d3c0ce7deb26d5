/*
 * Turns file messages into bytes and back, and packs them into packets. read() takes the header
 * through a Reader, lets readBody() fill the fields the type calls for, and refuses a message that
 * is short, out of range or longer than its fields; write() puts the same fields out through a
 * Writer and gives an empty array when a checked limit is broken. frames() and appendFrame() split
 * and build packets of several messages, each behind its length. A change of field order has to be
 * made on both sides, and entryBytes() must follow the Entries layout.
 */
#include "file_wire.h"

#include <QtEndian>

#include <limits>

namespace FileWire {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF; and no NUL.
bool isCleanUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        char32_t point = 0;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form. C3 A9 gives 0xE9, above 0x80, and passes; C0 80 gives 0 and does not.
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, point = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, point = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, point = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (p[i] & 0x3F);
        }
        // ED A0 80 comes to 0xD800, the first surrogate, and F4 90 80 80 to 0x110000, one past the
        // last code point; both are refused here.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

// Thrown by the reading helpers below and caught in read(), so no parse step has to hand an error
// back. The text is not owned; the callers pass string literals.
struct Malformed {
    const char *why;
};

// Walks once through a message it does not own, so the bytes must outlive it. _at never passes the
// end, because each step compares what is left with what it needs before moving on.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : _bytes(bytes)
    {}

    template <typename T> T number(const char *what)
    {
        if (_bytes.size() - _at < qsizetype(sizeof(T)))
            throw Malformed{what};
        const T value = qFromLittleEndian<T>(_bytes.data() + _at);
        _at += sizeof(T);
        return value;
    }

    QByteArrayView raw(qsizetype length, const char *what)
    {
        if (length < 0 || _bytes.size() - _at < length)
            throw Malformed{what};
        const QByteArrayView part = _bytes.sliced(_at, length);
        _at += length;
        return part;
    }

    // A text after its length (one byte or two), valid UTF-8 without NUL, at most `maximum` bytes.
    QString text(bool wide, qsizetype maximum, const char *what)
    {
        const qsizetype length = wide ? qsizetype(number<quint16>(what)) : qsizetype(number<quint8>(what));
        if (length > maximum)
            throw Malformed{what};
        const QByteArrayView utf8 = raw(length, what);
        if (!isCleanUtf8(utf8))
            throw Malformed{what};
        return QString::fromUtf8(utf8);
    }

    QByteArray digest() { return raw(digestBytes, "digest").toByteArray(); }
    // Takes everything that is left, so it has to be a message's last field; a chunk carries no
    // length of its own.
    QByteArrayView rest() { return raw(_bytes.size() - _at, "data"); }
    bool atEnd() const { return _at == _bytes.size(); }

private:
    QByteArrayView _bytes;
    qsizetype _at = 0;
};

// A field that breaks a limit sets _broken for good; later fields may still be put out, but
// result() gives nothing. write() can thus run through a message without testing each step.
class Writer {
public:
    template <typename T> void number(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian<T>(value, bytes);
        _bytes.append(bytes, sizeof(T));
    }
    void text(const QString &value, bool wide, qsizetype maximum)
    {
        const QByteArray utf8 = value.toUtf8();
        if (utf8.size() > maximum || !isCleanUtf8(utf8)) {
            _broken = true;
            return;
        }
        // The short form holds lengths up to 255, so a `maximum` passed with it must not be above
        // that, or the cast would cut the length.
        if (wide)
            number<quint16>(quint16(utf8.size()));
        else
            number<quint8>(quint8(utf8.size()));
        _bytes.append(utf8);
    }
    void raw(const QByteArray &bytes) { _bytes.append(bytes); }
    void digest(const QByteArray &digest)
    {
        if (digest.size() != digestBytes)
            _broken = true;
        _bytes.append(digest);
    }
    void fail() { _broken = true; }
    // Empty stands for failure and cannot be mistaken for a message, as write() puts a header
    // first.
    QByteArray result() const { return _broken || _bytes.size() > maxMessageBytes ? QByteArray() : _bytes; }

private:
    QByteArray _bytes;
    bool _broken = false;
};

quint16 mode(Reader &in)
{
    const quint16 value = in.number<quint16>("mode");
    if (value > 0777)
        throw Malformed{"mode"};
    return value;
}

Entry entry(Reader &in)
{
    Entry entry;
    entry.name = in.text(false, maxNameBytes, "entry name");
    // A listed name has to be one path component, so that joined to its folder it names something
    // directly inside: "a/b" and ".." are refused.
    if (!isSingleName(entry.name))
        throw Malformed{"entry name"};
    const quint8 kind = in.number<quint8>("entry kind");
    if (kind > quint8(EntryKind::Other))
        throw Malformed{"entry kind"};
    entry.kind = EntryKind(kind);
    const quint8 flags = in.number<quint8>("entry flags");
    if (flags > 1)
        throw Malformed{"entry flags"};
    entry.link = flags == 1;
    entry.size = in.number<quint64>("entry size");
    entry.mtimeNs = in.number<qint64>("entry time");
    entry.mode = mode(in);
    return entry;
}

// Fills the fields the type uses and leaves the others at their defaults. A failed check throws,
// so a half-filled message does not leave read(), which has also checked the type's range before
// calling this.
void readBody(Reader &in, Message &message)
{
    switch (message.type) {
    case Type::Share:
        message.share = in.number<quint32>("share");
        message.flags = in.number<quint8>("flags");
        message.name = in.text(true, maxPathBytes, "folder label");
        break;
    case Type::List:
        message.share = in.number<quint32>("share");
        message.path = in.text(true, maxPathBytes, "path");
        message.offset = in.number<quint64>("cursor");
        break;
    case Type::Entries: {
        message.offset = in.number<quint64>("cursor");
        message.flags = in.number<quint8>("flags");
        const quint16 count = in.number<quint16>("count");
        // Checked before reserve(), so a count of up to 65535 from the other side does not decide
        // how much memory is set aside.
        if (count > maxEntriesPerPage)
            throw Malformed{"count"};
        message.entries.reserve(count);
        for (int i = 0; i < count; ++i)
            message.entries.append(entry(in));
        break;
    }
    case Type::Download:
        message.share = in.number<quint32>("share");
        message.path = in.text(true, maxPathBytes, "path");
        message.offset = in.number<quint64>("offset");
        // The digest stands for the bytes already held, so it is in the message just when there
        // are some; write() must test the same condition.
        if (message.offset > 0)
            message.digest = in.digest();
        break;
    case Type::Upload:
        message.share = in.number<quint32>("share");
        message.path = in.text(true, maxPathBytes, "path");
        message.size = in.number<quint64>("size");
        message.mtimeNs = in.number<qint64>("time");
        message.mode = mode(in);
        message.flags = in.number<quint8>("flags");
        // Unknown bits are refused, not ignored, and the collision rule must be 0, 1 or 2.
        if ((message.flags & ~(collisionMask | wholeFlag)) || (message.flags & collisionMask) > 2)
            throw Malformed{"flags"};
        break;
    case Type::Accept:
        message.offset = in.number<quint64>("offset");
        if (message.offset > 0)
            message.digest = in.digest();
        break;
    case Type::Begin:
        message.offset = in.number<quint64>("offset");
        message.size = in.number<quint64>("size");
        message.mtimeNs = in.number<qint64>("time");
        message.mode = mode(in);
        // Equal is allowed: a copy resumed with all its bytes there begins at the end and has no
        // chunk.
        if (message.offset > message.size)
            throw Malformed{"offset past the end"};
        break;
    case Type::Data: {
        message.offset = in.number<quint64>("offset");
        const QByteArrayView bytes = in.rest();
        if (bytes.isEmpty() || bytes.size() > chunkBytes)
            throw Malformed{"chunk size"};
        // Keeps offset plus length from wrapping, a sum FileReceiver makes without a test of its
        // own: a chunk of 100 bytes at 2^64 - 50 is refused.
        if (message.offset > std::numeric_limits<quint64>::max() - quint64(bytes.size()))
            throw Malformed{"offset past the end"};
        message.bytes = bytes.toByteArray();
        break;
    }
    case Type::End:
        message.size = in.number<quint64>("size");
        message.digest = in.digest();
        break;
    case Type::Ack:
        message.size = in.number<quint64>("size");
        break;
    case Type::Done:
        message.name = in.text(false, maxNameBytes, "name");
        if (!message.name.isEmpty() && !isSingleName(message.name))
            throw Malformed{"name"};
        break;
    case Type::Cancel:
        break;
    case Type::MakeFolder:
    case Type::Delete:
        message.share = in.number<quint32>("share");
        message.path = in.text(true, maxPathBytes, "path");
        break;
    case Type::Rename:
        message.share = in.number<quint32>("share");
        message.path = in.text(true, maxPathBytes, "path");
        message.name = in.text(false, maxNameBytes, "name");
        break;
    case Type::Error: {
        const quint8 code = in.number<quint8>("code");
        if (code < 1 || code > lastCode)
            throw Malformed{"code"};
        message.code = Code(code);
        message.detail = in.text(true, maxDetailBytes, "detail");
        break;
    }
    }
}

} // namespace

std::optional<Message> read(QByteArrayView bytes, QString *why)
{
    const auto refuse = [why](const char *reason) -> std::optional<Message> {
        if (why)
            *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    if (bytes.size() > maxMessageBytes)
        return refuse("too long");
    try {
        Reader in(bytes);
        const quint8 wireVersion = in.number<quint8>("header");
        const quint8 type = in.number<quint8>("header");
        Message message;
        message.id = in.number<quint32>("header");
        // The header is read in full before the version is compared, so six bytes are needed even
        // to be told of another version.
        if (wireVersion != version)
            return refuse("another version");
        if (type < 1 || type > lastType)
            return refuse("unknown type");
        message.type = Type(type);
        readBody(in, message);
        if (!in.atEnd())
            return refuse("bytes after the message");
        return message;
    } catch (const Malformed &malformed) {
        return refuse(malformed.why);
    }
}

QByteArray write(const Message &message)
{
    Writer out;
    out.number<quint8>(version);
    out.number<quint8>(quint8(message.type));
    out.number<quint32>(message.id);
    if (message.mode > 0777)
        out.fail();
    switch (message.type) {
    case Type::Share:
        out.number<quint32>(message.share);
        out.number<quint8>(message.flags);
        out.text(message.name, true, maxPathBytes);
        break;
    case Type::List:
        out.number<quint32>(message.share);
        out.text(message.path, true, maxPathBytes);
        out.number<quint64>(message.offset);
        break;
    case Type::Entries:
        out.number<quint64>(message.offset);
        out.number<quint8>(message.flags);
        // The count below may be cut by its cast to 16 bits, but after fail() the result is empty,
        // so a wrong count does not go out.
        if (message.entries.size() > maxEntriesPerPage)
            out.fail();
        out.number<quint16>(quint16(message.entries.size()));
        for (const Entry &entry : message.entries) {
            if (!isSingleName(entry.name) || entry.mode > 0777)
                out.fail();
            out.text(entry.name, false, maxNameBytes);
            out.number<quint8>(quint8(entry.kind));
            out.number<quint8>(entry.link ? 1 : 0);
            out.number<quint64>(entry.size);
            out.number<qint64>(entry.mtimeNs);
            out.number<quint16>(entry.mode);
        }
        break;
    case Type::Download:
        out.number<quint32>(message.share);
        out.text(message.path, true, maxPathBytes);
        out.number<quint64>(message.offset);
        if (message.offset > 0)
            out.digest(message.digest);
        break;
    case Type::Upload:
        out.number<quint32>(message.share);
        out.text(message.path, true, maxPathBytes);
        out.number<quint64>(message.size);
        out.number<qint64>(message.mtimeNs);
        out.number<quint16>(message.mode);
        out.number<quint8>(message.flags);
        break;
    case Type::Accept:
        out.number<quint64>(message.offset);
        if (message.offset > 0)
            out.digest(message.digest);
        break;
    case Type::Begin:
        out.number<quint64>(message.offset);
        out.number<quint64>(message.size);
        out.number<qint64>(message.mtimeNs);
        out.number<quint16>(message.mode);
        break;
    case Type::Data:
        if (message.bytes.isEmpty() || message.bytes.size() > chunkBytes)
            out.fail();
        out.number<quint64>(message.offset);
        out.raw(message.bytes);
        break;
    case Type::End:
        out.number<quint64>(message.size);
        out.digest(message.digest);
        break;
    case Type::Ack:
        out.number<quint64>(message.size);
        break;
    case Type::Done:
        out.text(message.name, false, maxNameBytes);
        break;
    case Type::Cancel:
        break;
    case Type::MakeFolder:
    case Type::Delete:
        out.number<quint32>(message.share);
        out.text(message.path, true, maxPathBytes);
        break;
    case Type::Rename:
        out.number<quint32>(message.share);
        out.text(message.path, true, maxPathBytes);
        out.text(message.name, false, maxNameBytes);
        break;
    case Type::Error:
        out.number<quint8>(quint8(message.code));
        // A detail is only for the log: a long one is cut, on a character's edge.
        QString detail = message.detail;
        // The limit is in UTF-8 bytes while chop() counts UTF-16 units, hence the text is encoded
        // anew after each cut. A character outside the basic plane takes two units, and both go
        // together, as half of one is no valid text.
        while (detail.toUtf8().size() > maxDetailBytes)
            detail.chop(detail.size() > 1 && detail.at(detail.size() - 1).isLowSurrogate() ? 2 : 1);
        out.text(detail, true, maxDetailBytes);
        break;
    }
    return out.result();
}

// Splits a packet into views of its messages without copying, so the packet's bytes must outlive
// the list. One bad frame refuses the whole packet, the messages before it included.
std::optional<QList<QByteArrayView>> frames(QByteArrayView packet, QString *why)
{
    QList<QByteArrayView> messages;
    qsizetype at = 0;
    if (packet.isEmpty() || packet.size() > maxPacketBytes) {
        if (why)
            *why = QStringLiteral("a packet of %1 bytes").arg(packet.size());
        return std::nullopt;
    }
    while (at < packet.size()) {
        if (packet.size() - at < frameBytes) {
            if (why)
                *why = QStringLiteral("a frame cut short");
            return std::nullopt;
        }
        // The length does not count its own bytes: 2C 01 announces a message of 300 bytes right
        // after it.
        const qsizetype length = qFromLittleEndian<quint16>(packet.data() + at);
        at += frameBytes;
        if (length < headerBytes || length > packet.size() - at) {
            if (why)
                *why = QStringLiteral("a frame of %1 bytes").arg(length);
            return std::nullopt;
        }
        messages.append(packet.sliced(at, length));
        at += length;
    }
    return messages;
}

bool appendFrame(QByteArray &packet, const QByteArray &message)
{
    // Both tests come before the first append, so on false the packet is as it was. The empty
    // array of a failed write() is turned away here as well, being shorter than a header.
    if (message.size() < headerBytes || message.size() > maxMessageBytes ||
        packet.size() + frameBytes + message.size() > maxPacketBytes)
        return false;
    char length[frameBytes];
    qToLittleEndian<quint16>(quint16(message.size()), length);
    packet.append(length, frameBytes);
    packet.append(message);
    return true;
}

qsizetype entryBytes(const Entry &entry)
{
    // Length byte, name, kind, link, size, time and mode as write() puts them: "a.txt" takes 1 + 5
    // + 1 + 1 + 8 + 8 + 2 = 26 bytes. The name counts in UTF-8, so characters outside ASCII take
    // more than one.
    return 1 + entry.name.toUtf8().size() + 1 + 1 + 8 + 8 + 2;
}

bool isSingleName(const QString &name)
{
    // The limit is in UTF-8 bytes, as on the wire. The names "." and ".." are refused, but one
    // that merely starts with a dot, such as ".profile", passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name.toUtf8().size() <= maxNameBytes;
}

QString typeName(Type type)
{
    // The position in the table is the type's number less one, so a new type must go in the place
    // its number gives. Numbers outside the table give "?".
    static const char *const names[] = {"Share",      "List",   "Entries", "Download", "Upload", "Accept",
                                        "Begin",      "Data",   "End",     "Ack",      "Done",   "Cancel",
                                        "MakeFolder", "Rename", "Delete",  "Error"};
    const int index = int(type) - 1;
    return index >= 0 && index < int(std::size(names)) ? QString::fromLatin1(names[index]) : QStringLiteral("?");
}

} // namespace FileWire
