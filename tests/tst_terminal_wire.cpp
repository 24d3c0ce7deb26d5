// The live terminal's messages: each writer's message reads back as written, and what is not a message of
// this version, in every way it can fail to be one, reads as nothing.
#include "live/terminal_wire.h"
#include "support/test_main.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using TerminalWire::ExitHow;
using TerminalWire::Kind;

// The writers and the reader are first checked against each other, then the reader alone on bytes
// built by hand, then the writers alone on values out of range. A message starts with a version
// byte and a kind byte, and the fields of that kind follow.
class TestTerminalWire : public QObject {
    Q_OBJECT

private slots:
    void writtenReadsBack_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("kind");
        // Input, resize and ack travel from the viewer; output and exit travel to it.
        QTest::addColumn<bool>("fromViewer");
        const QByteArray largest(TerminalWire::maxDataBytes, 'x');
        QTest::newRow("input") << TerminalWire::input("ls\r") << int(Kind::Input) << true;
        QTest::newRow("largest output") << TerminalWire::output(largest) << int(Kind::Output) << false;
        QTest::newRow("resize") << TerminalWire::resize(132, 43) << int(Kind::Resize) << true;
        QTest::newRow("largest resize") << TerminalWire::resize(TerminalWire::maxColumns, TerminalWire::maxRows)
                                        << int(Kind::Resize) << true;
        QTest::newRow("ack") << TerminalWire::ack(16384) << int(Kind::Ack) << true;
        QTest::newRow("exit") << TerminalWire::ended(ExitHow::Exited, 3) << int(Kind::Exit) << false;
        QTest::newRow("killed") << TerminalWire::ended(ExitHow::Killed, 9) << int(Kind::Exit) << false;
    }
    void writtenReadsBack()
    {
        QFETCH(QByteArray, written);
        QFETCH(int, kind);
        QFETCH(bool, fromViewer);
        const std::optional<TerminalWire::Message> message = TerminalWire::read(written);
        // Has to pass before the optional is dereferenced below.
        QVERIFY(message);
        QCOMPARE(int(message->kind), kind);
        QCOMPARE(message->fromViewer(), fromViewer);
        QCOMPARE(quint8(written[0]), TerminalWire::version);
        // Counts most for the largest output row: a full load of data plus its header must still
        // fit in one data channel message.
        QVERIFY(written.size() <= DataChannel::maxMessageBytes);
    }

    void fieldsReadBack()
    {
        QCOMPARE(TerminalWire::read(TerminalWire::input("\x03"))->data, "\x03"_ba);
        // 300 is 0x012c, so a reader that took only one byte of the width would return 44.
        const auto resize = TerminalWire::read(TerminalWire::resize(300, 2));
        QCOMPARE(resize->columns, 300);
        QCOMPARE(resize->rows, 2);
        // 70000 does not fit in 16 bits, and the -1 below shows that the exit code keeps its sign.
        QCOMPARE(TerminalWire::read(TerminalWire::ack(70000))->acked, 70000u);
        const auto exit = TerminalWire::read(TerminalWire::ended(ExitHow::Exited, -1));
        QCOMPARE(exit->how, ExitHow::Exited);
        QCOMPARE(exit->code, -1);
    }

    void notMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no kind") << "\x01"_ba;
        QTest::newRow("another version") << "\x02\x01x"_ba;
        QTest::newRow("unknown kind") << "\x01\x09x"_ba;
        QTest::newRow("empty input") << "\x01\x01"_ba;
        // One byte over the limit; the row "largest output" above covers the limit itself.
        QTest::newRow("output too long") << QByteArray("\x01\x02") + QByteArray(TerminalWire::maxDataBytes + 1, 'x');
        // The literal suffix keeps zero bytes, so this is five bytes where a resize takes six:
        // version, kind, two for columns, two for rows, high byte first. 0x0050 is 80 columns.
        QTest::newRow("resize too short") << "\x01\x03\x00\x50\x00"_ba;
        QTest::newRow("resize too long") << "\x01\x03\x00\x50\x00\x18\x00"_ba;
        // The length is given because QByteArray would otherwise stop at the first zero byte, and
        // the row would test a short message instead of a zero width.
        QTest::newRow("zero columns") << QByteArray("\x01\x03\x00\x00\x00\x18", 6);
        // Two bytes cannot hold 100,000; 0x86a0 is its low 16 bits, 34464, which is still too
        // wide.
        QTest::newRow("100,000 columns") << QByteArray("\x01\x03\x86\xa0\x00\x18", 6);
        // 0x01f5 is 501 rows.
        QTest::newRow("too many rows") << QByteArray("\x01\x03\x00\x50\x01\xf5", 6);
        QTest::newRow("ack of nothing") << QByteArray("\x01\x04\x00\x00\x00\x00", 6);
        QTest::newRow("ack beyond reason") << QByteArray("\x01\x04\xff\xff\xff\xff", 6);
        // All seven bytes are there, so only the 7 in the third byte can make it unreadable.
        QTest::newRow("exit of an unknown kind") << QByteArray("\x01\x05\x07\x00\x00\x00\x00", 7);
        QTest::newRow("exit too short") << QByteArray("\x01\x05\x00\x00", 4);
    }
    void notMessages()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!TerminalWire::read(bytes));
    }

    // The writers refuse what their reader would not take.
    void writersRefuse()
    {
        // A writer refuses by returning an empty array, which the reader does not take for a
        // message either.
        QVERIFY(TerminalWire::input(QByteArray()).isEmpty());
        QVERIFY(TerminalWire::output(QByteArray(TerminalWire::maxDataBytes + 1, 'x')).isEmpty());
        QVERIFY(TerminalWire::resize(0, 24).isEmpty());
        QVERIFY(TerminalWire::resize(100000, 24).isEmpty());
        QVERIFY(TerminalWire::ack(0).isEmpty());
    }
};

MARLOX_TEST_MAIN(TestTerminalWire)
#include "tst_terminal_wire.moc"
