// The live terminal on screen, offscreen: what the keys a person presses send, selection and copy, the
// clipboard that only the user's paste reaches, the size in cells following the widget, frames that are
// dropped under a flood while keys are not, and the scroll-back keeping its place.
#include "live/terminal_emulator.h"
#include "live/terminal_library.h"
#include "screens/terminal/terminal_view.h"
#include "support/test_main.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each test builds its own Shown, so no screen content or sent bytes carry over between tests.
// Bytes reach the screen through view.feed(), and whatever the view emits for the program piles up
// in sent, in order. The clipboard is the one thing tests share.
struct Shown {
    Shown()
    {
        QString problem;
        std::unique_ptr<TerminalEmulator> emulator(TerminalLibrary::create(24, 80, 10000, &problem));
        // A QVERIFY here would only return from the constructor and let the test go on with a view
        // that has no emulator, so the run ends instead, with the reason create() gave.
        if (!emulator)
            qFatal("%s", qPrintable(problem));
        // The view owns the emulator from here on; tests reach it through view.emulator().
        view.setEmulator(std::move(emulator));
        view.resize(800, 480);
        view.show();
        // The lambda holds this, so a Shown has to stay where it was built.
        QObject::connect(&view, &TerminalView::input, &view, [this](const QByteArray &bytes) { sent += bytes; });
        // A widget has keyboard focus only inside the active window, so activation comes before
        // setFocus().
        QApplication::setActiveWindow(&view);
        view.setFocus();
    }
    // The middle of a cell, in the viewport.
    QPoint at(int row, int column) const
    {
        // Rows and columns count from zero. The added half keeps rounding from slipping into a
        // neighbouring cell: with padding 4 and cells 8 wide, column 6 covers 52 to 60 and gives
        // 56.
        const QSizeF cell = view.cellSize();
        return QPoint(int(TerminalView::padding + (column + 0.5) * cell.width()),
                      int(TerminalView::padding + (row + 0.5) * cell.height()));
    }
    TerminalView view;
    QByteArray sent;
};

} // namespace

class TestTerminalView : public QObject {
    Q_OBJECT

private slots:
    // A key as Qt delivers it, and the bytes the program gets.
    void keysGoToTheProgram_data()
    {
        // QFETCH needs exactly the type declared here, so key and modifiers travel as int and are
        // turned back when the event is built.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("a") << int(Qt::Key_A) << 0 << u"a"_s << "a"_ba;
        QTest::newRow("shift+a") << int(Qt::Key_A) << int(Qt::ShiftModifier) << u"A"_s << "A"_ba;
        QTest::newRow("ctrl+c") << int(Qt::Key_C) << int(Qt::ControlModifier) << u"\x03"_s << "\x03"_ba;
        // The event carries no text, so the control byte has to come from the key and modifier: D
        // is the fourth letter, hence 0x04.
        QTest::newRow("ctrl+d") << int(Qt::Key_D) << int(Qt::ControlModifier) << QString() << "\x04"_ba;
        QTest::newRow("alt+b") << int(Qt::Key_B) << int(Qt::AltModifier) << u"b"_s << "\eb"_ba;
        QTest::newRow("tab stays in the terminal") << int(Qt::Key_Tab) << 0 << u"\t"_s << "\t"_ba;
        QTest::newRow("shift+tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QString() << "\e[Z"_ba;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << u"\r"_s << "\r"_ba;
        // Qt's text is 0x08 but the program must get 0x7f, so passing the text through would fail
        // this row.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << u"\b"_s << "\x7f"_ba;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << u"\e"_s << "\e"_ba;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << QString() << "\e[A"_ba;
        QTest::newRow("f5") << int(Qt::Key_F5) << 0 << QString() << "\e[15~"_ba;
        // No key code names this character; only the text does, and it leaves as three bytes of
        // UTF-8.
        QTest::newRow("euro") << int(Qt::Key_unknown) << 0 << u"\u20ac"_s << "\xe2\x82\xac"_ba;
        QTest::newRow("shift+page up scrolls, sends nothing")
            << int(Qt::Key_PageUp) << int(Qt::ShiftModifier) << QString() << QByteArray();
    }
    void keysGoToTheProgram()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        Shown shown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        // sendEvent() returns after the view has handled the key, so sent can be compared without
        // waiting. Building the event by hand keeps the text exactly as the row gives it.
        QApplication::sendEvent(&shown.view, &press);
        QCOMPARE(shown.sent, sent);
        // Matters most for the Tab and Backtab rows, since a plain widget would move the focus on
        // those keys.
        QVERIFY(shown.view.hasFocus());
    }

    void ctrlTabLeavesTheTerminal()
    {
        QWidget window;
        auto *view = new TerminalView(&window);
        // Created after the view in the same window, the button is next in the tab order, which is
        // where Ctrl+Tab has to land.
        auto *after = new QPushButton(u"After"_s, &window);
        after->move(0, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
        QVERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(after->hasFocus());
    }

    void selectionIsCopied()
    {
        Shown shown;
        shown.view.feed("first line\r\nsecond line\r\n0123456789"_ba);
        QWidget *viewport = shown.view.viewport();
        // Mouse events go to the viewport, key events to the view itself. The drag runs from the
        // "l" of "line" (row 0, column 6) to the "d" of "second" (row 1, column 5), and both end
        // cells belong to the selection. The blank cells right of "line" are not copied.
        QTest::mousePress(viewport, Qt::LeftButton, {}, shown.at(0, 6));
        QTest::mouseMove(viewport, shown.at(1, 5));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, shown.at(1, 5));
        QCOMPARE(shown.view.selectedText(), u"line\nsecond"_s);
        QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"line\nsecond"_s);
        // Ctrl+Shift+C must not also reach the program as the 0x03 of Ctrl+C.
        QVERIFY(shown.sent.isEmpty());
        // A double click takes the word under it.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, shown.at(1, 2));
        QCOMPARE(shown.view.selectedText(), u"second"_s);
    }

    void aWrappedLineIsCopiedAsOne()
    {
        Shown shown;
        shown.view.resize(int(20 * shown.view.cellSize().width() + 2 * TerminalView::padding + 20), 300);
        // The wrap width depends on the font and the new size, so the test waits for the resize to
        // take effect and then uses the real column count.
        QTRY_VERIFY(shown.view.columns() < 25);
        const int columns = shown.view.columns();
        // Five characters too many for one row: at 20 columns, 25 are written, 20 on the first row
        // and 5 on the next. That break must not show up in the copy, while the one before "next"
        // must.
        const QByteArray longLine(columns + 5, 'x');
        shown.view.feed(longLine + "\r\nnext");
        shown.view.selectAll();
        QVERIFY2(shown.view.selectedText().startsWith(QString::fromLatin1(longLine) + u"\nnext"_s),
                 qPrintable(shown.view.selectedText()));
    }

    // Nothing the program writes reaches the clipboard; the user's paste takes it to the program, bracketed
    // when the program asked.
    void onlyTheUserReachesTheClipboard()
    {
        Shown shown;
        QGuiApplication::clipboard()->setText(u"mine"_s);
        // Two OSC 52 requests to set a clipboard, one ended by BEL and the other by ESC backslash,
        // followed by the switch that turns bracketed paste on. The last one is why the paste
        // below arrives between ESC[200~ and ESC[201~.
        shown.view.feed("\e]52;c;dGhlaXJz\a\e]52;p;dGhlaXJz\e\\\e[?2004h"_ba);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"mine"_s);
        QVERIFY(shown.sent.isEmpty());
        QTest::keyClick(&shown.view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shown.sent, "\e[200~mine\e[201~"_ba);
    }

    void sizeFollowsTheWidget()
    {
        Shown shown;
        QSignalSpy sized(&shown.view, &TerminalView::sizeChanged);
        const QSizeF cell = shown.view.cellSize();
        shown.view.resize(1200, 700);
        QTRY_VERIFY(!sized.isEmpty());
        // One resize may be announced more than once, so the last announcement counts. Its
        // arguments are columns, then rows.
        const int columns = sized.last().at(0).toInt();
        const int rows = sized.last().at(1).toInt();
        const int width = shown.view.viewport()->width() - 2 * TerminalView::padding;
        const int height = shown.view.viewport()->height() - 2 * TerminalView::padding;
        // The cast drops a partly visible cell: 1000 pixels with cells 9 wide make 111 columns,
        // not 112.
        QCOMPARE(columns, int(width / cell.width()));
        QCOMPARE(rows, int(height / cell.height()));
        QCOMPARE(shown.view.emulator()->columns(), columns);
        QCOMPARE(shown.view.emulator()->rows(), rows);
    }

    // A program that prints without end costs a frame now and then; a key pressed meanwhile goes out at once.
    void aFloodDropsFramesNotKeys()
    {
        Shown shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        const quint64 framesBefore = shown.view.framesPainted();
        QByteArray chunk;
        // The loop stops at the first whole line that brings the chunk to 16 KiB, so 400 rounds
        // feed at least 6.25 MiB.
        for (int i = 0; chunk.size() < 16 * 1024; ++i)
            chunk += "line " + QByteArray::number(i) + " of a program that prints without end\r\n";
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 400; ++i) {
            shown.view.feed(chunk);
            if (i == 200) {
                QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
                // Checked before the loop next processes events, so the key must go out during the
                // key event itself and not queue behind output.
                QCOMPARE(shown.sent, "\x03"_ba);
            }
            // Gives timers and repaints their turn; without it no frame could be painted during
            // the flood.
            QCoreApplication::processEvents();
        }
        shown.view.feed("the end"_ba);
        QTRY_VERIFY(shown.view.screenText().endsWith(u"the end"_s));
        // Lets a frame that is still pending be painted and counted.
        QTest::qWait(2 * TerminalView::frameIntervalMs);
        const quint64 frames = shown.view.framesPainted() - framesBefore;
        // At most one frame per interval, plus three to spare: 800 ms at an interval of 16 ms
        // would allow 53.
        QVERIFY2(frames <= quint64(clock.elapsed() / TerminalView::frameIntervalMs + 3),
                 qPrintable(u"%1 frames in %2 ms"_s.arg(frames).arg(clock.elapsed())));
        // A view that never painted would meet the upper limit too.
        QVERIFY(frames >= 1);
    }

    void scrollbackKeepsItsPlace()
    {
        Shown shown;
        for (int i = 0; i < 200; ++i)
            shown.view.feed("row " + QByteArray::number(i) + "\r\n");
        // An angle of 120 is one notch of a wheel, turned away from the user; it is expected to go
        // back three lines.
        QWheelEvent up(shown.at(5, 5), shown.view.viewport()->mapToGlobal(shown.at(5, 5)), {}, QPoint(0, 120),
                       Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown.view.viewport(), &up);
        QCOMPARE(shown.view.scrolledBack(), 3);
        const int back = shown.view.scrolledBack();
        for (int i = 200; i < 210; ++i)
            shown.view.feed("row " + QByteArray::number(i) + "\r\n");
        // Ten lines went up: the view went up with them.
        QCOMPARE(shown.view.scrolledBack(), back + 10);
        // Typing returns the view to the newest output, and the key still reaches the program.
        QTest::keyClick(&shown.view, Qt::Key_X);
        QCOMPARE(shown.view.scrolledBack(), 0);
        QCOMPARE(shown.sent, "x"_ba);
    }
};

MARLOX_TEST_MAIN(TestTerminalView)
#include "tst_terminal_view.moc"
