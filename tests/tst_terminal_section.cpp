// The Terminal section: what a command does to the console (and to the field), the line colours, the
// session chooser, the console as a list that can be read, selected and copied, the delayed jump to the end,
// and what survives switching sections. The console is simulated: nothing here opens a connection.
#include "models/console_model.h"
#include "rules/terminal_commands.h"
#include "screens/desktop_shell.h"
#include "screens/sections/command_field.h"
#include "screens/sections/console_view.h"
#include "screens/sections/terminal_section.h"
#include "services/device_identity.h"
#include "support/screen_fixture.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "theme/app_theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtMath>

using namespace Qt::StringLiterals;
using TerminalCommands::LineTone;

namespace {

// The last banner line, the start of each echoed command and the last line a command leaves behind
// are all this text, so expected lists are built from it.
const QString prompt = u"root@ubuntu-server:~# "_s;
const QString uptimeReply = u" 23:42:01 up 14 days, 3:12,  1 user,  load average: 0.14, 0.18, 0.15"_s;

// Builds the reply expected for commands that have no reply of their own. Only one arg() call is
// made, so a "%1" inside the text is not filled in again: echo "%1" comes back with its
// placeholder intact.
QString otherReply(const QString &text)
{
    return u"Command \"%1\" executed successfully on remote host [exit code: 0]."_s.arg(text);
}

// Counts the paint events a widget receives while it lives.
class PaintCounter : public QObject {
public:
    // The widget becomes the parent, so the counter goes with it unless a test deletes it sooner.
    // Deleting it also ends the filtering.
    explicit PaintCounter(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on, so the widget still paints as it would without the
        // counter.
        return false;
    }
};

// The lowest row of a vertical scroll bar's handle as it is drawn: the last row of the bar's middle column that
// is not transparent.
int handleBottom(QScrollBar *bar)
{
    // Grabbing renders the whole bar into an image, which itself makes the bar paint. A
    // PaintCounter must therefore be read before this is called.
    const QImage image = bar->grab().toImage();
    for (int y = image.height() - 1; y >= 0; --y)
        if (qAlpha(image.pixel(image.width() / 2, y)) > 0)
            return y;
    // The middle column held nothing but transparent pixels, so no handle was drawn there.
    return -1;
}

} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data fills a table. As Q_OBJECT stands in a .cpp file, the generated .moc has to be included at
// its end.
class TestTerminalSection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bannerLinesAndColumns();
    void runCommand_data();
    void runCommand();
    void afterTheBannerOneUptimeEndsWithFourLines();
    void aLongPastedCommandRunsWhole();
    void pastedLinesRunOneByOne_data();
    void pastedLinesRunOneByOne();
    void editingTheCommand_data();
    void editingTheCommand();
    void aLongCommandKeepsTheCaretOnScreen();
    void theFieldIsATextFieldToScreenReaders();
    void lineColour_data();
    void lineColour();
    void choosingSessions_data();
    void choosingSessions();
    void theWheelLeavesTheClosedChooserAlone();
    void jumpsToTheEndOnlyAfterACommandAndOnlyOnScreen();
    void consoleIsAListOfItsLines();
    void selectedLinesAreCopiedAsPlainText();
    void bufferKeepsEveryLineAsGiven();
    void longBufferShowsItsEnd();
    void scrollBarRepaintsOnlyWhenItsHandleMoves_data();
    void scrollBarRepaintsOnlyWhenItsHandleMoves();
    void controlsAreNamedAndNothingIsCutOff_data();
    void controlsAreNamedAndNothingIsCutOff();
    void stateSurvivesSwitchingSections();

private:
    // Not owned here: no test deletes the section. This pointer and those to the console, its
    // lines and the field hold only for the screen of the latest _build.
    TerminalSection *_section = nullptr;
    std::unique_ptr<ScreenFixture> _screen;
    ConsoleView *_console = nullptr;
    ConsoleModel *_lines = nullptr;
    CommandField *_field = nullptr;

    void _build(const QSize &size = {1060, 800});
    QStringList _consoleLines() const { return _lines->lines(); }
    // Opens the chooser's list and picks the entry at `row` with the keyboard (or closes it with Escape).
    void _choose(QComboBox *chooser, int row);
};

void TestTerminalSection::init()
{
    // Qt Test calls this before each test function and again before each data row, so each one
    // starts from a fresh section that shows just the banner.
    _build();
}

void TestTerminalSection::cleanup()
{
    // The screen goes first and the section pointer is cleared after it, so nothing is left
    // pointing into a window that no longer exists.
    _screen.reset();
    _section = nullptr;
}

// Puts a new section in a new window and looks up the parts the tests use by object name. A failed
// check returns early, and when that happens inside init, Qt Test skips the test function, so it
// does not run on null pointers.
void TestTerminalSection::_build(const QSize &size)
{
    // Destroys the old screen before the new one is made. Assigning alone would build the second
    // fixture while the first was still alive.
    _screen.reset();
    _screen = std::make_unique<ScreenFixture>(size);
    _section = new TerminalSection(_screen->window());
    _section->resize(size);
    QVERIFY(_screen->show());
    _console = _section->findChild<ConsoleView *>(u"console"_s);
    QVERIFY(_console);
    // The cast fails if the view shows its lines through some other model, which would make every
    // later comparison of lines meaningless.
    _lines = qobject_cast<ConsoleModel *>(_console->model());
    QVERIFY(_lines);
    _field = _section->findChild<CommandField *>(u"commandField"_s);
    QVERIFY(_field);
}

void TestTerminalSection::_choose(QComboBox *chooser, int row)
{
    chooser->showPopup();
    QAbstractItemView *list = chooser->view();
    // The list may appear a little later than showPopup returns, and keys sent before that would
    // not reach it.
    QTRY_VERIFY(list->isVisible());
    if (row < 0) {
        QTest::keyClick(list, Qt::Key_Escape);
    } else {
        // Moving the current row only highlights the entry; Return is what makes the choice. That
        // way even the entry already chosen can be picked again.
        list->setCurrentIndex(chooser->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
    }
    // Waiting for the list to close lets several choices follow one another, each starting from a
    // closed chooser.
    QTRY_VERIFY(!list->isVisible());
}

// Checks the banner as text first and then as drawn. Line numbers here count from 1 and list
// positions from 0, hence the "line - 1" throughout.
void TestTerminalSection::bannerLinesAndColumns()
{
    const QStringList banner = _consoleLines();
    QCOMPARE(banner, TerminalCommands::bannerLines());
    QCOMPARE(banner.size(), 24);
    for (const int blank : {4, 8, 13, 23})
        QVERIFY2(banner[blank - 1].isEmpty(), qPrintable(QString::number(blank)));
    QCOMPARE(banner[23], prompt);
    QCOMPARE(banner[14].at(0), QChar(0x25CF));
    QVERIFY(banner[21].startsWith(QString(13, u' ') + u"\u2514\u2500"_s));
    // The aligned columns: the second column of lines 10 to 12, and the values after the labels of 16 to 22.
    for (int line = 10; line <= 12; ++line) {
        // Exactly two blanks of indent: the third character must be something else.
        QVERIFY(banner[line - 1].startsWith(u"  "_s) && banner[line - 1][2] != u' ');
        // Position 35 means 35 characters stand before the second column in each of the three
        // lines, whichever of the three words begins it.
        QCOMPARE(banner[line - 1].indexOf(QRegularExpression(u"(Processes|Users|IPv4)"_s)), 35);
    }
    for (int line = 16; line <= 21; ++line)
        QVERIFY(banner[line - 1].startsWith(QString(5, u' ')) && banner[line - 1][5] != u' ');
    QCOMPARE(banner[20].indexOf(u'/'), 13); // the corner of line 22 sits under CGroup's path
    for (int line = 5; line <= 7; ++line)
        QCOMPARE(banner[line - 1].indexOf(u"https://"_s), 19);
    // On screen the columns line up only in a face whose characters are all as wide: the text before each
    // column is as wide in every line of its group.
    const QFontMetricsF metrics(_console->font());
    for (int line = 11; line <= 12; ++line)
        QCOMPARE(metrics.horizontalAdvance(banner[line - 1].left(35)), metrics.horizontalAdvance(banner[9].left(35)));
    for (int line = 16; line <= 21; ++line)
        QCOMPARE(metrics.horizontalAdvance(banner[line - 1].left(13)), metrics.horizontalAdvance(banner[21].left(13)));
    // The narrowest and the widest letters measure the same only in a fixed-width face, which
    // rules out the lines above agreeing by chance.
    QCOMPARE(metrics.horizontalAdvance(u"iiii"_s), metrics.horizontalAdvance(u"WWWW"_s));
    // 12 times 1.4 is 16.8, which rounds to a line height of 17 pixels.
    QCOMPARE(_console->lineHeight(), qRound(12 * 1.4));
    // The console starts at the top.
    QCOMPARE(_console->verticalScrollBar()->value(), 0);
}

void TestTerminalSection::runCommand_data()
{
    // How the command is given: "enter" types it and presses Enter, "send" types it and presses the send
    // button, "pill:<label>" leaves it half-typed in the field and presses that pill.
    QTest::addColumn<QString>("typed");
    // Decides which branch of runCommand gives the command; whatever is neither "enter" nor "send"
    // is taken as a pill.
    QTest::addColumn<QString>("how");
    // True when the added lines are all that remains in the console, false when they follow what
    // was there.
    QTest::addColumn<bool>("replacesAll");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("fieldAfter");

    const QStringList none;
    // A command of blanks does not run, so no line is added and the field keeps its blanks instead
    // of being emptied.
    QTest::newRow("blanks only") << u"   "_s << u"enter"_s << false << none << u"   "_s;
    QTest::newRow("tab only, send") << u"\t"_s << u"send"_s << false << none << u"\t"_s;
    // Blanks at the ends and capitals are ignored when the command is matched, yet the echo shows
    // the text exactly as it was typed.
    QTest::newRow("  UPTIME  ") << u"  UPTIME  "_s << u"enter"_s << false
                                << QStringList{prompt + u"  UPTIME  "_s, uptimeReply, prompt} << QString();
    QTest::newRow("ls -la") << u"ls -la"_s << u"enter"_s << false
                            << QStringList{prompt + u"ls -la"_s, otherReply(u"ls -la"_s), prompt} << QString();
    // Only the ends are trimmed. Two blanks inside make it a different command from "uname -a", so
    // it gets the generic reply.
    QTest::newRow("uname  -a is no match")
        << u"uname  -a"_s << u"enter"_s << false
        << QStringList{prompt + u"uname  -a"_s, otherReply(u"uname  -a"_s), prompt} << QString();
    QTest::newRow("uname -a, send button")
        << u"uname -a"_s << u"send"_s << false
        << QStringList{prompt + u"uname -a"_s,
                       u"Linux ubuntu-server 5.15.0-89-generic #99-Ubuntu SMP Fri Nov 10 14:48:42 UTC 2023 x86_64 "
                       "x86_64 x86_64 GNU/Linux"_s,
                       prompt}
        << QString();
    QTest::newRow("help") << u"help"_s << u"enter"_s << false
                          << QStringList{prompt + u"help"_s,
                                         u"Marlox SSH Console v1.0. Available quick commands: uptime, uname -a, df -h, "
                                         "marlox-agent status, clear"_s,
                                         prompt}
                          << QString();
    const QStringList df = {u"Filesystem      Size  Used Avail Use% Mounted on"_s,
                            u"/dev/sda1        50G   17G   31G  35% /"_s,
                            u"/dev/sda2       200G   42G  148G  23% /data"_s};
    // The plus signs bind tighter than the stream operator, so echo, table and prompt reach the
    // row as a single list: five lines added for one command.
    QTest::newRow("df -h") << u"df -h"_s << u"enter"_s << false
                           << QStringList{prompt + u"df -h"_s} + df + QStringList{prompt} << QString();
    // The help text names this command, but it has no reply of its own.
    QTest::newRow("marlox-agent status gets the generic reply")
        << u"marlox-agent status"_s << u"enter"_s << false
        << QStringList{prompt + u"marlox-agent status"_s, otherReply(u"marlox-agent status"_s), prompt} << QString();
    QTest::newRow("a quote and a placeholder stay as typed")
        << u"echo \"%1\""_s << u"enter"_s << false
        << QStringList{prompt + u"echo \"%1\""_s, otherReply(u"echo \"%1\""_s), prompt} << QString();
    // Clear leaves no echo of itself: one bare prompt is the whole console afterwards.
    QTest::newRow("clear") << u"clear"_s << u"enter"_s << true << QStringList{prompt} << QString();
    QTest::newRow(" Clear ") << u" Clear "_s << u"send"_s << true << QStringList{prompt} << QString();
    // The pill runs its own command and the half-typed "ls -l" is dropped: it is neither run nor
    // joined to the pill's text, and the field ends up empty.
    QTest::newRow("pill df -h over a half-typed command")
        << u"ls -l"_s << u"pill:df -h"_s << false << QStringList{prompt + u"df -h"_s} + df + QStringList{prompt}
        << QString();
    // The label on this pill is shorter than the command it runs, so the echo shows "marlox-agent"
    // although the button does not.
    QTest::newRow("pill systemctl status") << QString() << u"pill:systemctl status"_s << false
                                           << QStringList{prompt + u"systemctl status marlox-agent"_s,
                                                          otherReply(u"systemctl status marlox-agent"_s), prompt}
                                           << QString();
    QTest::newRow("pill clear over blanks") << u"  "_s << u"pill:clear"_s << true << QStringList{prompt} << QString();
}

// Gives one command in the way its row asks, then checks the lines, the field and the number of
// model signals.
void TestTerminalSection::runCommand()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, replacesAll);
    QFETCH(QStringList, added);
    QFETCH(QString, fieldAfter);

    _field->setFocus();
    _field->setText(typed);
    // Both spies are set up before the command is given, so they count its changes and not those
    // made while the banner was loaded.
    QSignalSpy inserted(_lines, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(_lines, &QAbstractItemModel::modelReset);

    if (how == u"enter") {
        QTest::keyClick(_field, Qt::Key_Return);
    } else if (how == u"send") {
        FIND_REQUIRED(QToolButton, send, _section, u"Execute Command"_s);
        QTest::mouseClick(send, Qt::LeftButton);
    } else {
        // Skips the five characters of "pill:", so "pill:df -h" looks for the button named "df
        // -h".
        FIND_REQUIRED(QPushButton, pill, _section, how.mid(5));
        QTest::mouseClick(pill, Qt::LeftButton);
    }

    const QStringList expected = replacesAll ? added : TerminalCommands::bannerLines() + added;
    QCOMPARE(_consoleLines(), expected);
    QCOMPARE(_field->text(), fieldAfter);
    // One change of state per command: one insertion, or one replacement for clear, or none.
    QCOMPARE(inserted.size(), !added.isEmpty() && !replacesAll ? 1 : 0);
    // A reset tells views that all rows are replaced. Clear must announce itself that way once,
    // and no other command may, as a reset would drop the selection and current line.
    QCOMPARE(reset.size(), replacesAll ? 1 : 0);
}

void TestTerminalSection::afterTheBannerOneUptimeEndsWithFourLines()
{
    _field->setText(u"uptime"_s);
    // Key_Enter is the key on the number pad. Other tests press Key_Return, so between them both
    // keys are covered.
    QTest::keyClick(_field, Qt::Key_Enter);
    const QStringList lines = _consoleLines();
    // The 24 banner lines plus echo, reply and new prompt. The banner's own prompt stays in place,
    // so the last four lines, from position 23, hold it and the three added ones.
    QCOMPARE(lines.size(), 27);
    QCOMPARE(lines.mid(23), (QStringList{prompt, prompt + u"uptime"_s, uptimeReply, prompt}));
}

void TestTerminalSection::aLongPastedCommandRunsWhole()
{
    // Longer than a text field keeps by default (32,767 characters): nothing is cut.
    const QString command = u"echo "_s + QString(47999, u'x');
    QGuiApplication::clipboard()->setText(command);
    _field->setFocus();
    // The text goes in through the clipboard, the way a user would bring in something this long,
    // so a limit applied on pasting would show as well.
    QTest::keySequence(_field, QKeySequence::Paste);
    QCOMPARE(_field->text().size(), command.size());
    QTest::keyClick(_field, Qt::Key_Return);
    const QStringList lines = _consoleLines();
    QCOMPARE(lines.size(), 27);
    // "echo " is 5 characters and the x's are 47,999, which makes 48,004 after the prompt.
    // Position 24 is the first line after the banner, the echo.
    QCOMPARE(lines[24].size(), prompt.size() + 48004);
    // Comparing with the rule's own result shows that the reply was not cut either, as it repeats
    // the command in full.
    QCOMPARE(lines.mid(24), TerminalCommands::run(command)->lines);
}

void TestTerminalSection::pastedLinesRunOneByOne_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("fieldAfter");
    QTest::newRow("two lines, each ended")
        << QString() << u"first line\nsecond line\n"_s << QStringList{u"first line"_s, u"second line"_s} << QString();
    // Only a line break runs a line. "df -h" has none after it, so it waits in the field.
    QTest::newRow("the last line stays to be edited")
        << QString() << u"uptime\ndf -h"_s << QStringList{u"uptime"_s} << u"df -h"_s;
    // The first pasted line joins the text before the caret and runs as "echo one". A carriage
    // return with its line feed counts as one break and leaves no stray character in the command.
    QTest::newRow("after what was typed")
        << u"echo "_s << u"one\r\ntwo\r\n"_s << QStringList{u"echo one"_s, u"two"_s} << QString();
    // The empty line between the two adds nothing, not even a prompt, and since clear comes last
    // the console ends with one line.
    QTest::newRow("a blank line runs nothing")
        << QString() << u"uname -a\n\nclear\n"_s << QStringList{u"uname -a"_s, u"clear"_s} << QString();
}

void TestTerminalSection::pastedLinesRunOneByOne()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QStringList, commands);
    QFETCH(QString, fieldAfter);
    _field->setFocus();
    // Typing leaves the caret at the end, which is where the paste then goes in.
    QTest::keyClicks(_field, typed);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(_field, QKeySequence::Paste);
    // Each line ran as its own command, in order, as if Enter had been pressed after each.
    QStringList expected = TerminalCommands::bannerLines();
    for (const QString &command : std::as_const(commands)) {
        // The result is empty for a command that does not run, so it may be dereferenced here only
        // because the table lists no blank commands.
        const TerminalCommands::ConsoleChange change = *TerminalCommands::run(command);
        // Replays the changes as the console would. After "uname -a" the list has 27 lines;
        // "clear" then throws them all away and leaves its own single line.
        expected = change.replacesAll ? change.lines : expected + change.lines;
    }
    QCOMPARE(_consoleLines(), expected);
    QCOMPARE(_field->text(), fieldAfter);
}

// A step of editing: keys pressed in the field (text typed, or one key with modifiers).
struct Keys {
    // When this is not empty it is typed and the other two fields are ignored.
    QString typed;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// Makes the struct known to Qt's meta-type system, through which the QList<Keys> column passes its
// values. The macro has to stand at global scope, so the struct is outside the unnamed namespace.
Q_DECLARE_METATYPE(Keys)

void TestTerminalSection::editingTheCommand_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<Keys>>("keys");
    QTest::addColumn<QString>("text");
    // Counted in QString positions, that is UTF-16 units, not in visible characters.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("selected");
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return Keys{QString(), k, m}; };
    const auto typed = [](const QString &t) { return Keys{t}; };
    QTest::newRow("typing") << QString() << QList<Keys>{typed(u"ls -la"_s)} << u"ls -la"_s << 6 << QString();
    QTest::newRow("backspace") << u"abc"_s << QList<Keys>{key(Qt::Key_Backspace)} << u"ab"_s << 2 << QString();
    // From the end, at 3, two steps left put the caret at 1. The X goes in there and the caret
    // ends after it, at 2.
    QTest::newRow("left, then typing") << u"abc"_s << QList<Keys>{key(Qt::Key_Left), key(Qt::Key_Left), typed(u"X"_s)}
                                       << u"aXbc"_s << 2 << QString();
    QTest::newRow("home, delete") << u"abc"_s << QList<Keys>{key(Qt::Key_Home), key(Qt::Key_Delete)} << u"bc"_s << 0
                                  << QString();
    // The caret is the moving end of the selection, so it finishes at 0 while all three characters
    // are selected.
    QTest::newRow("shift+home selects") << u"abc"_s << QList<Keys>{key(Qt::Key_Home, Qt::ShiftModifier)} << u"abc"_s
                                        << 0 << u"abc"_s;
    QTest::newRow("typing replaces the selection")
        << u"abc"_s << QList<Keys>{key(Qt::Key_Left, Qt::ShiftModifier), typed(u"z"_s)} << u"abz"_s << 3 << QString();
    QTest::newRow("select all, backspace")
        << u"uname -a"_s << QList<Keys>{key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Backspace)} << QString() << 0
        << QString();
    // The word reaches back to the blank: "-la" goes with its dash, and "ls " with the caret at 3
    // is left.
    QTest::newRow("a word back") << u"ls -la"_s << QList<Keys>{key(Qt::Key_Backspace, Qt::ControlModifier)} << u"ls "_s
                                 << 3 << QString();
    QTest::newRow("a word left, selecting")
        << u"df -h"_s << QList<Keys>{key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier)} << u"df -h"_s << 3
        << u"-h"_s;
    // Four keystrokes in a row count as one undo step, so a single Ctrl+Z returns to the text that
    // was set at the start.
    QTest::newRow("undo takes back what was typed at once")
        << u"ls"_s << QList<Keys>{typed(u" -la"_s), key(Qt::Key_Z, Qt::ControlModifier)} << u"ls"_s << 2 << QString();
    QTest::newRow("redo") << u"ls"_s
                          << QList<Keys>{typed(u" -la"_s), key(Qt::Key_Z, Qt::ControlModifier),
                                         key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)}
                          << u"ls -la"_s << 6 << QString();
    // Two steps left with Shift select "la". End drops the selection before the paste, so the copy
    // is added at the end, giving 8 characters, and does not replace the original.
    QTest::newRow("copy, paste") << u"ls -la"_s
                                 << QList<Keys>{key(Qt::Key_Left, Qt::ShiftModifier),
                                                key(Qt::Key_Left, Qt::ShiftModifier),
                                                key(Qt::Key_C, Qt::ControlModifier), key(Qt::Key_End),
                                                key(Qt::Key_V, Qt::ControlModifier)}
                                 << u"ls -lala"_s << 8 << QString();
    // This character takes two UTF-16 units. One Backspace must remove both, for half a pair would
    // be broken text, and the caret goes from 3 to 1.
    QTest::newRow("a character outside the basic plane goes whole")
        << u"a\U0001F600"_s << QList<Keys>{key(Qt::Key_Backspace)} << u"a"_s << 1 << QString();
    // Tab puts no tab character into the command and does not move the caret.
    QTest::newRow("tab leaves the field alone")
        << u"ls"_s << QList<Keys>{key(Qt::Key_Tab)} << u"ls"_s << 2 << QString();
}

void TestTerminalSection::editingTheCommand()
{
    QFETCH(QString, start);
    QFETCH(QList<Keys>, keys);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, selected);
    _field->setFocus();
    // The rows rely on setText leaving the caret at the end with nothing selected: Backspace on
    // "abc" must give "ab".
    _field->setText(start);
    for (const Keys &step : keys) {
        if (!step.typed.isEmpty())
            QTest::keyClicks(_field, step.typed);
        else
            QTest::keyClick(_field, step.key, step.modifiers);
    }
    QCOMPARE(_field->text(), text);
    QCOMPARE(_field->cursorPosition(), cursor);
    QCOMPARE(_field->selectedText(), selected);
}

void TestTerminalSection::aLongCommandKeepsTheCaretOnScreen()
{
    // However long the command, the caret stays inside the field as it moves and as characters come in.
    _field->setFocus();
    _field->setText(QString(30000, u'a'));
    // Read once, as the visible area stays put while the text scrolls beneath it. The caret's
    // rectangle is asked for afresh on each check.
    const QRect line = _field->lineRect();
    const auto caretShows = [&] {
        const QRect caret = _field->cursorRect();
        // The caret at the very end of the text stands just past the last character, so it may
        // reach slightly beyond the right edge of the line.
        return caret.left() >= line.left() && caret.right() <= line.right() + 2;
    };
    QVERIFY(caretShows());
    // With the caret at the end of a text that is too long, the text is scrolled just far enough
    // for the caret to touch the right edge.
    QCOMPARE(_field->cursorRect().right(), line.right() + 1);
    QTest::keyClicks(_field, u"bcd"_s);
    QVERIFY(_field->text().endsWith(u"abcd"_s));
    QVERIFY(caretShows());
    QTest::keyClick(_field, Qt::Key_Home);
    // Home scrolls all the way back, so the first character starts exactly at the left edge.
    QCOMPARE(_field->cursorRect().left(), line.left());
    QTest::keyClick(_field, Qt::Key_X);
    QCOMPARE(_field->text().left(2), u"xa"_s);
    QTest::keyClick(_field, Qt::Key_End);
    QVERIFY(caretShows());
    // A click lands on the character under the pointer.
    QTest::mouseClick(_field, Qt::LeftButton, {}, QPoint(line.left() + 1, line.center().y()));
    // About how many characters fit across the field. By now the text has 30,000 + 3 + 1 = 30,004
    // characters and is scrolled to its end, so if 100 fit, the click at the left edge lands near
    // 29,904. One position either way is allowed for a character cut by the edge.
    const int shown = qCeil(line.width() / QFontMetricsF(_field->font()).horizontalAdvance(u'a'));
    QVERIFY2(qAbs(_field->cursorPosition() - (30004 - shown)) <= 1,
             qPrintable(QString::number(_field->cursorPosition())));
    QVERIFY(caretShows());
}

// Goes through the accessible interface instead of the widget's own methods, since that is what
// assistive tools use to read and change the command.
void TestTerminalSection::theFieldIsATextFieldToScreenReaders()
{
    _field->setText(u"uname -a"_s);
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(_field);
    QVERIFY(field);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), u"Command"_s);
    QCOMPARE(field->text(QAccessible::Value), u"uname -a"_s);
    QVERIFY(field->state().editable && field->state().focusable);
    QAccessibleTextInterface *text = field->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 8);
    QCOMPARE(text->cursorPosition(), 8);
    // The first argument is the number of the selection and the end is exclusive: 0 to 5 covers
    // "uname" without the blank.
    text->setSelection(0, 0, 5);
    QCOMPARE(_field->selectedText(), u"uname"_s);
    // Text put in by an assistive tool edits the command.
    QAccessibleEditableTextInterface *editable = field->editableTextInterface();
    QVERIFY(editable);
    // Positions 6 up to but not including 8 hold "-a"; only these are exchanged.
    editable->replaceText(6, 8, u"-r"_s);
    QCOMPARE(_field->text(), u"uname -r"_s);
}

void TestTerminalSection::lineColour_data()
{
    QTest::addColumn<QString>("line");
    // Held as an int so that the table needs no meta-type for LineTone; the test casts it back.
    QTest::addColumn<int>("tone");
    QTest::addColumn<QRgb>("colour");
    // Takes typed arguments, so a row with its columns in the wrong order does not compile.
    const auto row = [](const char *name, const QString &line, LineTone tone, QRgb colour) {
        QTest::newRow(name) << line << int(tone) << colour;
    };
    const QStringList banner = TerminalCommands::bannerLines();
    row("Connecting", banner[0], LineTone::Connection, 0xFF00E5FF);
    row("Marlox Tunnel", banner[1], LineTone::Connection, 0xFF00E5FF);
    row("prompt", prompt, LineTone::Prompt, 0xFF00F076);
    row("echo of a command", prompt + u"marlox-agent status"_s, LineTone::Prompt, 0xFF00F076);
    row("service heading", banner[14], LineTone::Service, 0xFF10B981);
    // This line has neither the bullet nor the service name at its start. The words "Active:
    // active" alone give it the service colour.
    row("     Active: active...", banner[16], LineTone::Service, 0xFF10B981);
    row("Filesystem...", u"Filesystem      Size  Used Avail Use% Mounted on"_s, LineTone::Table, AppTheme::amber);
    // Only the table's heading is coloured, not the rows under it.
    row("a df row", u"/dev/sda1        50G   17G   31G  35% /"_s, LineTone::Plain, 0xFFFFFFFF);
    row("Loaded line", banner[15], LineTone::Plain, 0xFFFFFFFF);
    row("empty", QString(), LineTone::Plain, 0xFFFFFFFF);
    row("switch line", TerminalCommands::switchLine(u"Local Bash Console"_s), LineTone::Plain, 0xFFFFFFFF);
    // The first rule that fits wins, and "begins with" means the very first characters, capitals included.
    row("echo of Active: active is a prompt", prompt + u"Active: active"_s, LineTone::Prompt, 0xFF00F076);
    // The line also contains "root@", but it begins with "Connecting", and that decides.
    row("Connecting then root@", u"Connecting root@host"_s, LineTone::Connection, 0xFF00E5FF);
    row("blank before Connecting", u" Connecting"_s, LineTone::Plain, 0xFFFFFFFF);
    row("lower-case connecting", u"connecting to host"_s, LineTone::Plain, 0xFFFFFFFF);
    row("root@ inside a reply", otherReply(u"root@"_s), LineTone::Plain, 0xFFFFFFFF);
    row("Filesystem inside a reply", otherReply(u"Filesystem"_s), LineTone::Plain, 0xFFFFFFFF);
    // Unlike the rules for the beginning of a line, this one looks anywhere in it, so even a
    // generic reply that quotes the words is coloured.
    row("Active: active inside a reply", otherReply(u"Active: active"_s), LineTone::Service, 0xFF10B981);
    row("service name without its dot", u"marlox-agent.service"_s, LineTone::Plain, 0xFFFFFFFF);
}

void TestTerminalSection::lineColour()
{
    QFETCH(QString, line);
    QFETCH(int, tone);
    QFETCH(QRgb, colour);
    QCOMPARE(int(TerminalCommands::lineTone(line)), tone);
    // The tone and its colour are checked apart, so a failure shows whether the rule or the
    // palette changed.
    QCOMPARE(ConsoleView::toneColour(LineTone(tone)).rgba(), colour);
}

void TestTerminalSection::choosingSessions_data()
{
    QTest::addColumn<QList<int>>("choices"); // -1: the list is closed without a choice
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("shown");
    const QString ubuntu = u"Ubuntu-Server (10.0.0.15:22)"_s;
    const QString dev = u"Dev-PC SSH (192.168.1.25:22)"_s;
    // Choosing the entry that is already current still counts as a choice, and each time adds its
    // own line.
    QTest::newRow("the current one twice")
        << QList<int>{0, 0} << QStringList{TerminalCommands::switchLine(ubuntu), TerminalCommands::switchLine(ubuntu)}
        << ubuntu;
    // The sentence is written out here rather than taken from switchLine, so a change in its
    // wording is noticed.
    QTest::newRow("another one") << QList<int>{2} << QStringList{u"--- Switched terminal session to %1 ---"_s.arg(dev)}
                                 << dev;
    QTest::newRow("closed without a choice") << QList<int>{-1} << QStringList() << ubuntu;
}

void TestTerminalSection::choosingSessions()
{
    QFETCH(QList<int>, choices);
    QFETCH(QStringList, added);
    QFETCH(QString, shown);
    FIND_REQUIRED(QComboBox, chooser, _section, u"Session"_s);
    QCOMPARE(chooser->count(), 4);
    QCOMPARE(chooser->currentText(), u"Ubuntu-Server (10.0.0.15:22)"_s);
    // Scrolled somewhere in the middle: choosing a session does not move the console.
    _console->setFixedHeight(150);
    // The range must be well over 40, or setValue would be cut to the maximum and the console
    // would stand at its end instead of in the middle.
    QTRY_VERIFY(_console->verticalScrollBar()->maximum() > 60);
    _console->verticalScrollBar()->setValue(40);
    for (const int choice : choices)
        _choose(chooser, choice);
    // Switching adds the one line and no new prompt.
    QCOMPARE(_consoleLines(), TerminalCommands::bannerLines() + added);
    QCOMPARE(chooser->currentText(), shown);
    QCOMPARE(_console->verticalScrollBar()->value(), 40);
}

void TestTerminalSection::theWheelLeavesTheClosedChooserAlone()
{
    // Turning the wheel over the closed chooser makes no choice: a choice is made in its list or by the keys.
    FIND_REQUIRED(QComboBox, chooser, _section, u"sessionChooser"_s);
    // Three notches down and one up do not cancel out. If each moved the choice by one entry, the
    // chooser would stand at the third entry and the console would have gained lines.
    for (const int delta : {-120, -120, -120, 120})
        TestSupport::turnWheel(chooser, chooser->rect().center(), delta);
    QCoreApplication::processEvents();
    QCOMPARE(chooser->currentText(), u"Ubuntu-Server (10.0.0.15:22)"_s);
    QCOMPARE(_consoleLines(), TerminalCommands::bannerLines());
}

void TestTerminalSection::jumpsToTheEndOnlyAfterACommandAndOnlyOnScreen()
{
    // Enough lines that the console scrolls.
    _console->setFixedHeight(200);
    QScrollBar *bar = _console->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);

    QElapsedTimer clock;
    // Started before the click, so the time measured can only be longer than the section's own
    // wait, not shorter.
    clock.start();
    QTest::mouseClick(_section->findChild<QPushButton *>(u"pill:df -h"_s), Qt::LeftButton);
    QCOMPARE(bar->value(), 0); // not at once
    // A console with nothing to scroll is at its end while at 0, so the bar must have moved as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(_console->isAtEnd() && bar->value() > 0, 1000);
    // A few milliseconds are allowed because Qt's ordinary timers may fire slightly early.
    QVERIFY2(clock.elapsed() >= TerminalSection::scrollDelayMs - 5, qPrintable(QString::number(clock.elapsed())));
    const QModelIndex last = _lines->index(_lines->rowCount() - 1);
    QVERIFY(_console->viewport()->rect().contains(_console->visualRect(last)));

    // A command whose jump comes due while the section is hidden leaves the console where it was.
    bar->setValue(0);
    QTest::mouseClick(_section->findChild<QPushButton *>(u"pill:uptime"_s), Qt::LeftButton);
    // Hidden right after the click, with no events handled in between, so the jump is still
    // pending.
    _section->hide();
    bool later = false;
    // Waits a little longer than the section does, so the jump has come due before the section is
    // shown again.
    QTimer::singleShot(TerminalSection::scrollDelayMs + 50, _section, [&later] { later = true; });
    QTRY_VERIFY(later);
    _section->show();
    // The missed jump is not made up for when the section comes back.
    QCOMPARE(bar->value(), 0);
}

void TestTerminalSection::consoleIsAListOfItsLines()
{
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(_console);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), u"Console"_s);
    QCOMPARE(list->childCount(), 24);
    const QStringList banner = TerminalCommands::bannerLines();
    for (const int row : {0, 9, 21, 23}) {
        QAccessibleInterface *item = list->child(row);
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), banner[row]);
        // Looking up a child and asking for its position must agree, or a screen reader would
        // announce the wrong place in the list.
        QCOMPARE(list->indexOfChild(item), row);
        QCOMPARE(item->parent(), list);
        QVERIFY(!item->state().invisible);
    }
    QAccessibleInterface *first = list->child(0);
    QCOMPARE(list->child(0), first); // one item per line, however often asked

    _field->setText(u"ls"_s);
    QTest::keyClick(_field, Qt::Key_Return);
    // The same interface object is asked again, so the count has to follow the model rather than
    // be fixed when the interface is created.
    QCOMPARE(list->childCount(), 27);
    // Position 24 is the echo, 25 the reply and 26 the new prompt.
    QCOMPARE(list->child(25)->text(QAccessible::Name), otherReply(u"ls"_s));

    // After clear the old items are gone: row 0 is now the prompt.
    _field->setText(u"clear"_s);
    QTest::keyClick(_field, Qt::Key_Return);
    QCOMPARE(list->childCount(), 1);
    // The old item may either report itself invalid or now stand for the new first row. Validity
    // is asked first, so that no text is read from an invalid item.
    QVERIFY(!first->isValid() || first->text(QAccessible::Name) == prompt);
    QCOMPARE(list->child(0)->text(QAccessible::Name), prompt);
    // Past the last line there is no child, rather than an item left over from before.
    QVERIFY(!list->child(1));

    // The keyboard reaches the console and walks its lines; the current line is the focused item.
    _console->setFocus(Qt::TabFocusReason);
    // Taking the focus with Tab must choose a current line; without one there would be no focused
    // item to announce.
    QVERIFY(_console->currentIndex().isValid());
    QVERIFY(list->focusChild());
    QCOMPARE(list->focusChild()->text(QAccessible::Name), prompt);
    QVERIFY(list->focusChild()->state().focused);
}

void TestTerminalSection::selectedLinesAreCopiedAsPlainText()
{
    const QStringList banner = TerminalCommands::bannerLines();
    // Asks for the position at the time of each click, in the viewport's coordinates, so the row
    // has to be on screen.
    const auto rowCentre = [this](int row) { return _console->visualRect(_lines->index(row)).center(); };

    // Keyboard: from line 17, up twice with Shift, then copy; the selection is read top to bottom.
    _console->setFocus(Qt::TabFocusReason);
    QCOMPARE(_console->currentIndex().row(), 0);
    for (int i = 0; i < 16; ++i)
        QTest::keyClick(_console, Qt::Key_Down);
    QTest::keyClick(_console, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(_console, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(_console, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), banner.mid(14, 3).join(u'\n'));

    // Mouse: a click on line 10 and a shift-click on line 12 select the three lines of the aligned table.
    QTest::mouseClick(_console->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(9));
    QTest::mouseClick(_console->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(11));
    QTest::keyClick(_console, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), banner.mid(9, 3).join(u'\n'));

    // Ctrl+A then Ctrl+C: the whole console, blank lines included.
    QTest::keyClick(_console, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_console, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), banner.join(u'\n'));

    // The context menu's Copy does the same as the keys.
    QGuiApplication::clipboard()->clear();
    const QList<QAction *> actions = _console->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), u"Copy"_s);
    // The selection is still the one made with Ctrl+A, and the clipboard was emptied first, so the
    // text can only have come from this action.
    actions[0]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), banner.join(u'\n'));
}

// Works on a model of its own, with no view and no banner, so the row numbers start at what is put
// in here.
void TestTerminalSection::bufferKeepsEveryLineAsGiven()
{
    ConsoleModel model;
    const QString huge(300 * 1024, u'x'); // longer than one storage block
    const QStringList first = {QString(), u"\u25CF dot"_s, u"  two  blanks  "_s, huge};
    const QStringList second = {u"\u2514\u2500 corner"_s, QString(), u"emoji \U0001F600 and \u00E9"_s};
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.append(first);
    model.append(second);
    // An empty list adds no rows and must not announce an insertion either, so the count below
    // stays at two.
    model.append({});
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(model.lines(), first + second);
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.data(model.index(3)).toString(), huge);
    // Row 7 is one past the last of the 7 rows, so the index is invalid and the answer is an empty
    // variant, not a neighbouring line.
    QVERIFY(!model.data(model.index(7)).isValid());

    model.replaceAll({u"only"_s});
    QCOMPARE(model.lines(), QStringList{u"only"_s});
    for (int i = 0; i < 20000; ++i)
        model.append({u"line %1"_s.arg(i)});
    QCOMPARE(model.lineCount(), 20001);
    QCOMPARE(model.line(12346), u"line 12345"_s);
    QCOMPARE(model.line(20000), u"line 19999"_s);
}

void TestTerminalSection::longBufferShowsItsEnd()
{
    QStringList many;
    for (int i = 0; i < 200000; ++i)
        many << u"line %1 of a long console"_s.arg(i);
    _lines->append(many);
    // Adding lines does not scroll by itself; only a command asks for the jump to the end.
    QCOMPARE(_console->verticalScrollBar()->value(), 0);
    QCOMPARE(_console->indexAt(QPoint(20, ConsoleView::padding.top() + 1)).row(), 0);
    _console->scrollToBottom();
    // The point lies just above the bottom padding, where the last line must be when the console
    // is scrolled fully down.
    const QModelIndex bottom =
        _console->indexAt(QPoint(20, _console->viewport()->height() - ConsoleView::padding.bottom() - 2));
    QCOMPARE(bottom.row(), _lines->rowCount() - 1);
    QCOMPARE(bottom.data().toString(), many.constLast());
    // The widest line widens the console sideways.
    QVERIFY(_console->horizontalScrollBar()->maximum() == 0);
    _lines->append({QString(400, u'w')});
    // Checked straight after the append, with no events handled in between, so the sideways range
    // must already be up to date.
    QVERIFY(_console->horizontalScrollBar()->maximum() > 0);
}

void TestTerminalSection::scrollBarRepaintsOnlyWhenItsHandleMoves_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("handleMoves");
    // The two lines of a command are a good part of a short console: its handle moves up.
    QTest::addRow("100 lines") << 100 << true;
    // Far less than a pixel of the bar, in a range so long that the style truncates rather than rounds.
    QTest::addRow("40,000 lines") << 40000 << false;
}

void TestTerminalSection::scrollBarRepaintsOnlyWhenItsHandleMoves()
{
    QFETCH(int, lines);
    QFETCH(bool, handleMoves);
    QStringList filler;
    // Counts on from the lines already there: with 24 banner lines, 76 more make 100.
    for (qsizetype row = _lines->lineCount(); row < lines; ++row)
        filler << u"line %1"_s.arg(row);
    _lines->append(filler);
    _console->scrollToBottom();
    // Lets the painting caused by the filler and the scroll finish, so that it is not counted
    // below.
    TestSupport::settle();
    QScrollBar *bar = _console->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const int bottom = bar->height() - 1;
    QCOMPARE(handleBottom(bar), bottom); // at the end, the handle sits at the bottom

    // Attached only now, so it counts just the painting that follows the command.
    auto *paints = new PaintCounter(bar);
    _field->setText(u"uptime"_s);
    QTest::mouseClick(_section->findChild<QToolButton *>(u"sendCommand"_s), Qt::LeftButton);
    TestSupport::settle();
    // The command has added lines below the visible part and the delayed jump has not come yet.
    // Once it had, the handle would be back at the bottom and the comparison would say nothing.
    QVERIFY(!_console->isAtEnd()); // before the jump
    QCOMPARE(paints->count > 0, handleMoves);
    // The count has been read by now, and the counter is removed before handleBottom makes the bar
    // paint once more.
    delete paints;
    // A handle that did not move needs no repaint, and one that did must be drawn higher up; the
    // same flag therefore decides both checks.
    QCOMPARE(handleBottom(bar) < bottom, handleMoves);
}

void TestTerminalSection::controlsAreNamedAndNothingIsCutOff_data()
{
    QTest::addColumn<int>("windowWidth");
    for (const int width : {720, 800, 900, 1034, 1280, 1600})
        QTest::addRow("%d", width) << width;
}

void TestTerminalSection::controlsAreNamedAndNothingIsCutOff()
{
    QFETCH(int, windowWidth);
    // Replaces the section made by init with one as wide as the window less 220 pixels: a window
    // of 720 gives a section of 500.
    _build({windowWidth - 220, 800});
    QCoreApplication::processEvents();
    const QStringList cut = TestSupport::cutOffOnTheRight(_section, _section);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));

    QCOMPARE(_field->accessibleName(), u"Command"_s);
    QCOMPARE(_field->placeholderText(), u"Type command and press Enter..."_s);
    FIND_REQUIRED(QLabel, promptLabel, _section, u"promptLabel"_s);
    QCOMPARE(promptLabel->text(), prompt);
    QVERIFY(promptLabel->font().bold());
    FIND_REQUIRED(QToolButton, send, _section, u"Execute Command"_s);
    QCOMPARE(send->toolTip(), u"Execute Command"_s);
    QStringList pills;
    for (const auto &quick : TerminalCommands::quickCommands) {
        // Pills are found by their accessible name but listed by their visible text, so the
        // comparison below shows that the two agree and stand in the order of quickCommands.
        auto *pill = TestSupport::findByAccessibleName<QPushButton>(_section, quick.label);
        QVERIFY2(pill, quick.label.data());
        QVERIFY(pill->isVisible());
        QCOMPARE(pill->font().family(), _console->font().family());
        pills << pill->text();
    }
    QCOMPARE(pills, (QStringList{u"uptime"_s, u"uname -a"_s, u"df -h"_s, u"systemctl status"_s, u"clear"_s}));
    FIND_REQUIRED(QWidget, badge, _section, u"sshBadge"_s);
    QVERIFY(badge->isVisible());
    // The console takes the rest of the height.
    QVERIFY(_console->height() > 400);
}

void TestTerminalSection::stateSurvivesSwitchingSections()
{
    // A second screen for the whole shell. The section that init made still exists beside it, so
    // this test uses local pointers and not the members.
    ScreenFixture screen;
    // The shell connects at start: to a port where nothing listens, on this machine.
    QVERIFY(
        TestSupport::writeFile(TestSupport::identityFilePath(),
                               R"({"deskId":"824631908","signalHost":"127.0.0.1","signalPort":1,"hostname":"test"})"));
    // The order matters: the file is written first, then the shared identity is reset, and only
    // then is the shell built, which connects as it starts.
    DeviceIdentity::instance().resetForTests();
    auto *shell = new DesktopShell(screen.window());
    shell->resize(screen.window()->size());
    QVERIFY(screen.show());
    auto *section = qobject_cast<TerminalSection *>(shell->section(Section::Terminal));
    QVERIFY(section);
    QTest::mouseClick(shell->findChild<QWidget *>(u"nav:Terminal (SSH)"_s), Qt::LeftButton);
    QTRY_VERIFY(section->isVisible());
    auto *field = section->findChild<CommandField *>(u"commandField"_s);
    auto *console = section->findChild<ConsoleView *>(u"console"_s);
    auto *chooser = section->findChild<QComboBox *>(u"sessionChooser"_s);
    field->setText(u"uptime"_s);
    QTest::keyClick(field, Qt::Key_Return);
    // Row 3 is the last of the four entries, the local console. Half a command is typed after it,
    // so three kinds of state are at stake: the lines, the chosen session and the unfinished text.
    _choose(chooser, 3);
    QTest::keyClicks(field, u"df -"_s);
    const QStringList lines = qobject_cast<ConsoleModel *>(console->model())->lines();
    // 24 banner lines, 3 from uptime and 1 from the switch of session.
    QCOMPARE(lines.size(), 28);

    QTest::mouseClick(shell->findChild<QWidget *>(u"nav:Connect"_s), Qt::LeftButton);
    // Makes sure the section was really left; otherwise coming back would prove nothing.
    QTRY_VERIFY(!section->isVisible());
    QTest::mouseClick(shell->findChild<QWidget *>(u"nav:Terminal (SSH)"_s), Qt::LeftButton);
    QTRY_VERIFY(section->isVisible());
    QCOMPARE(qobject_cast<ConsoleModel *>(console->model())->lines(), lines);
    QCOMPARE(chooser->currentText(), u"Local Bash Console"_s);
    QCOMPARE(field->text(), u"df -"_s);
}

MARLOX_TEST_MAIN(TestTerminalSection)
#include "tst_terminal_section.moc"
