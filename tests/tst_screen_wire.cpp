// The messages of a Remote Desktop session's data channels: the input channel's reader against tables of
// good and bad messages, its writers read back; the clipboard's parts put back together, and everything that
// breaks their frame, order or bound dropped whole; the clipboard's exchange over its channel.
#include "live/clipboard_sync.h"
#include "live/clipboard_wire.h"
#include "live/input_wire.h"
#include "support/fake_peer_session.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks the messages without a live connection: the input reader and the clipboard assembler are
// fed byte arrays directly, and the clipboard exchange runs over a fake channel that records what
// is sent and delivers what the test hands it. Qt Test finds the private slots through the
// meta-object and runs a slot once for each row of the slot with the same name plus "_data".
// Clipboard texts mostly go through the writer first, and the broken ones are made by changing
// single bytes of its parts, so writer and assembler are held to one frame. The cases share no
// state: each builds its own assembler, channel and sync.
class TestScreenWire : public QObject {
    Q_OBJECT

private slots:
    // What each writer writes reads back as what it was given.
    void inputWritersReadBack()
    {
        using InputWire::Kind;
        // The position lies left of and below the 1280 by 800 picture on purpose: the wire carries
        // such positions as they are and neither clamps nor refuses them.
        InputWire::Event event = InputWire::read(InputWire::pointer(-20, 900, 1280, 800));
        QCOMPARE(event.kind, Kind::Pointer);
        QCOMPARE(QList<int>({event.x, event.y, event.width, event.height}), QList<int>({-20, 900, 1280, 800}));
        event = InputWire::read(InputWire::button(3, true, 5, 6, 640, 400));
        QCOMPARE(event.kind, Kind::Button);
        QCOMPARE(QList<int>({event.button, event.down, event.x, event.y}), QList<int>({3, 1, 5, 6}));
        event = InputWire::read(InputWire::wheel(-240, 120));
        QCOMPARE(event.kind, Kind::Wheel);
        QCOMPARE(QList<int>({event.dx, event.dy}), QList<int>({-240, 120}));
        // The keysym needs more than 16 bits and the code is the largest 16-bit value, so a field
        // narrowed on the way would show here.
        event = InputWire::read(InputWire::key(0x1004E2D, 65535, false));
        QCOMPARE(event.kind, Kind::Key);
        QCOMPARE(event.keysym, 0x1004E2Du);
        QCOMPARE(event.code, 65535);
        QVERIFY(!event.down);
        QCOMPARE(InputWire::read(InputWire::release()).kind, Kind::Release);
        event = InputWire::read(InputWire::control(false));
        QCOMPARE(event.kind, Kind::Control);
        QVERIFY(!event.allowed);
        // Both values are read back, since a reader that left the member at a fixed default would
        // pass one of the two.
        QVERIFY(InputWire::read(InputWire::control(true)).allowed);
        // Every message names its version.
        QVERIFY(InputWire::release().contains("\"version\":1"));
    }

    // Each row names the exact error text, so a message refused for some other reason fails as
    // well. From "no version" on, the error quotes the message's type, which is therefore known
    // before the other members are judged.
    void inputReaderRefuses_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("pointer 1 2") << u"the message is not a JSON object"_s;
        QTest::newRow("an array") << QByteArray("[1,2]") << u"the message is not a JSON object"_s;
        QTest::newRow("no type") << QByteArray("{\"version\":1}") << u"the message has no type"_s;
        QTest::newRow("unknown type") << QByteArray("{\"type\":\"paste\",\"version\":1}")
                                      << u"\"paste\": unknown type"_s;
        QTest::newRow("no version") << QByteArray("{\"type\":\"release\"}")
                                    << u"\"release\": member \"version\" is missing"_s;
        QTest::newRow("picture of no size")
            << QByteArray("{\"type\":\"pointer\",\"version\":1,\"x\":1,\"y\":1,\"w\":0,\"h\":800}")
            << u"\"pointer\": member \"w\" is out of range"_s;
        QTest::newRow("position far outside")
            << QByteArray("{\"type\":\"pointer\",\"version\":1,\"x\":99999999,\"y\":1,\"w\":1280,\"h\":800}")
            << u"\"pointer\": member \"x\" is out of range"_s;
        // A number written as text is refused, not converted; the next row does the same for 1.5,
        // which is not rounded.
        QTest::newRow("position as text")
            << QByteArray("{\"type\":\"pointer\",\"version\":1,\"x\":\"1\",\"y\":1,\"w\":1280,\"h\":800}")
            << u"\"pointer\": member \"x\" is not an integer"_s;
        QTest::newRow("position as a fraction")
            << QByteArray("{\"type\":\"pointer\",\"version\":1,\"x\":1.5,\"y\":1,\"w\":1280,\"h\":800}")
            << u"\"pointer\": member \"x\" is not an integer"_s;
        // This row and "button 10" stand just outside the two ends of the range.
        QTest::newRow("button 0")
            << QByteArray(
                   "{\"type\":\"button\",\"version\":1,\"button\":0,\"down\":true,\"x\":1,\"y\":1,\"w\":9,\"h\":9}")
            << u"\"button\": member \"button\" is out of range"_s;
        QTest::newRow("button 10")
            << QByteArray(
                   "{\"type\":\"button\",\"version\":1,\"button\":10,\"down\":true,\"x\":1,\"y\":1,\"w\":9,\"h\":9}")
            << u"\"button\": member \"button\" is out of range"_s;
        QTest::newRow("down as a number")
            << QByteArray("{\"type\":\"button\",\"version\":1,\"button\":1,\"down\":1,\"x\":1,\"y\":1,\"w\":9,\"h\":9}")
            << u"\"button\": member \"down\" is not a boolean"_s;
        QTest::newRow("keysym 0") << QByteArray(
                                         "{\"type\":\"key\",\"version\":1,\"keysym\":0,\"code\":1,\"down\":true}")
                                  << u"\"key\": member \"keysym\" is out of range"_s;
        // 536870912 is 2 to the power of 29, the first value that needs a thirtieth bit.
        QTest::newRow("keysym past 29 bits")
            << QByteArray("{\"type\":\"key\",\"version\":1,\"keysym\":536870912,\"code\":1,\"down\":true}")
            << u"\"key\": member \"keysym\" is out of range"_s;
        // 2 to the power of 64, less one, does not fit a signed 64-bit integer. It must be
        // reported as out of range, not wrapped into another number or called a non-integer.
        QTest::newRow("keysym past 64 bits")
            << QByteArray("{\"type\":\"key\",\"version\":1,\"keysym\":18446744073709551615,\"code\":1,\"down\":true}")
            << u"\"key\": member \"keysym\" is out of range"_s;
        QTest::newRow("negative key code")
            << QByteArray("{\"type\":\"key\",\"version\":1,\"keysym\":97,\"code\":-1,\"down\":true}")
            << u"\"key\": member \"code\" is out of range"_s;
        // 12120 is 101 times 120, one notch being 120 units.
        QTest::newRow("a wheel turned a hundred and one notches")
            << QByteArray("{\"type\":\"wheel\",\"version\":1,\"dx\":0,\"dy\":12120}")
            << u"\"wheel\": member \"dy\" is out of range"_s;
        // The size alone refuses this one: an unknown member is passed over, as the later-version
        // case shows, and the rest is a valid release.
        QTest::newRow("too large") << QByteArray("{\"type\":\"release\",\"version\":1,\"pad\":\"" +
                                                 QByteArray(600, 'x') + "\"}")
                                   << u"the message is too large"_s;
    }
    void inputReaderRefuses()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, error);
        const InputWire::Event event = InputWire::read(message);
        QCOMPARE(event.kind, InputWire::Kind::Malformed);
        QCOMPARE(event.error, error);
    }

    // A later version's message is read for the members this desk knows.
    void inputReaderTakesALaterVersion()
    {
        const InputWire::Event event =
            InputWire::read("{\"type\":\"wheel\",\"version\":7,\"dx\":1,\"dy\":2,\"precise\":true}");
        QCOMPARE(event.kind, InputWire::Kind::Wheel);
        QCOMPARE(event.dy, 2);
    }

    // Texts of every size up to the bound travel whole, in as few parts as fit; a larger one is not sent.
    void clipboardTextsTravelWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        // An empty text still makes one part. No parts at all is how the writer refuses a text, so
        // the two must stay distinct.
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("short, not ASCII") << u"Grüße, 中文, €"_s << 1;
        QTest::newRow("one full part") << QString(int(ClipboardWire::partBytes), u'a') << 1;
        QTest::newRow("one byte more") << QString(int(ClipboardWire::partBytes) + 1, u'a') << 2;
        // A character of three bytes across the boundary of two parts.
        QTest::newRow("a character cut in two") << QString(int(ClipboardWire::partBytes) - 1, u'a') + u"中"_s << 2;
        QTest::newRow("the bound") << QString(int(ClipboardWire::maxTextBytes), u'z') << ClipboardWire::maxParts;
    }
    void clipboardTextsTravelWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        // The 7 marks the parts as belonging to one text; the assembler is not told it beforehand
        // and takes it from the parts.
        const QList<QByteArray> written = ClipboardWire::parts(text, 7);
        QCOMPARE(written.size(), parts);
        for (const QByteArray &part : written)
            QVERIFY(part.size() <= ClipboardWire::headerBytes + ClipboardWire::partBytes);
        ClipboardWire::Assembler assembler;
        std::optional<QString> read;
        for (qsizetype i = 0; i < written.size(); ++i) {
            read = assembler.add(written.at(i));
            // Only the last part may yield the text; with two parts, has_value() is false after
            // the first and true after the second.
            QCOMPARE(read.has_value(), i + 1 == written.size());
            QCOMPARE(assembler.error(), QString());
        }
        // The count check and the loop's last pass, which return from the test on failure, ensure
        // that read holds a value here.
        QCOMPARE(*read, text);
    }

    void clipboardOverTheBoundIsNotSent()
    {
        QVERIFY(ClipboardWire::parts(QString(int(ClipboardWire::maxTextBytes) + 1, u'z'), 1).isEmpty());
        // Counted in UTF-8 bytes: 349,526 three-byte characters are one byte too many.
        QVERIFY(ClipboardWire::parts(QString(349526, QChar(0x4E2D)), 1).isEmpty());
        // 349525 times 3 is 1,048,575 bytes, which still fits.
        QCOMPARE(ClipboardWire::parts(QString(349525, QChar(0x4E2D)), 1).size(), 18);
    }

    // Whatever breaks a part's frame, its order or the bound drops the text under way; the next whole text
    // still arrives.
    void clipboardReaderDrops_data()
    {
        QTest::addColumn<QList<QByteArray>>("parts");
        QTest::addColumn<QString>("error");
        // Both texts have the same shape, a full part and then one of 10 bytes, and differ in
        // letter and text number. Swapping their second parts therefore breaks nothing but the
        // number.
        const QList<QByteArray> two = ClipboardWire::parts(QString(int(ClipboardWire::partBytes) + 10, u'b'), 1);
        const QList<QByteArray> other = ClipboardWire::parts(QString(int(ClipboardWire::partBytes) + 10, u'c'), 2);
        // The part is taken by value, so the edit lands in a copy and the original stays whole for
        // later rows. By the edits below, byte 2 is the version, byte 3 the kind, byte 9 the low
        // byte of the index, and bytes 10 and 11 the count, high byte first.
        const auto edited = [](QByteArray part, int at, char value) {
            part[at] = value;
            return part;
        };
        // Three bytes end before the kind at offset 3, so the length has to be checked before the
        // fields are read.
        QTest::newRow("shorter than a header") << QList<QByteArray>{QByteArray("MC\x01")} << u"not a clipboard part"_s;
        QTest::newRow("another frame") << QList<QByteArray>{edited(two.at(0), 0, 'X')} << u"not a clipboard part"_s;
        QTest::newRow("another kind") << QList<QByteArray>{edited(two.at(0), 3, 9)} << u"not a part of a text"_s;
        QTest::newRow("version 0") << QList<QByteArray>{edited(two.at(0), 2, 0)} << u"not a part of a text"_s;
        QTest::newRow("no parts") << QList<QByteArray>{edited(edited(two.at(0), 10, 0), 11, 0)}
                                  << u"a part out of bounds"_s;
        // The index stays 0, so the count is the only thing wrong.
        QTest::newRow("more parts than the bound")
            << QList<QByteArray>{edited(edited(two.at(0), 10, 0), 11, char(ClipboardWire::maxParts + 1))}
            << u"a part out of bounds"_s;
        // Index 5 in a text of two parts, where only 0 and 1 exist.
        QTest::newRow("an index past the count")
            << QList<QByteArray>{edited(two.at(1), 9, 5)} << u"a part out of bounds"_s;
        QTest::newRow("a part larger than a part")
            << QList<QByteArray>{two.at(0) + QByteArray("x")} << u"a part out of bounds"_s;
        QTest::newRow("the second part first") << QList<QByteArray>{two.at(1)} << u"a part out of order"_s;
        QTest::newRow("a part of another text")
            << QList<QByteArray>{two.at(0), other.at(1)} << u"a part out of order"_s;
        // Index 0 of 2 with 100 bytes: every part but the last must be full.
        QTest::newRow("a short part before the last")
            << QList<QByteArray>{two.at(0).left(ClipboardWire::headerBytes + 100)} << u"a short part before the last"_s;
        // Eighteen full parts are more than the bound.
        QByteArray full = ClipboardWire::parts(QString(int(ClipboardWire::partBytes), u'd'), 3).at(0);
        // The part was written as a whole text of one part; its count is raised here and its index
        // set in the loop, so each copy is valid by itself.
        full[11] = char(ClipboardWire::maxParts);
        QList<QByteArray> tooMuch;
        for (int index = 0; index < ClipboardWire::maxParts; ++index) {
            full[9] = char(index);
            tooMuch << full;
        }
        // A text at the bound needs all the parts, so one part fewer still fits; the last part
        // carries the sum over.
        QTest::newRow("past the bound in all") << tooMuch << u"a text over the bound"_s;
    }
    void clipboardReaderDrops()
    {
        QFETCH(QList<QByteArray>, parts);
        QFETCH(QString, error);
        ClipboardWire::Assembler assembler;
        for (const QByteArray &part : parts)
            QVERIFY(!assembler.add(part).has_value());
        // This is the error left by the last part given; earlier parts of a row may have been
        // taken without one.
        QCOMPARE(assembler.error(), error);
        // The same assembler is used again, so anything left of the dropped text would spoil this
        // one.
        const std::optional<QString> next = assembler.add(ClipboardWire::parts(u"after"_s, 9).at(0));
        QCOMPARE(next.value_or(QString()), u"after"_s);
    }

    // The clipboard goes over when it changes: what came from the other desk is not sent back, the same text
    // is not sent twice, and a text over the bound is not sent and said so once.
    void clipboardSyncSendsChanges()
    {
        FakeChannel channel(u"clipboard"_s, nullptr);
        // The sync is given a plain pointer to the channel, which is declared first and so
        // destroyed last.
        ClipboardSync sync(&channel);
        QSignalSpy remote(&sync, &ClipboardSync::remoteText);
        QSignalSpy tooLarge(&sync, &ClipboardSync::tooLarge);
        // A change made while the channel is closed is not kept for later: after opening, the
        // count of one below is "Grüße" alone.
        sync.localChanged(u"before it opened"_s);
        QVERIFY(channel.sentBytes.isEmpty());
        channel.open();

        sync.localChanged(u"Grüße"_s);
        QCOMPARE(channel.sentBytes.size(), 1);
        ClipboardWire::Assembler assembler;
        QCOMPARE(assembler.add(channel.sentBytes.first()).value_or(QString()), u"Grüße"_s);
        sync.localChanged(u"Grüße"_s);
        // An empty clipboard is not sent, although the wire could carry an empty text.
        sync.localChanged(QString());
        QCOMPARE(channel.sentBytes.size(), 1);

        // 70000 bytes take two parts, yet the signal must come once, with the joined text.
        for (const QByteArray &part : ClipboardWire::parts(QString(70000, u'x'), 9))
            channel.deliverBytes(part);
        QCOMPARE(remote.size(), 1);
        QCOMPARE(remote.first().first().toString().size(), 70000);
        // The clipboard takes it, and says it changed: that is not sent back.
        sync.localChanged(QString(70000, u'x'));
        QCOMPARE(channel.sentBytes.size(), 1);
        // A part that breaks the frame changes nothing here.
        channel.deliverBytes(QByteArray("nonsense"));
        QCOMPARE(remote.size(), 1);

        const QString large(int(ClipboardWire::maxTextBytes) + 1, u'y');
        sync.localChanged(large);
        // The second text differs from the first, so it is not the check for a repeated text that
        // keeps the signal from coming again.
        sync.localChanged(large + u'z');
        QCOMPARE(channel.sentBytes.size(), 1);
        QCOMPARE(tooLarge.size(), 1);
    }
};

// The class with Q_OBJECT stands in a source file, so its moc output has to be included here,
// after the class.
MARLOX_TEST_MAIN(TestScreenWire)
#include "tst_screen_wire.moc"
