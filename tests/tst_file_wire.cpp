// The messages of a live file session, read and written without a channel: every kind reads back as it
// was written, and what breaks the wire's bounds is refused by the reader, whichever desk sent it.
#include "live/files/file_wire.h"
#include "support/test_main.h"

#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;
using FileWire::Message;
using FileWire::Type;

// QTest keeps table values as QVariants, so Message has to be known to Qt's meta-type system
// before addColumn and QFETCH can carry it. The macro belongs at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(FileWire::Message)

namespace {

QByteArray digest(char fill)
{
    return QByteArray(FileWire::digestBytes, fill);
}

// Fields not named here keep Message's own defaults, so each test sets just what its case depends
// on.
Message message(Type type, quint32 id = 7)
{
    return Message{.type = type, .id = id};
}

// A written message with `bytes` spliced in at `at` (replacing `replace` bytes).
QByteArray spliced(const Message &original, qsizetype at, qsizetype replace, const QByteArray &bytes)
{
    // The message is written whole first and damaged afterwards, because the writer itself refuses
    // bad values and would give back an empty array. A replacement of another length shifts
    // everything behind it, which lets a case change a length and its text together.
    QByteArray written = FileWire::write(original);
    written.replace(at, replace, bytes);
    return written;
}

// Lengths, counts and modes are spliced in as two bytes, low byte first: 3 becomes 03 00. The
// uninitialized array is filled entirely by qToLittleEndian.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

// The first two tests are table-driven: QTest calls the _data slot once, then the slot of the same
// name once per row. The other slots build their own messages.
class TestFileWire : public QObject {
    Q_OBJECT

private slots:
    void everyKindReadsBackAsWritten_data()
    {
        QTest::addColumn<Message>("original");
        Message share = message(Type::Share, 0);
        share.share = 3;
        share.flags = FileWire::allowChangesFlag;
        share.name = u"~/Документы"_s;
        QTest::newRow("Share") << share;

        Message list = message(Type::List);
        list.share = 3;
        list.path = u"photos/été 2024"_s;
        // This is 2^47 - 1, which needs more than 32 bits, so an offset narrowed anywhere on the
        // way would not compare equal.
        list.offset = 0x7fffffffffffULL;
        QTest::newRow("List") << list;

        Message entries = message(Type::Entries);
        entries.offset = 42;
        entries.flags = FileWire::lastPageFlag;
        // The entries differ on purpose: all three kinds, both values of the flag, names with a
        // leading dot, a space and non-ASCII text, a time in nanoseconds that needs 64 bits, and a
        // time before the epoch (-5), which must keep its sign.
        entries.entries = {{u".hidden"_s, FileWire::EntryKind::File, false, 1, 1700000000123456789LL, 0644},
                           {u"a folder"_s, FileWire::EntryKind::Folder, false, 0, -5, 0755},
                           {u"link out"_s, FileWire::EntryKind::Other, true, 0, 0, 0777},
                           {u"日本語.txt"_s, FileWire::EntryKind::File, true, 10 << 20, 0, 0755}};
        QTest::newRow("Entries") << entries;

        Message download = message(Type::Download);
        download.share = 1;
        download.path = u"big.bin"_s;
        download.offset = 5 << 20;
        download.digest = digest('d');
        QTest::newRow("Download resuming") << download;
        // The row above already holds its own copy, so the same object can be changed for the next
        // one. A download from byte 0 has nothing to resume and carries no digest.
        download.offset = 0;
        download.digest.clear();
        QTest::newRow("Download from the start") << download;

        Message upload = message(Type::Upload);
        upload.share = 1;
        upload.path = u"in/run.sh"_s;
        upload.size = 3;
        upload.mtimeNs = 1234;
        upload.mode = 0755;
        // One byte holds both the collision rule and the flag bits, so the two are combined with a
        // bitwise or.
        upload.flags = quint8(FileWire::Collision::KeepBoth) | FileWire::wholeFlag;
        QTest::newRow("Upload") << upload;

        Message accept = message(Type::Accept);
        accept.offset = 99;
        accept.digest = digest('a');
        QTest::newRow("Accept") << accept;

        Message begin = message(Type::Begin);
        begin.offset = 10;
        begin.size = 20;
        begin.mtimeNs = 1;
        begin.mode = 0600;
        QTest::newRow("Begin") << begin;

        Message data = message(Type::Data);
        data.offset = 1 << 30;
        // The largest chunk allowed, made of zero bytes: it shows that the bound itself is
        // accepted and that contents are not treated as NUL-terminated text.
        data.bytes = QByteArray(FileWire::chunkBytes, '\0');
        QTest::newRow("Data, a full chunk") << data;

        Message end = message(Type::End);
        end.size = 0;
        end.digest = digest('e');
        QTest::newRow("End") << end;

        Message ack = message(Type::Ack);
        ack.size = 1 << 20;
        QTest::newRow("Ack") << ack;

        Message done = message(Type::Done);
        done.name = u"report (2).pdf"_s;
        QTest::newRow("Done") << done;
        QTest::newRow("Cancel") << message(Type::Cancel);

        Message rename = message(Type::Rename);
        rename.share = 2;
        rename.path = u"a/b"_s;
        rename.name = u"c"_s;
        QTest::newRow("Rename") << rename;

        Message error = message(Type::Error);
        error.code = FileWire::Code::NoSpace;
        error.detail = u"write: No space left on device"_s;
        QTest::newRow("Error") << error;
    }
    void everyKindReadsBackAsWritten()
    {
        QFETCH(Message, original);
        const QByteArray written = FileWire::write(original);
        // The writer reports a refusal as an empty array, so this has to hold before the first
        // byte is looked at below.
        QVERIFY(!written.isEmpty());
        QVERIFY(written.size() <= FileWire::maxMessageBytes);
        QCOMPARE(quint8(written.at(0)), FileWire::version);
        QString why;
        const std::optional<Message> back = FileWire::read(written, &why);
        // A failed check returns from the test here, so the optional is not dereferenced when it
        // is empty; the reader's reason is printed instead.
        QVERIFY2(back, qPrintable(why));
        QVERIFY(*back == original);
    }

    // What the reader refuses, from either desk: a peer's bytes never reach a file operation unchecked.
    void malformedIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Message list = message(Type::List);
        list.path = u"ab"_s;
        const QByteArray good = FileWire::write(list);
        // The path is a two-byte length followed by its UTF-8 bytes. For "ab" the length is at
        // pathAt and the text at pathAt + 2, so good.left(pathAt + 3) below promises two bytes and
        // delivers one.
        const qsizetype pathAt = FileWire::headerBytes + 4; // after the share

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header cut") << good.left(5);
        QTest::newRow("another version") << spliced(list, 0, 1, QByteArray(1, char(FileWire::version + 1)));
        QTest::newRow("unknown type") << spliced(list, 1, 1, QByteArray(1, char(FileWire::lastType + 1)));
        QTest::newRow("type 0") << spliced(list, 1, 1, QByteArray(1, '\0'));
        QTest::newRow("a byte after the end") << good + 'x';
        QTest::newRow("cut in the path") << good.left(pathAt + 3);
        // The size is given explicitly because a plain literal would end at its NUL. The length on
        // the wire stays 2, so the content alone is at fault.
        QTest::newRow("path with NUL") << spliced(list, pathAt + 2, 2, QByteArray("a\0", 2));
        // C3 opens a two-byte sequence, but 28 is "(" and not a continuation byte.
        QTest::newRow("path not UTF-8") << spliced(list, pathAt + 2, 2, QByteArray("\xC3\x28"));
        // C0 AF is "/" spelled in two bytes instead of one. A lenient decoder would let a
        // separator through that a check on the raw bytes had missed.
        QTest::newRow("overlong UTF-8 slash") << spliced(list, pathAt + 2, 2, QByteArray("\xC0\xAF"));
        // ED A0 80 would decode to U+D800, half of a surrogate pair. It takes three bytes, so the
        // length is replaced along with the two bytes of "ab".
        QTest::newRow("UTF-8 surrogate") << spliced(list, pathAt, 4, le16(3) + QByteArray("\xED\xA0\x80"));
        // The length agrees with the bytes that follow, so the case tests the path's bound and not
        // a truncated field.
        QTest::newRow("path longer than allowed")
            << spliced(list, pathAt, 4, le16(FileWire::maxPathBytes + 1) + QByteArray(FileWire::maxPathBytes + 1, 'a'));
        QTest::newRow("longer than a message") << QByteArray(FileWire::maxMessageBytes + 1, '\x01');

        Message data = message(Type::Data);
        data.bytes = "x";
        // A chunk has no length of its own and runs to the end of the message. Dropping the one
        // byte "x" therefore leaves a chunk of zero bytes, and adding a byte to a full chunk below
        // makes it one too long.
        QTest::newRow("empty chunk") << FileWire::write(data).chopped(1);
        data.bytes = QByteArray(FileWire::chunkBytes, 'x');
        QTest::newRow("chunk over the bound") << FileWire::write(data) + 'x';
        data.bytes = "xy";
        // Eight FF bytes make the offset 2^64 - 1, more than a signed 64-bit file position can
        // hold.
        QTest::newRow("offset past the end of any file")
            << spliced(data, FileWire::headerBytes, 8, QByteArray(8, '\xff'));

        Message begin = message(Type::Begin);
        begin.offset = 2;
        begin.size = 10;
        const QByteArray beginBytes = FileWire::write(begin);
        // The size follows the eight-byte offset. Zeroing it leaves a start at byte 2 of a file of
        // 0 bytes.
        QTest::newRow("Begin past the end") << spliced(begin, FileWire::headerBytes + 8, 8, QByteArray(8, '\0'));
        // The mode is the last two bytes. Octal 01000 is the first bit above 0777.
        QTest::newRow("mode beyond permissions") << spliced(begin, beginBytes.size() - 2, 2, le16(01000));

        Message download = message(Type::Download);
        download.offset = 5;
        download.digest = digest('x');
        QTest::newRow("digest cut") << FileWire::write(download).chopped(1);

        Message entries = message(Type::Entries);
        entries.entries = {{u"ok"_s}};
        const QByteArray entriesBytes = FileWire::write(entries);
        // Eight bytes of offset and one of flags come before the two-byte count. The count is
        // changed alone in the next two rows, so it no longer matches the single entry that
        // follows.
        const qsizetype countAt = FileWire::headerBytes + 9;
        QTest::newRow("more entries than a page holds")
            << spliced(entries, countAt, 2, le16(FileWire::maxEntriesPerPage + 1));
        QTest::newRow("entries missing") << spliced(entries, countAt, 2, le16(2));
        for (const auto &[row, name] : {std::pair{"entry ..", QByteArray("..")},
                                        {"entry .", QByteArray(".")},
                                        {"entry with a slash", QByteArray("a/b")},
                                        {"entry empty", QByteArray()}}) {
            QByteArray bytes = entriesBytes;
            // An entry starts with a one-byte name length, so "ok" takes three bytes: 02, "o",
            // "k". They are replaced by the new length and name; the empty name becomes a single
            // 00.
            bytes.replace(countAt + 2, 3, char(name.size()) + name);
            QTest::newRow(row) << bytes;
        }
        QByteArray kind = entriesBytes;
        // The kind comes after the two count bytes and the three bytes of length and name.
        kind[countAt + 2 + 3] = char(3);
        QTest::newRow("entry of an unknown kind") << kind;

        Message upload = message(Type::Upload);
        const QByteArray uploadBytes = FileWire::write(upload);
        // The flags are the last byte of an Upload. The value 3 stands for no collision rule, and
        // 8, in the next row, is a bit with no meaning.
        QTest::newRow("unknown collision rule") << spliced(upload, uploadBytes.size() - 1, 1, QByteArray(1, '\x03'));
        QTest::newRow("unknown upload flag") << spliced(upload, uploadBytes.size() - 1, 1, QByteArray(1, '\x08'));

        Message done = message(Type::Done);
        done.name = u"x"_s;
        // The name "x" is written as 01 "x"; the splice makes it a well-formed three-byte name,
        // "../", which is refused for what it says.
        QTest::newRow("Done naming a path") << spliced(done, FileWire::headerBytes, 2, QByteArray("\x03../"));

        Message error = message(Type::Error);
        QTest::newRow("error code 0") << spliced(error, FileWire::headerBytes, 1, QByteArray(1, '\0'));
        QTest::newRow("unknown error code")
            << spliced(error, FileWire::headerBytes, 1, QByteArray(1, char(FileWire::lastCode + 1)));
    }
    void malformedIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QString why;
        QVERIFY(!FileWire::read(bytes, &why));
        // A refusal must also give its reason.
        QVERIFY(!why.isEmpty());
    }

    // The writer never puts on the wire what the reader would refuse.
    void writerKeepsTheBounds()
    {
        Message list = message(Type::List);
        list.path = QString(FileWire::maxPathBytes + 1, u'a');
        QVERIFY(FileWire::write(list).isEmpty());
        Message entries = message(Type::Entries);
        entries.entries = {{u"../x"_s}};
        QVERIFY(FileWire::write(entries).isEmpty());
        Message data = message(Type::Data);
        data.bytes = QByteArray(FileWire::chunkBytes + 1, 'x');
        QVERIFY(FileWire::write(data).isEmpty());
        Message end = message(Type::End);
        // Five bytes, where a digest must have exactly digestBytes.
        end.digest = "short";
        QVERIFY(FileWire::write(end).isEmpty());

        // A long detail is cut to its bound on a character's edge, and still reads.
        Message error = message(Type::Error);
        error.detail = QString(400, QChar(0x1F600));
        const std::optional<Message> back = FileWire::read(FileWire::write(error));
        QVERIFY(back);
        QVERIFY(back->detail.toUtf8().size() <= FileWire::maxDetailBytes);
        // Being a prefix shows that the cut took the tail and left no damaged character at the
        // end.
        QVERIFY(error.detail.startsWith(back->detail));
    }

    // A packet carries several messages, each after its length, and gives them back in order; one whose
    // framing is broken gives none.
    void packetsCarrySeveralMessages()
    {
        QByteArray bytes;
        Message data = message(Type::Data);
        data.bytes = "abc";
        // The two Cancel messages differ in their id, so frames returned in the wrong order would
        // be noticed.
        const QList<QByteArray> written = {FileWire::write(message(Type::Cancel, 1)), FileWire::write(data),
                                           FileWire::write(message(Type::Cancel, 2))};
        for (const QByteArray &one : written)
            QVERIFY(FileWire::appendFrame(bytes, one));
        // The frames are views that own no bytes, so the packet must stay alive and unchanged
        // while they are read.
        const std::optional<QList<QByteArrayView>> frames = FileWire::frames(bytes);
        QVERIFY(frames);
        QCOMPARE(frames->size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(frames->at(i).toByteArray(), written.at(i));

        // A full chunk fills a packet: nothing more goes in.
        Message full = message(Type::Data);
        full.bytes = QByteArray(FileWire::chunkBytes, 'x');
        QByteArray packet;
        QVERIFY(FileWire::appendFrame(packet, FileWire::write(full)));
        QCOMPARE(packet.size(), FileWire::maxPacketBytes);
        QVERIFY(!FileWire::appendFrame(packet, written.first()));
        // A refused append leaves the packet as it was, still fit to send.
        QCOMPARE(packet.size(), FileWire::maxPacketBytes);

        // An empty packet counts as broken framing, not as a list of no messages.
        QVERIFY(!FileWire::frames(QByteArray()));
        QVERIFY(!FileWire::frames(bytes.left(bytes.size() - 1))); // the last frame cut short
        QVERIFY(!FileWire::frames(bytes + '\x01'));               // half a length
        // The length 2 matches the two bytes after it, so the frame is complete but too short to
        // be a message. The literal is in two parts because "a" and "b" are hex digits and would
        // otherwise join the \x00 escape; the size 4 keeps the NUL.
        QVERIFY(!FileWire::frames(QByteArray("\x02\x00"
                                             "ab",
                                             4))); // shorter than a header
        QVERIFY(!FileWire::frames(QByteArray(FileWire::maxPacketBytes + 1, '\0')));
    }

    // A page filled up to pageRoom with the longest names still fits one message.
    void aFullPageFitsOneMessage()
    {
        Message entries = message(Type::Entries);
        qsizetype used = 0;
        // U+65E5 takes three bytes in UTF-8, so dividing by 3 gives the most such characters a
        // name can hold.
        const FileWire::Entry longest{QString(FileWire::maxNameBytes / 3, QChar(0x65E5))}; // 3 bytes each
        // The page is filled by the same entryBytes sum that pageRoom limits, and stops at
        // whichever comes first, the room or the entry count. If entryBytes counted too little,
        // the message written below could outgrow its bound.
        while (used + FileWire::entryBytes(longest) <= FileWire::pageRoom &&
               entries.entries.size() < FileWire::maxEntriesPerPage) {
            entries.entries.append(longest);
            used += FileWire::entryBytes(longest);
        }
        const QByteArray written = FileWire::write(entries);
        QVERIFY(!written.isEmpty());
        QVERIFY(written.size() <= FileWire::maxMessageBytes);
        QCOMPARE(FileWire::read(written)->entries.size(), entries.entries.size());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included below for its
// Q_OBJECT code to be built.
MARLOX_TEST_MAIN(TestFileWire)
#include "tst_file_wire.moc"
