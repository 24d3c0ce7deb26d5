// The saved devices of the Connect section: search, sort, list and grid, the cards and their actions, and the
// favourites.
#include "models/saved_device.h"
#include "rules/saved_device_list.h"
#include "screens/desktop_shell.h"
#include "screens/remote_session_dialog.h"
#include "screens/sections/desktops_section.h"
#include "screens/sections/saved_device_card.h"
#include "screens/sections/saved_devices_area.h"
#include "services/device_identity.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::Activation;

namespace {

// Visibility is asked relative to `root`, so cards hidden by a search drop out while a root that
// is itself not on screen does not matter. The positions compared are relative to the parent, so
// the cards have to share one.
QList<SavedDeviceCard *> shownCards(const QWidget *root)
{
    QList<SavedDeviceCard *> cards;
    for (SavedDeviceCard *card : root->findChildren<SavedDeviceCard *>()) {
        if (card->isVisibleTo(root))
            cards.append(card);
    }
    // Reading order: row by row, left to right.
    std::sort(cards.begin(), cards.end(),
              [](const QWidget *a, const QWidget *b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
    return cards;
}

// Because the names come in reading order, one comparison with a list checks both the filter and
// the sort.
QStringList shownNames(const QWidget *root)
{
    QStringList names;
    for (const SavedDeviceCard *card : shownCards(root))
        names << card->name();
    return names;
}

// Counts distinct left edges, that is, columns in use. Two columns at a width of 700 give the
// edges 0 and 354 and so 2; three cards in a grid of four columns would give 3.
int columnCount(const QList<SavedDeviceCard *> &cards)
{
    QList<int> lefts;
    for (const SavedDeviceCard *card : cards) {
        if (!lefts.contains(card->x()))
            lefts.append(card->x());
    }
    return int(lefts.size());
}

// The colour of a glyph drawn on an icon button: its most opaque pixel.
QColor glyphColour(const QAbstractButton *button)
{
    const QImage image = button->icon().pixmap(button->iconSize()).toImage();
    // Starting from alpha 0 with a strict comparison, the first of equally opaque pixels wins, and
    // an icon without pixels gives back transparent. The most opaque pixel is taken because the
    // blended edges of a glyph are fainter.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    return best;
}

// Allows 8 steps per channel for what drawing does to a colour. Alpha is not compared.
bool near(const QColor &a, QRgb b)
{
    const QColor c = QColor::fromRgba(b);
    return qAbs(a.red() - c.red()) <= 8 && qAbs(a.green() - c.green()) <= 8 && qAbs(a.blue() - c.blue()) <= 8;
}

// Adds one row for a click, one for the keyboard and one for the accessible action. The rows fill
// a single value, so the calling _data function must have declared "how" as its one column.
void addWays(const char *row)
{
    for (const auto how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
        QTest::addRow("%s, %s", row, TestSupport::activationName(how)) << how;
}

} // namespace

// Most tests use the section that init() places in the window. The width tests build an area of
// their own with _areaOfWidth(), and the test of section switches runs a whole shell.
class TestSavedDevices : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void searchAndSort_data();
    void searchAndSort();
    void columnsFollowTheWidth_data();
    void columnsFollowTheWidth();
    void lastRowKeepsEmptyCells_data();
    void lastRowKeepsEmptyCells();
    void sortMenuMarksTheChoice_data();
    void sortMenuMarksTheChoice();
    void viewSwitchFollowsEveryPress_data();
    void viewSwitchFollowsEveryPress();
    void favorites_data();
    void favorites();
    void cardActionsDial_data();
    void cardActionsDial();
    void moreButtonNamesTheDevice_data();
    void moreButtonNamesTheDevice();
    void cardShowsItsRecord();
    void typingKeepsFocusAndBuildsNothing();
    void fitsAtEveryWidth_data();
    void fitsAtEveryWidth();
    void stateSurvivesSectionSwitches();

private:
    QWidget *_find(const QString &name) const { return _window->findChild<QWidget *>(name); }
    // Chooses a sort entry through the menu, from the keyboard as a user would.
    void _chooseSort(const QString &entry);
    // A saved-devices area of its own, exactly `width` wide.
    SavedDevicesArea *_areaOfWidth(int width);

    std::unique_ptr<ScreenFixture> _screen;
    // Borrowed from `_screen`; invalid once that is reset.
    QWidget *_window = nullptr;
    // A child of `_window`, so it is destroyed along with it and never deleted here.
    DesktopsSection *_section = nullptr;
};

// The section is put in place and sized before the window is shown, so the first layout already
// has the real width.
void TestSavedDevices::init()
{
    _screen = std::make_unique<ScreenFixture>(QSize(1060, 1400));
    _window = _screen->window();
    _section = new DesktopsSection(u"824 631 908"_s, _window);
    // Nothing resizes the section along with the window, so tests that change the window's width
    // repeat this line.
    _section->resize(_window->size());
    QVERIFY(_screen->show());
}

void TestSavedDevices::cleanup()
{
    // Takes the window and the section with it; the two pointers are then merely cleared.
    _screen.reset();
    _window = nullptr;
    _section = nullptr;
}

// `entry` is the text in the menu, such as "Sort: IP Address", which is longer than what the
// button shows afterwards. On return the cards have settled, so their positions can be read.
void TestSavedDevices::_chooseSort(const QString &entry)
{
    auto *button = qobject_cast<QPushButton *>(_find(u"sortButton"_s));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *menu = button->findChild<QMenu *>(u"sortMenu"_s);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // The menu opens on the current choice; the keyboard walks to the wanted one.
    for (int i = 0; i < 2 && menu->activeAction()->text() != entry; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    // With two entries, one step down is the most that is needed, and none if the entry is already
    // current. A text that is not in the menu ends the loop and fails here.
    QCOMPARE(menu->activeAction()->text(), entry);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    TestSupport::settle();
}

// The area belongs to the window and goes with it in cleanup(). Look up its widgets through the
// returned pointer: the section in the same window has others with the same object names. The
// height of 3000 leaves room for the cards in a single column.
SavedDevicesArea *TestSavedDevices::_areaOfWidth(int width)
{
    auto *area = new SavedDevicesArea(_window);
    area->setGeometry(0, 0, width, 3000);
    area->show();
    TestSupport::settle();
    return area;
}

void TestSavedDevices::searchAndSort_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("sortBy");
    QTest::addColumn<QStringList>("names");
    // The order by name, which three of the rows share or start from.
    const QStringList byName = {u"Backup-Server"_s, u"Dev-PC"_s, u"Office-PC"_s, u"Ubuntu-Server"_s};
    QTest::newRow("all, by name") << QString() << u"Name"_s << byName;
    // Addresses sort as text: "10.0.0.15" < "10.0.0.30" < "192.168.1.10" < "192.168.1.25".
    QTest::newRow("all, by address") << QString() << u"IP"_s
                                     << QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s, u"Office-PC"_s,
                                                    u"Dev-PC"_s};
    // A query of one blank is a real query: it matches the blank inside tag1, as in "Windows 11",
    // and is not taken as empty.
    QTest::newRow("one blank keeps all: every tag1 has one") << u" "_s << u"Name"_s << byName;
    QTest::newRow("capitals find lower case") << u"WINDOWS"_s << u"Name"_s << QStringList{u"Dev-PC"_s, u"Office-PC"_s};
    // "Production" is a tag on the Ubuntu-Server card, so the word is on the screen and still
    // finds nothing.
    QTest::newRow("tag2 is not searched") << u"production"_s << u"Name"_s << QStringList{};
    QTest::newRow("the status line is not searched") << u"online"_s << u"Name"_s << QStringList{};
    QTest::newRow("part of an address") << u"10.0.0"_s << u"Name"_s
                                        << QStringList{u"Backup-Server"_s, u"Ubuntu-Server"_s};
    QTest::newRow("part of an address, by address")
        << u"10.0.0"_s << u"IP"_s << QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s};
    // The leading blank is part of the text to find, and no searched field has a blank before
    // "windows".
    QTest::newRow("the query is not trimmed") << u" windows"_s << u"Name"_s << QStringList{};
    QTest::newRow("a blank inside tag1") << u"s 1"_s << u"IP"_s << QStringList{u"Office-PC"_s, u"Dev-PC"_s};
    QTest::newRow("a name, any case") << u"bAcKuP"_s << u"Name"_s << QStringList{u"Backup-Server"_s};
}

// Checks the same expectation twice, first on the rule alone and then through the widgets, so a
// failure tells which of the two is off.
void TestSavedDevices::searchAndSort()
{
    QFETCH(QString, query);
    QFETCH(QString, sortBy);
    QFETCH(QStringList, names);
    // The rule...
    QStringList ruled;
    // The rule returns positions in the list of saved devices, not the devices themselves, so they
    // are mapped back to names.
    for (const int i : SavedDeviceList::visible(savedDevices(), query, sortBy))
        ruled << savedDevices().at(i).name;
    QCOMPARE(ruled, names);

    // ...and the screen, typed and chosen as a user does.
    if (sortBy == u"IP")
        _chooseSort(u"Sort: IP Address"_s);
    FIND_REQUIRED(QLineEdit, search, _section, u"savedDevicesSearch"_s);
    QCOMPARE(search->placeholderText(), u"Search devices..."_s);
    QWidget *cards = _find(u"savedDeviceCards"_s);
    // Noted before typing, since the cards may be hidden afterwards and the message has to take
    // their place.
    const int cardsTop = cards->y();
    search->setFocus();
    // An empty query types nothing, so those rows check the state the section starts in.
    QTest::keyClicks(search, query);
    TestSupport::settle();
    QCOMPARE(shownNames(_section), names);
    FIND_REQUIRED(QLabel, empty, _section, u"noDevicesText"_s);
    // The message and the cards exclude each other: exactly one of them is visible, depending on
    // whether a name is left.
    QCOMPARE(empty->isVisible(), names.isEmpty());
    QCOMPARE(empty->text(), u"No devices matching search."_s);
    QCOMPARE(cards->isVisible(), !names.isEmpty());
    // In place of the cards, with 28 pixels of room above it.
    if (names.isEmpty())
        QCOMPARE(empty->mapTo(cards->parentWidget(), QPoint()).y(), cardsTop + 28);
}

// The widths sit on both sides of the two thresholds: 539 gives one column and 540 two, 939 gives
// two and 940 four. There is no step with three, and a list has one column at both widths tried.
void TestSavedDevices::columnsFollowTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<int>("columns");
    QTest::newRow("539, grid") << 539 << true << 1;
    QTest::newRow("540, grid") << 540 << true << 2;
    QTest::newRow("939, grid") << 939 << true << 2;
    QTest::newRow("940, grid") << 940 << true << 4;
    QTest::newRow("1400, grid") << 1400 << true << 4;
    QTest::newRow("380, grid") << 380 << true << 1;
    QTest::newRow("940, list") << 940 << false << 1;
    QTest::newRow("600, list") << 600 << false << 1;
}

void TestSavedDevices::columnsFollowTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, grid);
    QFETCH(int, columns);
    QCOMPARE(SavedDeviceList::columnsFor(width, grid), columns);

    SavedDevicesArea *area = _areaOfWidth(width);
    // A new area starts as a grid, so only the list rows have to switch.
    if (!grid) {
        QTest::mouseClick(area->findChild<QWidget *>(u"listViewButton"_s), Qt::LeftButton);
        TestSupport::settle();
    }
    const QList<SavedDeviceCard *> cards = shownCards(area);
    // No search is active, so the four saved devices are all on screen.
    QCOMPARE(cards.size(), 4);
    QCOMPARE(columnCount(cards), columns);
    // Equal shares of the width, 8 between neighbours, rows 10 apart.
    const int cell = (width - (columns - 1) * 8) / columns;
    // At 940 with four columns the three gaps take 24, leaving 916 / 4 = 229 per card. At 540 with
    // two columns it is 532 / 2 = 266.
    for (const SavedDeviceCard *card : cards)
        QCOMPARE(card->width(), cell);
    QCOMPARE(cards.at(0)->x(), 0);
    if (columns > 1)
        QCOMPARE(cards.at(1)->x(), cell + 8);
    // The card at index `columns` is the first of the second row. QRect::bottom() is the last
    // pixel inside the card, hence the 1 before the gap of 10. With four columns there is no card
    // at that index, so the other branch checks that first and last share a row.
    if (columns < cards.size())
        QCOMPARE(cards.at(columns)->y(), cards.at(0)->geometry().bottom() + 1 + 10);
    else
        QCOMPARE(cards.last()->y(), cards.first()->y());
}

// Three cards leave one cell free in either layout: the fourth of a single row, or the second of
// the second row.
void TestSavedDevices::lastRowKeepsEmptyCells_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // "d" keeps three: Dev-PC by name, Office-PC ("Windows 11") and Backup-Server ("Debian 12") by tag1.
    QTest::newRow("three in a row of four") << 1000 << 4;
    QTest::newRow("one in the second row of two") << 700 << 2;
}

void TestSavedDevices::lastRowKeepsEmptyCells()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    SavedDevicesArea *area = _areaOfWidth(width);
    auto *search = area->findChild<QLineEdit *>(u"savedDevicesSearch"_s);
    QTest::keyClicks(search, u"d"_s);
    TestSupport::settle();
    const QList<SavedDeviceCard *> cards = shownCards(area);
    QCOMPARE(cards.size(), 3);
    const int cell = (width - (columns - 1) * 8) / columns;
    // The position follows from the index. At 1000 a cell is 244 wide and the third card starts at
    // 2 * 252 = 504; at 700 a cell is 346 and the third card wraps to 0.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(cards.at(i)->width(), cell);
        QCOMPARE(cards.at(i)->x(), (i % columns) * (cell + 8));
    }
    // The last row's free cells stay empty: its cards are as wide as the others and start at the left.
    const SavedDeviceCard *last = cards.last();
    // At least one cell's width stays free on the right: at 700 the last card's right edge is 345,
    // below 700 - 346 = 354. A card stretched over the row would end at 699.
    QVERIFY(last->geometry().right() < width - cell);
}

// The rows differ only in how the button is pressed, as the menu has to open in the same way for
// each.
void TestSavedDevices::sortMenuMarksTheChoice_data()
{
    QTest::addColumn<Activation>("how");
    addWays("sort control");
}

// Opens the menu, leaves it with Escape, then sorts by address and back. The button text, the
// checked entry and the order of the cards have to agree at each stage.
void TestSavedDevices::sortMenuMarksTheChoice()
{
    QFETCH(Activation, how);
    FIND_REQUIRED(QPushButton, button, _section, u"sortButton"_s);
    QCOMPARE(button->text(), u"Sort: Name"_s);
    QCOMPARE(TestSupport::accessibleName(button), u"Sort: Name"_s);
    auto *menu = button->findChild<QMenu *>(u"sortMenu"_s);
    QVERIFY(menu);
    TestSupport::activate(button, how);
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    QStringList checked;
    // Collecting the checked entries in a list, not just looking for one, also catches a menu with
    // two marks or none.
    for (QAction *action : menu->actions()) {
        entries << action->text();
        if (action->isChecked())
            checked << action->text();
    }
    QCOMPARE(entries, (QStringList{u"Sort: Name"_s, u"Sort: IP Address"_s}));
    QCOMPARE(checked, QStringList{u"Sort: Name"_s});
    // Closes the menu without a choice, so the next step starts from sorting by name again.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());

    _chooseSort(u"Sort: IP Address"_s);
    // The control shows the value itself.
    QCOMPARE(button->text(), u"Sort: IP"_s);
    QCOMPARE(shownNames(_section).first(), u"Ubuntu-Server"_s);
    // The list still holds the entry from the first pass and would otherwise end up with two.
    checked.clear();
    for (QAction *action : menu->actions()) {
        if (action->isChecked())
            checked << action->text();
    }
    QCOMPARE(checked, QStringList{u"Sort: IP Address"_s});
    _chooseSort(u"Sort: Name"_s);
    QCOMPARE(button->text(), u"Sort: Name"_s);
    QCOMPARE(shownNames(_section).first(), u"Backup-Server"_s);
}

// Switches the view by mouse, keyboard and accessible action, as the buttons must react alike to
// the three.
void TestSavedDevices::viewSwitchFollowsEveryPress_data()
{
    QTest::addColumn<Activation>("how");
    addWays("view switch");
}

// Goes from grid to list, presses list once more and returns to grid. The checked state, the
// number of columns and the icon colours are compared together, so none of them can lag behind the
// others.
void TestSavedDevices::viewSwitchFollowsEveryPress()
{
    QFETCH(Activation, how);
    FIND_REQUIRED(QAbstractButton, list, _section, u"List view"_s);
    FIND_REQUIRED(QAbstractButton, grid, _section, u"Grid view"_s);
    QCOMPARE(list->toolTip(), u"List view"_s);
    QCOMPARE(grid->toolTip(), u"Grid view"_s);
    // A grid at start: four columns at this width, the grid icon cyan.
    QVERIFY(_section->availableWidth() >= SavedDeviceList::fourColumnWidth);
    QCOMPARE(columnCount(shownCards(_section)), 4);
    QVERIFY(grid->isChecked() && !list->isChecked());
    // Exactly the active mode has the accent colour; the other icon keeps the secondary text
    // colour.
    QVERIFY(near(glyphColour(grid), AppTheme::accent));
    QVERIFY(near(glyphColour(list), AppTheme::textSecondary));

    TestSupport::activate(list, how);
    TestSupport::settle();
    QVERIFY(list->isChecked() && !grid->isChecked());
    const QList<SavedDeviceCard *> cards = shownCards(_section);
    QCOMPARE(columnCount(cards), 1);
    FIND_REQUIRED(QWidget, area, _section, u"savedDeviceCards"_s);
    // In a list a card takes the full width of the container, with no gap to subtract.
    QCOMPARE(cards.first()->width(), area->width());
    QVERIFY(near(glyphColour(list), AppTheme::accent));
    QVERIFY(near(glyphColour(grid), AppTheme::textSecondary));
    // Pressing the active mode again keeps it.
    TestSupport::activate(list, how);
    QVERIFY(list->isChecked());

    TestSupport::activate(grid, how);
    TestSupport::settle();
    QCOMPARE(columnCount(shownCards(_section)), 4);
    QVERIFY(near(glyphColour(grid), AppTheme::accent));
}

// `typed` holds texts that are entered and saved one after the other. `starred` is in the order of
// the cards on screen, `favorites` in the order of saving, and `waiting` is the number of notices
// queued behind the one shown.
void TestSavedDevices::favorites_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QStringList>("starred");
    QTest::addColumn<QStringList>("favorites");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("waiting");
    const QString office = u"Office-PC"_s;
    QTest::newRow("at start") << QStringList{} << Activation::Click << QStringList{office} << QStringList{office}
                              << QString() << 0;
    // The two orders differ here: Dev-PC comes first on screen by name but second in the
    // favourites, after the Office-PC that was there from the start.
    QTest::newRow("Dev-PC") << QStringList{u"Dev-PC"_s} << Activation::Click << QStringList{u"Dev-PC"_s, office}
                            << QStringList{office, u"Dev-PC"_s} << u"Added \"Dev-PC\" to Favorites!"_s << 0;
    // A star needs the exact name of a device. "dev-pc" differs in case, so it is kept as a
    // favourite of its own and no card is marked.
    QTest::newRow("dev-pc stars nothing, still told")
        << QStringList{u"dev-pc"_s} << Activation::Keyboard << QStringList{office} << QStringList{office, u"dev-pc"_s}
        << u"Added \"dev-pc\" to Favorites!"_s << 0;
    // Two saves in a row give two notices: the first is on display and the second waits, hence the
    // 1.
    QTest::newRow("Dev-PC, then dev-pc") << QStringList{u"Dev-PC"_s, u"dev-pc"_s} << Activation::AccessibleAction
                                         << QStringList{u"Dev-PC"_s, office}
                                         << QStringList{office, u"Dev-PC"_s, u"dev-pc"_s}
                                         << u"Added \"Dev-PC\" to Favorites!"_s << 1;
    // The blanks are gone both from the stored favourite and from the notice, which is what lets
    // the text match its card.
    QTest::newRow("trimmed") << QStringList{u"  Ubuntu-Server "_s} << Activation::Click
                             << QStringList{office, u"Ubuntu-Server"_s} << QStringList{office, u"Ubuntu-Server"_s}
                             << u"Added \"Ubuntu-Server\" to Favorites!"_s << 0;
    // Saving a name twice keeps one entry in the list, but the user is told all the same.
    QTest::newRow("already there") << QStringList{office} << Activation::Click << QStringList{office}
                                   << QStringList{office} << u"Added \"Office-PC\" to Favorites!"_s << 0;
    QTest::newRow("a desk ID matches no card")
        << QStringList{u"824 631 908"_s} << Activation::Click << QStringList{office}
        << QStringList{office, u"824 631 908"_s} << u"Added \"824 631 908\" to Favorites!"_s << 0;
    // Empty input, like the blanks in the next row, is dropped without a favourite and without a
    // notice.
    QTest::newRow("empty input") << QStringList{QString()} << Activation::Click << QStringList{office}
                                 << QStringList{office} << QString() << 0;
    QTest::newRow("blanks only") << QStringList{u"   "_s} << Activation::Keyboard << QStringList{office}
                                 << QStringList{office} << QString() << 0;
}

void TestSavedDevices::favorites()
{
    QFETCH(QStringList, typed);
    QFETCH(Activation, how);
    QFETCH(QStringList, starred);
    QFETCH(QStringList, favorites);
    QFETCH(QString, notice);
    QFETCH(int, waiting);
    FIND_REQUIRED(QLineEdit, input, _section, u"dialInput"_s);
    FIND_REQUIRED(QToolButton, star, _section, u"Save to Favorites"_s);
    for (const QString &text : typed) {
        // Replaces whatever the field held, so the texts do not run together.
        input->setText(text);
        TestSupport::activate(star, how);
    }
    QStringList shownStars;
    for (SavedDeviceCard *card : shownCards(_section)) {
        // Compares the star on the screen with the card's own flag for each card, so that the flag
        // can stand for the star below.
        QCOMPARE(card->findChild<QWidget *>(u"favoriteStar"_s)->isVisible(), card->isFavorite());
        if (card->isFavorite())
            shownStars << card->name();
    }
    QCOMPARE(shownStars, starred);
    FIND_REQUIRED(SavedDevicesArea, area, _section, u"savedDevicesArea"_s);
    QCOMPARE(area->favorites(), favorites);

    NoticeHost *notices = NoticeHost::forWidget(_section);
    if (notice.isEmpty()) {
        // Gives a notice that was only queued the chance to appear before its absence is checked.
        QCoreApplication::processEvents();
        QVERIFY(!notices->current());
    } else {
        QTRY_COMPARE(notices->currentText(), notice);
        QVERIFY(!notices->current()->floating);
        QCOMPARE(notices->current()->durationMs, 4000);
    }
    // The first notice lasts 4000 ms, so a second one is still waiting at this point.
    QCOMPARE(notices->pendingCount(), waiting);
    // Saving never dials.
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
}

// The name goes out for Connect and the address for SSH and Files, so the expected target depends
// on the button as much as on the device. The ways of pressing are spread over the rows.
void TestSavedDevices::cardActionsDial_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("protocol");
    QTest::newRow("Connect sends the name")
        << u"Connect Office-PC"_s << Activation::Click << u"Office-PC"_s << u"Remote Desktop"_s;
    QTest::newRow("SSH sends the address")
        << u"SSH Office-PC"_s << Activation::Keyboard << u"192.168.1.10"_s << u"SSH Terminal"_s;
    QTest::newRow("Files sends the address")
        << u"Files Ubuntu-Server"_s << Activation::AccessibleAction << u"10.0.0.15"_s << u"SFTP File Transfer"_s;
    QTest::newRow("Connect, keyboard") << u"Connect Backup-Server"_s << Activation::Keyboard << u"Backup-Server"_s
                                       << u"Remote Desktop"_s;
    QTest::newRow("SSH, action") << u"SSH Dev-PC"_s << Activation::AccessibleAction << u"192.168.1.25"_s
                                 << u"SSH Terminal"_s;
    QTest::newRow("Files, click") << u"Files Backup-Server"_s << Activation::Click << u"10.0.0.30"_s
                                  << u"SFTP File Transfer"_s;
}

// Fills the dial panel with another target and protocol first, so a card that borrowed either of
// them would be found out both in the dialog and in the request.
void TestSavedDevices::cardActionsDial()
{
    QFETCH(QString, button);
    QFETCH(Activation, how);
    QFETCH(QString, target);
    QFETCH(QString, protocol);
    ScriptedServer server;
    QVERIFY(server.listen());
    QVERIFY(server.connectService(u"111222333"_s));
    // The check below counts from here, so it does not depend on what connecting put into the
    // record.
    const int sentBefore = int(server.received().size());
    // Whatever the dial panel holds, the card's own target goes out.
    FIND_REQUIRED(QLineEdit, dial, _section, u"dialInput"_s);
    dial->setText(u"999 999 999"_s);
    QTest::mouseClick(_find(u"protocol:SFTP Files"_s), Qt::LeftButton);

    // The accessible name includes the device, which is what tells apart the buttons of the same
    // kind on the four cards.
    auto *action = TestSupport::findByAccessibleName<QPushButton>(_section, button);
    QVERIFY2(action, qPrintable(button));
    TestSupport::activate(action, how);

    // One press must open one dialog, and it has to be the panel of that overlay.
    const auto overlays = ModalOverlay::openOverlays(_window);
    QCOMPARE(overlays.size(), 1);
    auto *dialog = qobject_cast<RemoteSessionDialog *>(overlays.first()->panel());
    QVERIFY(dialog);
    QCOMPARE(dialog->targetName(), u"Desk "_s + target);
    QCOMPARE(dialog->targetDeskId(), target);
    QCOMPARE(dialog->protocol(), protocol);
    // The frame arrives some time after the press; comparing with exactly one more also fails if
    // the request goes out twice.
    QTRY_COMPARE(int(server.received().size()), sentBefore + 1);
    const QJsonObject request = QJsonDocument::fromJson(server.received().last().toUtf8()).object();
    QCOMPARE(request.value(u"type"_s).toString(), u"call-request"_s);
    QCOMPARE(request.value(u"targetDeskId"_s).toString(), target);
    QCOMPARE(request.value(u"protocol"_s).toString(), protocol);
}

// One row per way of pressing, as the button shows just an icon and has to work without the mouse
// too.
void TestSavedDevices::moreButtonNamesTheDevice_data()
{
    QTest::addColumn<Activation>("how");
    addWays("more");
}

// Ties the button to its own device: the tooltip and the notice must both name Dev-PC and not a
// neighbour.
void TestSavedDevices::moreButtonNamesTheDevice()
{
    QFETCH(Activation, how);
    FIND_REQUIRED(QToolButton, more, _section, u"More options for Dev-PC"_s);
    QCOMPARE(more->toolTip(), u"More options for Dev-PC"_s);
    TestSupport::activate(more, how);
    NoticeHost *notices = NoticeHost::forWidget(_section);
    QTRY_COMPARE(notices->currentText(), u"Device options for Dev-PC"_s);
    QVERIFY(!notices->current()->floating);
    QCOMPARE(notices->current()->durationMs, 4000);
    // The button gives a notice and nothing more; it must not start a session as the actions
    // beside it do.
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
}

// Follows one record onto its card, then resizes the window to see how the three actions divide
// the width.
void TestSavedDevices::cardShowsItsRecord()
{
    FIND_REQUIRED(SavedDeviceCard, card, _section, u"savedDevice:Ubuntu-Server"_s);
    QCOMPARE(TestSupport::accessibleName(card), u"Ubuntu-Server"_s);
    QCOMPARE(card->findChild<QLabel *>(u"deviceName"_s)->text(), u"Ubuntu-Server"_s);
    // The status line, green like its dot.
    QStringList texts;
    // Gathers the text of all labels, so the check holds wherever on the card the texts are
    // placed.
    for (QLabel *label : card->findChildren<QLabel *>())
        texts << label->text();
    for (const QString &text : {u"10.0.0.15"_s, u"Ubuntu 22.04"_s, u"Production"_s})
        QVERIFY2(texts.contains(text), qPrintable(text));
    // The label is recognised by the object name of its parent. Searching by text would not do,
    // since the address appears both there and in "deviceAddress".
    QLabel *status = nullptr;
    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->parentWidget()->objectName() == u"deviceStatus")
            status = label;
    }
    QVERIFY(status);
    QCOMPARE(status->text(), u"10.0.0.15"_s);
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::live));
    QCOMPARE(card->findChild<QLabel *>(u"deviceAddress"_s)->text(), u"10.0.0.15"_s);
    // Office-PC is the one favourite at the start, so this card must be unmarked.
    QVERIFY(!card->isFavorite());

    // The actions share the width 5 : 4 : 4, at any card width.
    for (const int width : {1060, 780, 500}) {
        // The card is the same object throughout; resizing only lays it out again, so `card` stays
        // valid.
        _window->resize(width, 1400);
        _section->resize(_window->size());
        TestSupport::settle();
        const int connect = card->findChild<QWidget *>(u"connectAction"_s)->width();
        const int ssh = card->findChild<QWidget *>(u"sshAction"_s)->width();
        const int files = card->findChild<QWidget *>(u"filesAction"_s)->width();
        const QString widths = u"%1 : %2 : %3 at %4"_s.arg(connect).arg(ssh).arg(files).arg(width);
        // Equal shares may still differ by one pixel when the width does not divide evenly.
        QVERIFY2(qAbs(ssh - files) <= 1, qPrintable(widths));
        // 5 : 4 means connect * 4 equals ssh * 5, as with 100 and 80, where both are 400. One
        // pixel too many in the first adds 4 and one too few in the second adds 5, so a limit of
        // 10 covers a pixel of rounding in both.
        QVERIFY2(qAbs(connect * 4 - ssh * 5) <= 10, qPrintable(widths));
    }
}

// Types, edits in the middle, saves a favourite and clears the search, then checks that the
// section still consists of the widgets it began with.
void TestSavedDevices::typingKeepsFocusAndBuildsNothing()
{
    FIND_REQUIRED(QLineEdit, search, _section, u"savedDevicesSearch"_s);
    FIND_REQUIRED(QLineEdit, dial, _section, u"dialInput"_s);
    const QList<QWidget *> widgets = _section->findChildren<QWidget *>();
    // A QPointer turns null when its widget is deleted, so this list remembers the original
    // widgets without keeping them alive.
    QList<QPointer<QWidget>> alive(widgets.begin(), widgets.end());

    search->setFocus();
    // Focus and cursor are checked after every key, because a field rebuilt between two keys would
    // lose them even if the final text were right.
    for (const QChar c : u"ser"_s) {
        QTest::keyClick(search, c.toLatin1());
        QVERIFY(search->hasFocus());
        QCOMPARE(search->cursorPosition(), search->text().size());
    }
    // "ser" occurs in the two server names, so the filter did run while the focus stayed.
    QCOMPARE(shownNames(_section), (QStringList{u"Backup-Server"_s, u"Ubuntu-Server"_s}));
    // Typing in the middle keeps the cursor where it is.
    search->setCursorPosition(1);
    QTest::keyClick(search, Qt::Key_X);
    QCOMPARE(search->text(), u"sxer"_s);
    QCOMPARE(search->cursorPosition(), 2);
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(search->cursorPosition(), 1);
    QVERIFY(search->hasFocus());

    // Moving to the dial field repeats the check for the other input, whose text is then saved as
    // a favourite.
    dial->setFocus();
    QTest::keyClicks(dial, u"Dev-PC"_s);
    QVERIFY(dial->hasFocus());
    QCOMPARE(dial->cursorPosition(), 6);
    QTest::mouseClick(_find(u"saveFavoriteButton"_s), Qt::LeftButton);
    // Brings the hidden cards back, so the comparison below comes after hiding, starring and
    // showing.
    search->clear();

    // Every widget is the one built at the start: the cards are shown, hidden, moved and starred, not rebuilt.
    QCOMPARE(_section->findChildren<QWidget *>().size(), widgets.size());
    // The count alone would miss a widget that was deleted and replaced by another; the pointers
    // show that the originals are still there.
    for (const QPointer<QWidget> &w : std::as_const(alive))
        QVERIFY(w);
}

void TestSavedDevices::fitsAtEveryWidth_data()
{
    // Window widths from the narrowest the window allows; the rail takes 220 of them.
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("grid");
    // Gives 18 grid rows, 40 apart. The list is tried at three widths, in the loop below.
    for (int width = 720; width <= 1400; width += 40)
        QTest::addRow("%d", width) << width << true;
    for (const int width : {720, 1000, 1280})
        QTest::addRow("%d, list", width) << width << false;
}

// Looks for layouts that depend on how a width was reached, controls that overlap and labels that
// do not fit, over the whole range of widths.
void TestSavedDevices::fitsAtEveryWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, grid);
    if (!grid)
        QTest::mouseClick(_find(u"listViewButton"_s), Qt::LeftButton);
    const auto geometryAfter = [&](int from) {
        // The first size is a detour: 700 lies below the smallest tested width and 1500 above the
        // largest, so one call arrives by growing and the other by shrinking. Both end at
        // `windowWidth`, so whichever call runs last leaves the window at the size the later
        // checks need.
        for (const int width : {from, windowWidth}) {
            // Takes off the rail, which this window does not have: a window width of 720 becomes a
            // section width of 500.
            _window->resize(width - 220, 1400);
            _section->resize(_window->size());
            TestSupport::settle();
        }
        QList<QRect> rects;
        for (const char *name : {"savedDevicesHeader", "savedDevicesSearch", "sortButton", "savedDeviceCards"})
            rects << _find(QString::fromLatin1(name))->geometry();
        for (const SavedDeviceCard *card : shownCards(_section))
            rects << card->geometry();
        return rects;
    };
    // The same width reached by growing and by shrinking lays the devices out the same.
    QCOMPARE(geometryAfter(700), geometryAfter(1500));

    auto *scroll = _section->findChild<QScrollArea *>(u"connectScroll"_s);
    FIND_REQUIRED(SavedDevicesArea, area, _section, u"savedDevicesArea"_s);
    QCOMPARE(area->width(), _section->availableWidth());
    // Expects an empty list of cut-off items, so a failure names what sticks out.
    QCOMPARE(TestSupport::cutOffOnTheRight(area, scroll->viewport()), QStringList());
    // The header's controls stand beside the title or wrap below it, never over it.
    FIND_REQUIRED(QWidget, header, area, u"savedDevicesHeader"_s);
    FIND_REQUIRED(QWidget, search, area, u"savedDevicesSearch"_s);
    // Takes the first label in the header as its title, so a label placed before it would change
    // what is measured.
    QWidget *title = header->findChildren<QLabel *>().first();
    // Uses the size hint and not the label's actual size, since a label stretched by the layout
    // would cover ground its text does not. Both rectangles are mapped to the header so that they
    // can be compared.
    const QRect titleRect(title->mapTo(header, QPoint()), title->sizeHint());
    const QRect searchRect(search->mapTo(header, QPoint()), search->size());
    QVERIFY(!titleRect.intersects(searchRect));
    QVERIFY(search->width() >= 120);
    // Every card action has room for its label inside the padding the style gives it.
    for (const SavedDeviceCard *card : shownCards(_section)) {
        for (QPushButton *button : card->findChildren<QPushButton *>()) {
            QStyleOptionButton option;
            option.initFrom(button);
            // Asks the style for the contents rectangle, which is the button less its border and
            // padding, so a change of the padding is taken into account.
            const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            // The room needed is the text's width plus the icon's, if there is one; a gap between
            // the two is not included.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                               (button->icon().isNull() ? 0 : button->iconSize().width());
            QVERIFY2(
                needed <= room,
                qPrintable(u"%1 needs %2 of %3 at %4"_s.arg(button->text()).arg(needed).arg(room).arg(windowWidth)));
        }
    }
}

// Sets a search, a sort order, the list view and a favourite, leaves for another section and comes
// back. The widget pointers are kept across the switch, which holds only because the shell hides a
// section and does not destroy it.
void TestSavedDevices::stateSurvivesSectionSwitches()
{
    // Starts from a clean identity, so nothing left by another test in the process affects the
    // shell.
    DeviceIdentity::instance().resetForTests();
    DeviceIdentity::instance().load();
    // A port nobody listens on: the shell only tries to connect.
    DeviceIdentity::instance().updateSignalServer(u"127.0.0.1"_s, 1);
    // A top-level window of its own, separate from the one init() made; it is destroyed when the
    // test returns.
    DesktopShell shell;
    shell.resize(1280, 800);
    shell.show();
    QWidget *section = shell.section(Section::Connect);
    QVERIFY(section);
    auto *search = section->findChild<QLineEdit *>(u"savedDevicesSearch"_s);
    search->setText(u"10.0"_s);
    auto *menu = section->findChild<QMenu *>(u"sortMenu"_s);
    // Triggers the second entry, sorting by address, without opening the menu.
    menu->actions().at(1)->trigger();
    QTest::mouseClick(section->findChild<QWidget *>(u"listViewButton"_s), Qt::LeftButton);
    section->findChild<QLineEdit *>(u"dialInput"_s)->setText(u"Backup-Server"_s);
    QTest::mouseClick(section->findChild<QWidget *>(u"saveFavoriteButton"_s), Qt::LeftButton);

    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Terminal (SSH)"_s), Qt::LeftButton);
    // Confirms that the switch took place; otherwise the checks after the return would prove
    // nothing.
    QVERIFY(!section->isVisible());
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Connect"_s), Qt::LeftButton);
    QVERIFY(section->isVisible());
    TestSupport::settle();
    QCOMPARE(search->text(), u"10.0"_s);
    QCOMPARE(section->findChild<QPushButton *>(u"sortButton"_s)->text(), u"Sort: IP"_s);
    QCOMPARE(shownNames(section), (QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s}));
    // One column at this width means the list view is still on, as a grid would put the two cards
    // side by side.
    QCOMPARE(columnCount(shownCards(section)), 1);
    QVERIFY(section->findChild<SavedDeviceCard *>(u"savedDevice:Backup-Server"_s)->isFavorite());
}

MARLOX_TEST_MAIN(TestSavedDevices)
#include "tst_saved_devices.moc"
