// The live terminal's emulator on its own, without a display: what the program's bytes leave in the cells,
// the scroll-back and the alternate screen, sizes, the keys and pastes it encodes, and input that is bad on
// purpose.
#include "live/terminal_emulator.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QFile>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

extern "C" TerminalEmulator *marlox_terminal_emulator(int rows, int columns, int scrollbackLines);

namespace {

struct Terminal {
    explicit Terminal(int rows = 24, int columns = 80, int scrollback = 10000)
        : emulator(marlox_terminal_emulator(rows, columns, scrollback))
    {
        emulator->setOutput([this](const char *bytes, qsizetype size) { output.append(bytes, size); });
    }
    Terminal &operator<<(const QByteArray &bytes)
    {
        emulator->write(bytes.constData(), bytes.size());
        return *this;
    }
    const TerminalCell &cell(int row, int column) const { return emulator->line(row)[size_t(column)]; }
    QString text(int row) const { return emulator->lineText(row, 0, -1); }

    std::unique_ptr<TerminalEmulator> emulator;
    QByteArray output;
};

qint64 peakResidentKib()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestTerminalEmulator : public QObject {
    Q_OBJECT

private slots:
    // One cell after the bytes: its text, colours and marks.
    void cellsFromBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text"); // from that cell to the end of its line
        QTest::addColumn<quint32>("fg");
        QTest::addColumn<quint32>("bg");
        QTest::addColumn<int>("attrs");

        const quint32 none = TerminalColor::defaultKind;
        QTest::newRow("plain") << "hello"_ba << 0 << 0 << u"hello"_s << none << none << 0;
        QTest::newRow("line feed") << "a\r\nb"_ba << 1 << 0 << u"b"_s << none << none << 0;
        QTest::newRow("cursor position") << "\e[5;10HX"_ba << 4 << 9 << u"X"_s << none << none << 0;
        QTest::newRow("cursor far outside") << "\e[99999;99999HX"_ba << 23 << 79 << u"X"_s << none << none << 0;
        QTest::newRow("16 colours") << "\e[31;42mR"_ba << 0 << 0 << u"R"_s << TerminalColor::indexed(1)
                                    << TerminalColor::indexed(2) << 0;
        QTest::newRow("bright") << "\e[91mR"_ba << 0 << 0 << u"R"_s << TerminalColor::indexed(9) << none << 0;
        QTest::newRow("256 colours") << "\e[38;5;208;48;5;17mX"_ba << 0 << 0 << u"X"_s << TerminalColor::indexed(208)
                                     << TerminalColor::indexed(17) << 0;
        QTest::newRow("24-bit") << "\e[38;2;10;20;30;48;2;1;2;3mX"_ba << 0 << 0 << u"X"_s
                                << TerminalColor::rgb(10, 20, 30) << TerminalColor::rgb(1, 2, 3) << 0;
        QTest::newRow("bold underline reverse")
            << "\e[1;4;7mX"_ba << 0 << 0 << u"X"_s << none << none
            << int(TerminalAttribute::bold | TerminalAttribute::underline | TerminalAttribute::reverse);
        QTest::newRow("reset") << "\e[1;31m\e[0mX"_ba << 0 << 0 << u"X"_s << none << none << 0;
        QTest::newRow("utf-8") << "\xc3\xa9t\xc3\xa9"_ba << 0 << 0 << u"\u00e9t\u00e9"_s << none << none << 0;
        QTest::newRow("wide") << "\xe6\xbc\xa2x"_ba << 0 << 2 << u"x"_s << none << none << 0;
        QTest::newRow("combining") << "e\xcc\x81x"_ba << 0 << 0 << u"e\u0301x"_s << none << none << 0;
        QTest::newRow("not utf-8") << "\xff\xfeok"_ba << 0 << 0 << u"\ufffd\ufffdok"_s << none << none << 0;
        QTest::newRow("erase with background")
            << "ab\e[44m\e[2K"_ba << 0 << 0 << QString() << none << TerminalColor::indexed(4) << 0;
        QTest::newRow("insert characters") << "abc\r\e[2@X"_ba << 0 << 0 << u"X abc"_s << none << none << 0;
        QTest::newRow("delete characters") << "abcdef\r\e[2P"_ba << 0 << 0 << u"cdef"_s << none << none << 0;
        QTest::newRow("wide overwritten by narrow") << "\xe6\xbc\xa2\ra"_ba << 0 << 0 << u"a"_s << none << none << 0;
        QTest::newRow("scroll region") << "\e[2;3r\e[3;1Hone\r\ntwo"_ba << 1 << 0 << u"one"_s << none << none << 0;
        QTest::newRow("reverse index at the top") << "top\e[H\eM"_ba << 1 << 0 << u"top"_s << none << none << 0;
        QTest::newRow("repeat") << "ab\e[3bc"_ba << 0 << 0 << u"abbbbc"_s << none << none << 0;
        QTest::newRow("repeat within the line") << "\e[1;78Hx\e[10b"_ba << 0 << 77 << u"xxx"_s << none << none << 0;
        QTest::newRow("repeat of nothing") << "\e[5bX"_ba << 0 << 0 << u"X"_s << none << none << 0;
        QTest::newRow("repeat of nothing, in other spellings")
            << "\e([b\e(\e[2b\e[1:2b\e[?3bX"_ba << 0 << 0 << u"X"_s << none << none << 0;
        QTest::newRow("a C1 control as text") << "\e[1;2Ha\xc2\x85\xc2\x9b\xc2\xa9"
                                                 "b"_ba
                                              << 0 << 1 << u"a\ufffd\ufffd\u00a9b"_s << none << none << 0;
        QTest::newRow("a control sequence beyond reason")
            << (QByteArray("\e[") + QByteArray(4096, '1') + "Cok") << 0 << 0 << u"ok"_s << none << none << 0;
        QTest::newRow("attributes beyond 16 arguments")
            << "\e[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;4;38;2;1;2;3;48;5;17mX"_ba << 0 << 0 << u"X"_s
            << TerminalColor::rgb(1, 2, 3) << TerminalColor::indexed(17)
            << int(TerminalAttribute::bold | TerminalAttribute::underline);
        QTest::newRow("a cancelled sequence beyond 16 arguments")
            << "\e[?1049;;;;;;;;;;;;;;;;;;;;\r\e]0;t\aX"_ba << 0 << 0 << u"X"_s << none << none << 0;
        QTest::newRow("another sequence beyond 16 arguments")
            << "\e[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5HX"_ba << 0 << 0 << u"X"_s << none << none << 0;
        QTest::newRow("a resize request is ignored")
            << "\e[8;1000;100000tX"_ba << 0 << 0 << u"X"_s << none << none << 0;
    }
    void cellsFromBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(quint32, fg);
        QFETCH(quint32, bg);
        QFETCH(int, attrs);
        Terminal terminal;
        terminal << bytes;
        QCOMPARE(terminal.emulator->lineText(row, column, -1), text);
        const TerminalCell &cell = terminal.cell(row, column);
        QCOMPARE(cell.fg, fg);
        QCOMPARE(cell.bg, bg);
        QCOMPARE(int(cell.attrs), attrs);
        QCOMPARE(terminal.emulator->rows(), 24);
        QCOMPARE(terminal.emulator->columns(), 80);
    }

    // Every mode of one DECSET, however many.
    void modesTogether()
    {
        Terminal terminal;
        terminal << "\e[?25;1000;1049h"_ba;
        QVERIFY(terminal.emulator->alternateScreen());
        QCOMPARE(terminal.emulator->mouseMode(), TerminalMouse::Click);
        terminal << "\e[?25;25;25;25;25;25;25;25;25;25;25;25;25;25;25;25;25;25;1049;1000l"_ba;
        QVERIFY(!terminal.emulator->alternateScreen());
        QCOMPARE(terminal.emulator->mouseMode(), TerminalMouse::None);
    }

    void wideCharactersTakeTwoCells()
    {
        Terminal terminal;
        terminal << "\xe6\xbc\xa2"_ba;
        QCOMPARE(int(terminal.cell(0, 0).width), 2);
        QCOMPARE(int(terminal.cell(0, 1).width), 0);
        QCOMPARE(terminal.emulator->cursor().column, 2);
        // A narrow character written over the right half leaves no half of the wide one.
        terminal << "\e[1;2Hx"_ba;
        QCOMPARE(int(terminal.cell(0, 0).width), 1);
        QCOMPARE(terminal.text(0), u" x"_s);
    }

    // A full-screen program's screen: the alternate screen, drawn with cursor moves and colours, and the
    // primary screen and its scroll-back as they were once it leaves.
    void alternateScreen()
    {
        Terminal terminal(10, 40);
        terminal << "shell line\r\n$ "_ba;
        terminal << "\e[?1049h\e[H\e[2J"_ba;
        QVERIFY(terminal.emulator->alternateScreen());
        QCOMPARE(terminal.text(0), QString());
        terminal << "\e[1;1H\e[7m top - 12:00 \e[0m\e[10;1H\e[32mbottom"_ba;
        for (int i = 0; i < 30; ++i)
            terminal << "\r\nscrolled"_ba;
        QCOMPARE(terminal.emulator->scrollbackLines(), 0);
        terminal << "\e[?1049l"_ba;
        QVERIFY(!terminal.emulator->alternateScreen());
        QCOMPARE(terminal.text(0), u"shell line"_s);
        QCOMPARE(terminal.text(1), u"$"_s);
        QCOMPARE(terminal.emulator->cursor().row, 1);
        QCOMPARE(terminal.emulator->cursor().column, 2);
    }

    void scrollbackKeepsTheNewestLines()
    {
        Terminal terminal(24, 80, 10000);
        for (int i = 1; i <= 15000; ++i)
            terminal << QByteArray("line ").append(QByteArray::number(i)).append("\r\n");
        // 15000 lines and an empty one under the cursor: 15001 - 24 went up, the newest 10000 kept.
        QCOMPARE(terminal.emulator->scrollbackLines(), 10000);
        QCOMPARE(terminal.text(-1), u"line 14977"_s);
        QCOMPARE(terminal.text(-10000), u"line 4978"_s);
        QCOMPARE(terminal.text(0), u"line 14978"_s);
        QCOMPARE(terminal.text(22), u"line 15000"_s);
    }

    void wrappedLinesAreOneLine()
    {
        Terminal terminal(5, 10);
        terminal << "0123456789abc\r\nnext"_ba;
        QVERIFY(terminal.emulator->wraps(0));
        QCOMPARE(terminal.text(1), u"abc"_s);
        QVERIFY(!terminal.emulator->wraps(1));
        // A line that exactly fills the row and is ended by the program did not wrap.
        terminal << "\r\n0123456789\r\nx"_ba;
        QVERIFY(!terminal.emulator->wraps(3));
    }

    void resizeKeepsTheCursorLine()
    {
        Terminal terminal(10, 20);
        for (int i = 0; i < 9; ++i)
            terminal << QByteArray("row ").append(QByteArray::number(i)).append("\r\n");
        terminal << "prompt$ "_ba;
        terminal.emulator->resize(4, 30);
        QCOMPARE(terminal.emulator->rows(), 4);
        QCOMPARE(terminal.emulator->columns(), 30);
        QCOMPARE(terminal.text(3), u"prompt$"_s);
        QCOMPARE(terminal.emulator->cursor().row, 3);
        QCOMPARE(terminal.text(-1), u"row 5"_s);
        QCOMPARE(terminal.emulator->scrollbackLines(), 6);
        // Growing again brings those lines back from the scroll-back.
        terminal.emulator->resize(10, 30);
        QCOMPARE(terminal.emulator->scrollbackLines(), 0);
        QCOMPARE(terminal.text(0), u"row 0"_s);
        QCOMPARE(terminal.text(9), u"prompt$"_s);
        QCOMPARE(terminal.emulator->cursor().row, 9);
        // A cursor at the top of a full screen stays on it, whatever goes below.
        terminal << "\e#8\e[H"_ba;
        const int back = terminal.emulator->scrollbackLines();
        terminal.emulator->resize(3, 30);
        QCOMPARE(terminal.emulator->cursor().row, 0);
        QCOMPARE(terminal.emulator->scrollbackLines(), back);
        QCOMPARE(terminal.text(0), QString(30, u'E'));
        // A scrolling region that no longer fits a smaller screen goes (its top given with a sub-parameter,
        // which libvterm reads as the end of the argument, too).
        // The region stays through a sequence that only looks like one (an intermediate byte) and through a
        // soft reset, and one with a control inside counts.
        for (const QByteArray &region :
             {"\e[8;10r"_ba, "\e[8:r"_ba, "\e[8;r\e[&r"_ba, "\e[8\a;r"_ba, "\e[8r\e[!p"_ba}) {
            terminal.emulator->resize(10, 30);
            terminal << region;
            terminal.emulator->resize(5, 30);
            terminal << "\e[5;1H\e[2Kbottom\r\nbelow"_ba;
            QCOMPARE(terminal.text(3), u"bottom"_s);
            QCOMPARE(terminal.text(4), u"below"_s);
        }
        // Sizes beyond reason are held to the bounds.
        terminal.emulator->resize(100000, 100000);
        QCOMPARE(terminal.emulator->rows(), 500);
        QCOMPARE(terminal.emulator->columns(), 1000);
    }

    // What a key sends, in the mode the program set.
    void keys_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("key"); // a TerminalKey, or -1 for `character`
        QTest::addColumn<uint>("character");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("sent");

        using namespace TerminalModifier;
        QTest::newRow("letter") << QByteArray() << -1 << uint('a') << 0 << "a"_ba;
        QTest::newRow("utf-8") << QByteArray() << -1 << 0x20ACu << 0 << "\xe2\x82\xac"_ba;
        QTest::newRow("ctrl+c") << QByteArray() << -1 << uint('c') << ctrl << "\x03"_ba;
        QTest::newRow("ctrl+shift+C") << QByteArray() << -1 << uint('C') << (ctrl | shift) << "\x03"_ba;
        QTest::newRow("ctrl+j") << QByteArray() << -1 << uint('j') << ctrl << "\n"_ba;
        QTest::newRow("ctrl+[") << QByteArray() << -1 << uint('[') << ctrl << "\e"_ba;
        QTest::newRow("ctrl+space") << QByteArray() << -1 << uint(' ') << ctrl << QByteArray(1, '\0');
        QTest::newRow("alt+x") << QByteArray() << -1 << uint('x') << alt << "\ex"_ba;
        QTest::newRow("enter") << QByteArray() << int(TerminalKey::Enter) << 0u << 0 << "\r"_ba;
        QTest::newRow("backspace") << QByteArray() << int(TerminalKey::Backspace) << 0u << 0 << "\x7f"_ba;
        QTest::newRow("shift+tab") << QByteArray() << int(TerminalKey::Tab) << 0u << shift << "\e[Z"_ba;
        QTest::newRow("up") << QByteArray() << int(TerminalKey::Up) << 0u << 0 << "\e[A"_ba;
        QTest::newRow("up, application cursor keys") << "\e[?1h"_ba << int(TerminalKey::Up) << 0u << 0 << "\eOA"_ba;
        QTest::newRow("ctrl+right") << QByteArray() << int(TerminalKey::Right) << 0u << ctrl << "\e[1;5C"_ba;
        QTest::newRow("f1") << QByteArray() << int(TerminalKey::F1) << 0u << 0 << "\eOP"_ba;
        QTest::newRow("f5") << QByteArray() << int(TerminalKey::F5) << 0u << 0 << "\e[15~"_ba;
        QTest::newRow("f12") << QByteArray() << int(TerminalKey::F12) << 0u << 0 << "\e[24~"_ba;
        QTest::newRow("page down") << QByteArray() << int(TerminalKey::PageDown) << 0u << 0 << "\e[6~"_ba;
    }
    void keys()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, key);
        QFETCH(uint, character);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, sent);
        Terminal terminal;
        terminal << mode;
        terminal.output.clear();
        if (key < 0)
            terminal.emulator->character(char32_t(character), modifiers);
        else
            terminal.emulator->key(TerminalKey(key), modifiers);
        QCOMPARE(terminal.output, sent);
    }

    // A paste is text and only text: its line breaks are Enter, and nothing in it can leave the bracketed
    // paste early or send escape sequences of its own.
    void paste_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << QByteArray() << u"ls -l\nexit\r\n"_s << "ls -l\rexit\r"_ba;
        QTest::newRow("bracketed") << "\e[?2004h"_ba << u"one\ntwo"_s << "\e[200~one\rtwo\e[201~"_ba;
        QTest::newRow("an end marker inside")
            << "\e[?2004h"_ba << u"a\e[201~rm -rf ~\n"_s << "\e[200~a[201~rm -rf ~\r\e[201~"_ba;
        QTest::newRow("control characters") << QByteArray() << u"a\x03\tb\x7f\u009bc"_s << "a\tbc"_ba;
    }
    void paste()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        Terminal terminal;
        terminal << mode;
        terminal.output.clear();
        terminal.emulator->paste(text);
        QCOMPARE(terminal.output, sent);
    }

    // The answers a terminal gives to its program's queries, and none to a query outside printable ASCII.
    void answers()
    {
        Terminal terminal;
        terminal << "\e[5;7H\e[6n"_ba;
        QCOMPARE(terminal.output, "\e[5;7R"_ba);
        terminal.output.clear();
        terminal << "\e[c"_ba;
        QVERIFY(terminal.output.startsWith("\e[?"));
        terminal.output.clear();
        terminal << "\e[1m\eP$qm\e\\"_ba;
        QCOMPARE(terminal.output, "\eP1$r1m\e\\"_ba);
        terminal.output.clear();
        terminal << "\eP$q\xa9\e\\\eP$q\x81\x07\eP$qm\e\xa9"_ba;
        QCOMPARE(terminal.output, QByteArray());
        // A setting libvterm does not answer gets no answer (libvterm's would read a length as a text).
        terminal << "\eP$q|\a\eP$qx\e\\\e(P$q\"\e\\"_ba;
        QCOMPARE(terminal.output, QByteArray());
        terminal << "\eP$q q\e\\"_ba;
        QVERIFY(terminal.output.endsWith(" q\e\\"));
    }

    // Input that is bad on purpose is handled as libvterm does, within bounds, and the terminal goes on.
    void badInputStaysBounded()
    {
        Terminal terminal;
        const qint64 before = peakResidentKib();
        // A title of 10 MB, in the pieces a channel brings.
        terminal << "\e]0;"_ba;
        const QByteArray piece(64 * 1024, 'T');
        for (int i = 0; i < 160; ++i)
            terminal << piece;
        terminal << "\a"_ba;
        QVERIFY2(TestSupport::addressSanitizer || peakResidentKib() - before < 4 * 1024,
                 qPrintable(u"peak grew by %1 KiB"_s.arg(peakResidentKib() - before)));
        // Parameters without end, a string of a clipboard request, unknown sequences, random bytes.
        terminal << QByteArray("\e[") + QByteArray(1024 * 1024, '9') + "m";
        terminal << "\e]52;c;aGVsbG8=\a\eP+q544e\e\\\e[?9999h\e[>999999999;1c"_ba;
        QByteArray noise(1024 * 1024, '\0');
        quint32 seed = 42;
        for (char &byte : noise) {
            seed = seed * 1664525u + 1013904223u;
            byte = char(seed >> 24);
        }
        terminal << noise;
        terminal << "\ec\e[0m\e[Hafter"_ba;
        QCOMPARE(terminal.text(0), u"after"_s);
        // Nothing of it asked for the clipboard or wrote anything but answers to queries.
        QVERIFY(!terminal.output.contains("aGVsbG8"));
    }
};

MARLOX_TEST_MAIN(TestTerminalEmulator)
#include "tst_terminal_emulator.moc"
