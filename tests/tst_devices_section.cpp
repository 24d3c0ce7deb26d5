/*
 * Drives a DevicesSection through mouse clicks, typed keys and accessibility actions, and checks
 * what it shows: cards, filter chips, search field, call dialog and pairing dialog. A fresh window
 * and section are built before every test function and data row, so no filter or search text
 * carries over from one to the next. Widgets are found by object name, such as "filter:LINUX" or
 * "deviceCard:Dev-PC", so those names are part of what is tested. Two tests need more around the
 * section: one puts a scripted server behind the call buttons, the other builds a whole
 * DesktopShell.
 */
#include "models/device_model.h"
#include "screens/desktop_shell.h"
#include "screens/remote_session_dialog.h"
#include "screens/sections/add_device_dialog.h"
#include "screens/sections/device_card.h"
#include "screens/sections/devices_section.h"
#include "services/device_identity.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/status_chip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::Activation;

namespace {

// The pixel colours a widget paints, for telling an icon's colour.
bool paints(QWidget *widget, QRgb colour)
{
    // grab() renders the widget with its children into a pixmap. The mask drops the alpha byte and
    // the rest must match exactly, so a blended edge pixel does not count: at least one pixel must
    // carry the full colour.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
        }
    }
    return false;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is not a test itself: it fills the rows for the slot of the same name without the suffix, so the
// two must be renamed together.
class TestDevicesSection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsWithAllFourCards();
    void filterAndSearch_data();
    void filterAndSearch();
    void chipsFollowEveryKindOfPress_data();
    void chipsFollowEveryKindOfPress();
    void typingKeepsFocusCursorAndCards();
    void cardShowsItsDevice_data();
    void cardShowsItsDevice();
    void chipLabelsFollowTheRuleNotTheList();
    void cardActionsPlaceCalls_data();
    void cardActionsPlaceCalls();
    void pairingDialogExplainsAndAddsNothing_data();
    void pairingDialogExplainsAndAddsNothing();
    void nothingCutOffAtAnyWidth_data();
    void nothingCutOffAtAnyWidth();
    void everyControlIsNamedAndReachable();
    void shellKeepsChipAndSearchAcrossSwitches();

private:
    // Names of the cards that are not hidden, in child order, so comparing the result checks the
    // order as well as the choice.
    QStringList _visibleCards() const;
    QLineEdit *_search() const { return _section->findChild<QLineEdit *>(u"deviceSearch"_s); }
    // The key is the upper-case filter key, not the label: "MACOS" finds the chip that reads
    // "macOS (1)".
    QAbstractButton *_chip(const QString &key) const
    {
        return _section->findChild<QAbstractButton *>(u"filter:"_s + key);
    }
    // Null while no overlay is open, and also when the last one holds another kind of panel, so
    // callers can poll it.
    RemoteSessionDialog *_openDialog() const;
    // Takes the width of the whole shell window, not of the section: 720 gives the section 500.
    void _resizeWindow(int windowWidth, int height = 800);

    // Holds the fixture. The two plain pointers below lead to widgets that live no longer than it
    // does, so all three are cleared together.
    std::unique_ptr<ScreenFixture> _screen;
    QWidget *_window = nullptr;
    DevicesSection *_section = nullptr;
};

void TestDevicesSection::init()
{
    // 1060 is a 1280 window less the 220 of the rail, the same sum that _resizeWindow does.
    _screen = std::make_unique<ScreenFixture>(QSize(1060, 800));
    _window = _screen->window();
    _section = new DevicesSection(sampleManagedDevices(), _window);
    // The section is sized by hand here and after each resize of the window, so its width is
    // exactly the one a test asks for.
    _section->resize(_window->size());
    QVERIFY(_screen->show());
}

void TestDevicesSection::cleanup()
{
    // The fixture goes first; the pointers are then set to null so that nothing keeps an address
    // from the previous row.
    _screen.reset();
    _window = nullptr;
    _section = nullptr;
}

QStringList TestDevicesSection::_visibleCards() const
{
    QStringList names;
    for (DeviceCard *card : _section->findChildren<DeviceCard *>()) {
        // isVisibleTo asks only whether something between the card and the section is hidden. The
        // answer depends on the filter and the search, not on the state of the window.
        if (card->isVisibleTo(_section))
            names << card->device().name;
    }
    return names;
}

RemoteSessionDialog *TestDevicesSection::_openDialog() const
{
    const auto overlays = ModalOverlay::openOverlays(_window);
    // The cast gives null for a panel of another type, so a pairing dialog is never taken for a
    // call.
    return overlays.isEmpty() ? nullptr : qobject_cast<RemoteSessionDialog *>(overlays.last()->panel());
}

void TestDevicesSection::_resizeWindow(int windowWidth, int height)
{
    // The shell's rail takes 220 of the window's width.
    _window->resize(windowWidth - 220, height);
    // Callers read geometry as soon as this returns, so settling has to come after both resizes.
    _section->resize(_window->size());
    TestSupport::settle();
}

void TestDevicesSection::startsWithAllFourCards()
{
    // The full list is compared, so a missing card, an extra one or a changed order fails here.
    QCOMPARE(_visibleCards(), (QStringList{u"Office-PC"_s, u"Dev-PC"_s, u"Ubuntu-Server"_s, u"Backup-Server"_s}));
    QCOMPARE(_section->findChild<QLabel *>(u"deviceCount"_s)->text(),
             u"4 computers connected to this Marlox Torvane client"_s);
    QCOMPARE(_chip(u"ALL"_s)->text(), u"All (4)"_s);
    QVERIFY(_chip(u"ALL"_s)->isChecked());
    QVERIFY(_search()->text().isEmpty());
    QCOMPARE(_search()->placeholderText(), u"Search devices..."_s);
    QCOMPARE(_search()->size(), QSize(220, 34));

    // Two rows of two, 14 apart, each card 180 high.
    FIND_REQUIRED(DeviceCard, office, _section, u"deviceCard:Office-PC"_s);
    FIND_REQUIRED(DeviceCard, dev, _section, u"deviceCard:Dev-PC"_s);
    FIND_REQUIRED(DeviceCard, ubuntu, _section, u"deviceCard:Ubuntu-Server"_s);
    QCOMPARE(office->height(), 180);
    QCOMPARE(office->y(), dev->y());
    // QRect::right() is x + width - 1, hence the extra 1. A card at x 0 and 500 wide has right()
    // 499; with the next at 514 the gap is 514 - 499 - 1 = 14. bottom() works the same way below.
    QCOMPARE(dev->x() - office->geometry().right() - 1, 14);
    QCOMPARE(ubuntu->x(), office->x());
    QCOMPARE(ubuntu->y() - office->geometry().bottom() - 1, 14);
    // An odd width cannot be halved evenly, so one column may be a pixel wider.
    QVERIFY(qAbs(office->width() - dev->width()) <= 1);
}

void TestDevicesSection::filterAndSearch_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    const QStringList windows{u"Office-PC"_s, u"Dev-PC"_s};
    const QStringList servers{u"Ubuntu-Server"_s, u"Backup-Server"_s};
    QTest::newRow("Windows (2)") << u"WINDOWS"_s << QString() << windows;
    QTest::newRow("Linux (2)") << u"LINUX"_s << QString() << servers;
    // The sample list has no macOS device, yet the label says 1: the OS labels are fixed text, and
    // only the grid shows what really matches.
    QTest::newRow("macOS (1) shows an empty grid") << u"MACOS"_s << QString() << QStringList();
    // Lower-case text finds "Ubuntu-Server", so case does not matter in a search.
    QTest::newRow("server") << u"ALL"_s << u"server"_s << servers;
    QTest::newRow("pc") << u"ALL"_s << u"pc"_s << windows;
    QTest::newRow("10.0.0") << u"ALL"_s << u"10.0.0"_s << servers;
    QTest::newRow("192.168.1.2") << u"ALL"_s << u"192.168.1.2"_s << QStringList{u"Dev-PC"_s};
    // Chip and search must both match: LINUX alone leaves two cards, and "backup" narrows them to
    // one.
    QTest::newRow("Linux and backup") << u"LINUX"_s << u"backup"_s << QStringList{u"Backup-Server"_s};
    // The search text is not trimmed. An empty search matches everything, while one blank must
    // occur in a name or address, and none has one.
    QTest::newRow("a single blank") << u"ALL"_s << u" "_s << QStringList();
    // The word stands in the cards' detail line, but only name and address are searched.
    QTest::newRow("the OS is not searched") << u"ALL"_s << u"windows"_s << QStringList();
}

// Sets the chip, then types the search, and compares the section's own state, the cards, the chips
// and the height of the grid. An empty search types no keys and leaves the chip to decide alone.
void TestDevicesSection::filterAndSearch()
{
    QFETCH(QString, chip);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    QLabel *count = _section->findChild<QLabel *>(u"deviceCount"_s);

    TestSupport::activate(_chip(chip), Activation::Click);
    QTest::keyClicks(_search(), search);
    QCOMPARE(_section->searchQuery(), search);
    QCOMPARE(_section->selectedFilter(), chip);
    QCOMPARE(_visibleCards(), shown);
    // The chosen chip alone is checked; the counts do not follow the filter or the search.
    for (const QString &key : {u"ALL"_s, u"WINDOWS"_s, u"LINUX"_s, u"MACOS"_s})
        QCOMPARE(_chip(key)->isChecked(), key == chip);
    QCOMPARE(_chip(u"ALL"_s)->text(), u"All (4)"_s);
    QCOMPARE(count->text(), u"4 computers connected to this Marlox Torvane client"_s);
    // The grid holds the shown cards only, in list order and without gaps: nothing is drawn for an empty one.
    FIND_REQUIRED(QWidget, grid, _section, u"deviceGrid"_s);
    // Two cards to a row, 180 high and 14 apart, so each row adds 194 and the last has no gap
    // below it. One or two cards give 1 * 194 - 14 = 180. Nothing shown must give 0, which the
    // formula would miss with -14. The comparison retries because the layout may follow a moment
    // later.
    QTRY_COMPARE(grid->height(), shown.isEmpty() ? 0 : ((int(shown.size()) + 1) / 2) * 194 - 14);

    // Clearing the search and going back to All shows every card again.
    _search()->clear();
    TestSupport::activate(_chip(u"ALL"_s), Activation::Click);
    QCOMPARE(_visibleCards().size(), 4);
}

void TestDevicesSection::chipsFollowEveryKindOfPress_data()
{
    QTest::addColumn<Activation>("how");
    // Each way of pressing gets its own row, so a chip that works by mouse but not by keyboard or
    // screen reader fails under that name.
    for (const auto how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
        QTest::newRow(TestSupport::activationName(how)) << how;
}

void TestDevicesSection::chipsFollowEveryKindOfPress()
{
    QFETCH(Activation, how);
    QAbstractButton *linux = _chip(u"LINUX"_s);
    QAbstractButton *all = _chip(u"ALL"_s);
    // Checkable buttons of one exclusive group, named by their labels.
    QVERIFY(linux->isCheckable());
    // The group is tested for null first, as exclusive() is called through it.
    QVERIFY(linux->group() && linux->group()->exclusive());
    QCOMPARE(linux->group(), all->group());
    QCOMPARE(TestSupport::accessibleName(linux), u"Linux (2)"_s);

    TestSupport::activate(linux, how);
    QVERIFY(linux->isChecked());
    QVERIFY(!all->isChecked());
    // Read through the accessibility interface, so this is the state a screen reader is told, not
    // just the button's own.
    QCOMPARE(QAccessible::queryAccessibleInterface(linux)->state().checked, 1);
    QCOMPARE(_visibleCards(), (QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s}));
    // Pressing the chosen chip again keeps it chosen.
    TestSupport::activate(linux, how);
    QVERIFY(linux->isChecked());
    QCOMPARE(_section->selectedFilter(), u"LINUX"_s);
    TestSupport::activate(all, how);
    QVERIFY(all->isChecked() && !linux->isChecked());
    QCOMPARE(_visibleCards().size(), 4);
}

void TestDevicesSection::typingKeepsFocusCursorAndCards()
{
    // A QPointer turns null when its object is deleted. Comparing the number of cards alone would
    // not notice cards that were deleted and built again.
    QList<QPointer<DeviceCard>> cards;
    for (DeviceCard *card : _section->findChildren<DeviceCard *>())
        cards << card;
    QLineEdit *search = _search();
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(search, u"serv"_s);
    // The cursor stands at 4 after "serv"; two steps left bring it to 2, so X gives "seXrv" with
    // the cursor at 3. A field whose text was set again on each change would lose that place.
    QTest::keyClick(search, Qt::Key_Left);
    QTest::keyClick(search, Qt::Key_Left);
    QTest::keyClicks(search, u"X"_s);
    // Typing happens where the cursor is, and the field keeps the keyboard.
    QCOMPARE(search->text(), u"seXrv"_s);
    QCOMPARE(search->cursorPosition(), 3);
    QVERIFY(search->hasFocus());
    // No name or address contains "seXrv", so every card is hidden here and must come back once
    // the X is removed.
    QCOMPARE(_visibleCards(), QStringList());
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(search->text(), u"serv"_s);
    QCOMPARE(_visibleCards(), (QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s}));
    QVERIFY(search->hasFocus());
    // The cards are the same objects all along: only shown and hidden.
    QCOMPARE(_section->findChildren<DeviceCard *>().size(), cards.size());
    for (const QPointer<DeviceCard> &card : std::as_const(cards))
        QVERIFY(card);
}

void TestDevicesSection::cardShowsItsDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QRgb>("iconColour");
    // The detail line is the OS key as stored, a bullet and the address.
    QTest::newRow("Office-PC") << u"Office-PC"_s << u"WINDOWS \u2022 192.168.1.10"_s << AppTheme::windowsBlue;
    QTest::newRow("Dev-PC") << u"Dev-PC"_s << u"WINDOWS \u2022 192.168.1.25"_s << AppTheme::windowsBlue;
    QTest::newRow("Ubuntu-Server") << u"Ubuntu-Server"_s << u"LINUX \u2022 10.0.0.15"_s << AppTheme::linuxOrange;
    QTest::newRow("Backup-Server") << u"Backup-Server"_s << u"LINUX \u2022 10.0.0.30"_s << AppTheme::linuxOrange;
}

void TestDevicesSection::cardShowsItsDevice()
{
    QFETCH(QString, name);
    QFETCH(QString, detail);
    QFETCH(QRgb, iconColour);
    FIND_REQUIRED(DeviceCard, card, _section, u"deviceCard:"_s + name);
    QCOMPARE(card->findChild<QLabel *>(u"deviceName"_s)->text(), name);
    QCOMPARE(card->findChild<QLabel *>(u"deviceDetail"_s)->text(), detail);
    FIND_REQUIRED(StatusChip, online, card, u"onlineBadge"_s);
    QCOMPARE(online->text(), u"Online"_s);
    QCOMPARE(online->color(), AppTheme::live);
    FIND_REQUIRED(QWidget, strip, card, u"unattendedStrip"_s);
    QStringList stripTexts;
    for (QLabel *label : strip->findChildren<QLabel *>())
        stripTexts << label->text();
    // Comparing all the labels of the strip at once also catches an extra one or a swapped order.
    QCOMPARE(stripTexts, (QStringList{u"Unattended Access: Enabled"_s, u"AES-256"_s}));
    FIND_REQUIRED(QWidget, icon, card, u"osIcon"_s);
    QVERIFY(paints(icon, iconColour));
    // The colour of the other OS must be absent, or an icon painted in both colours would pass.
    QVERIFY(!paints(icon, iconColour == AppTheme::windowsBlue ? AppTheme::linuxOrange : AppTheme::windowsBlue));
    // Every control of the card is enabled, whatever the device.
    for (QAbstractButton *button : card->findChildren<QAbstractButton *>())
        QVERIFY(button->isEnabled());
}

void TestDevicesSection::chipLabelsFollowTheRuleNotTheList()
{
    // Another list: "All" counts it, the OS labels stay as written, and a lower-case OS key still matches.
    const QList<ManagedDevice> devices{{u"Studio-Mac"_s, u"macos"_s, u"10.9.9.9"_s}};
    // Given the same window as parent, so this second section goes away with the fixture and
    // _section stays as it was.
    auto *other = new DevicesSection(devices, _window);
    other->resize(_window->size());
    // A child added to a window that is already shown stays hidden until it is shown itself.
    other->show();
    QCOMPARE(other->findChild<QAbstractButton *>(u"filter:ALL"_s)->text(), u"All (1)"_s);
    // Still 2, although this list holds no Windows device.
    QCOMPARE(other->findChild<QAbstractButton *>(u"filter:WINDOWS"_s)->text(), u"Windows (2)"_s);
    QCOMPARE(other->findChild<QAbstractButton *>(u"filter:MACOS"_s)->text(), u"macOS (1)"_s);
    QCOMPARE(other->findChild<QLabel *>(u"deviceCount"_s)->text(),
             u"1 computers connected to this Marlox Torvane client"_s);
    other->findChild<QAbstractButton *>(u"filter:MACOS"_s)->click();
    DeviceCard *card = other->findChild<DeviceCard *>();
    QVERIFY(card->isVisibleTo(other));
    // Shown as stored, with the computer icon in orange.
    QCOMPARE(card->findChild<QLabel *>(u"deviceDetail"_s)->text(), u"macos \u2022 10.9.9.9"_s);
    QVERIFY(paints(card->findChild<QWidget *>(u"osIcon"_s), AppTheme::linuxOrange));
}

void TestDevicesSection::cardActionsPlaceCalls_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("protocol");
    // Button object names are the action, a blank and the device name. The rows vary action,
    // device and way of pressing together instead of testing every combination.
    QTest::newRow("Remote Desk on Office-PC") << u"Remote Desk Office-PC"_s << Activation::Click << u"Office-PC"_s
                                              << u"192.168.1.10"_s << u"Remote Desktop"_s;
    QTest::newRow("SSH on Dev-PC, keyboard")
        << u"SSH Dev-PC"_s << Activation::Keyboard << u"Dev-PC"_s << u"192.168.1.25"_s << u"SSH Terminal"_s;
    QTest::newRow("Files on Ubuntu-Server, screen reader")
        << u"Files Ubuntu-Server"_s << Activation::AccessibleAction << u"Ubuntu-Server"_s << u"10.0.0.15"_s
        << u"SFTP File Transfer"_s;
}

void TestDevicesSection::cardActionsPlaceCalls()
{
    QFETCH(QString, button);
    QFETCH(Activation, how);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, protocol);
    ScriptedServer server;
    // The server listens and the service is connected before the button is pressed, so that the
    // call request has somewhere to arrive.
    QVERIFY(server.listen());
    QVERIFY(server.connectService(u"111222333"_s));
    // Some filter state first: a card action must leave it as it was.
    TestSupport::activate(_chip(u"ALL"_s), Activation::Click);
    // The first three letters, such as "Dev" for Dev-PC, keep the card that is about to be pressed
    // in view.
    QTest::keyClicks(_search(), name.left(3));

    FIND_REQUIRED(QPushButton, action, _section, button);
    TestSupport::activate(action, how);
    // A screen reader's Press animates the click, so the dialog may come a moment later.
    RemoteSessionDialog *dialog = nullptr;
    // The assignment is the condition, hence the second pair of parentheses. It runs again on each
    // retry, so dialog ends up holding the one that was found.
    QTRY_VERIFY((dialog = _openDialog()));
    QCOMPARE(dialog->findChild<QLabel *>(u"statusText"_s)->text(), u"Dialing %1 (%2)..."_s.arg(name, address));
    QCOMPARE(dialog->targetName(), name);
    QVERIFY(!dialog->isHost());
    QTRY_COMPARE(server.callRequests(), QStringList{address + u" | "_s + protocol});
    // A click outside does not close it: only its own buttons do.
    QTest::mouseClick(ModalOverlay::containing(dialog), Qt::LeftButton, {}, QPoint(2, 2));
    // The pointers are compared, so the dialog must be the same one and not a second opened in its
    // place.
    QCOMPARE(_openDialog(), dialog);
    QCOMPARE(_section->searchQuery(), name.left(3));
    QCOMPARE(_section->selectedFilter(), u"ALL"_s);
    QVERIFY(_visibleCards().contains(name));
}

void TestDevicesSection::pairingDialogExplainsAndAddsNothing_data()
{
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("Close") << u"Close"_s;
    QTest::newRow("Escape") << u"Escape"_s;
    QTest::newRow("a click outside") << u"outside"_s;
}

void TestDevicesSection::pairingDialogExplainsAndAddsNothing()
{
    QFETCH(QString, closeBy);
    // A filter other than the default is chosen, so that a fall back to ALL would show at the end
    // of the test.
    TestSupport::activate(_chip(u"LINUX"_s), Activation::Click);
    FIND_REQUIRED(QPushButton, add, _section, u"addDeviceButton"_s);
    QCOMPARE(add->text(), u"Add Device (Pair QR)"_s);
    TestSupport::activate(add, Activation::Keyboard);
    const auto overlays = ModalOverlay::openOverlays(_window);
    QCOMPARE(overlays.size(), 1);
    auto *dialog = qobject_cast<AddDeviceDialog *>(overlays.first()->panel());
    QVERIFY(dialog);
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    QCOMPARE(texts, (QStringList{
                        u"Add Device via QR Pairing"_s,
                        u"To add a new computer or server into your Marlox account:"_s,
                        u"1. Install Marlox Torvane on the new machine"_s,
                        u"2. Open the app to view its unique 9-digit Desk ID & QR Code"_s,
                        u"3. Scan its screen using your Marlox Mobile App or click \"Import QR Code\" in Connect tab"_s,
                    }));
    // No input and one action.
    QVERIFY(dialog->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(dialog->findChildren<QAbstractButton *>().size(), 1);
    // Watches the overlay from here on: the pointer turning null is the proof that it was deleted
    // and not merely hidden.
    QPointer<ModalOverlay> overlay = overlays.first();

    if (closeBy == u"Close"_s) {
        FIND_REQUIRED(QPushButton, close, dialog, u"closeButton"_s);
        QCOMPARE(close->text(), u"Close"_s);
        TestSupport::activate(close, Activation::Click);
    } else if (closeBy == u"Escape"_s) {
        // The key goes to whichever widget has the focus, so this also checks that opening the
        // dialog put the focus where Escape can close it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        // Four pixels in from the overlay's corner, which is on the overlay itself and outside the
        // panel.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
    }
    // Deletion may come after the click or key has been handled, so this waits for it.
    QTRY_VERIFY(!overlay);
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    // Nothing was added, and the filter is as it was.
    QCOMPARE(_section->findChildren<DeviceCard *>().size(), 4);
    QCOMPARE(_chip(u"ALL"_s)->text(), u"All (4)"_s);
    QCOMPARE(_section->findChild<QLabel *>(u"deviceCount"_s)->text(),
             u"4 computers connected to this Marlox Torvane client"_s);
    QCOMPARE(_section->selectedFilter(), u"LINUX"_s);
    QCOMPARE(_visibleCards(), (QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s}));
}

void TestDevicesSection::nothingCutOffAtAnyWidth_data()
{
    // Window widths from the narrowest the window allows; the rail takes 220 of them.
    QTest::addColumn<int>("windowWidth");
    // 18 rows in steps of 40, which give the section widths from 500 to 1180.
    for (int width = 720; width <= 1400; width += 40)
        QTest::addRow("%d", width) << width;
}

void TestDevicesSection::nothingCutOffAtAnyWidth()
{
    QFETCH(int, windowWidth);
    // Goes to one width first and then to the width under test, and returns the rectangles of all
    // visible descendants in the section's coordinates. The row for 720 starts once from its own
    // width and so only tests shrinking; the row for 1400 only tests growing.
    const auto geometryAfter = [&](int from) {
        _resizeWindow(from);
        _resizeWindow(windowWidth);
        QList<QRect> rects;
        for (QWidget *w : _section->findChildren<QWidget *>()) {
            if (w->isVisibleTo(_section))
                rects << QRect(w->mapTo(_section, QPoint()), w->size());
        }
        return rects;
    };
    // The same width reached by growing and by shrinking lays the page out the same.
    QCOMPARE(geometryAfter(720), geometryAfter(1400));
    FIND_REQUIRED(QScrollArea, scroll, _section, u"devicesScroll"_s);
    QCOMPARE(TestSupport::cutOffOnTheRight(scroll->widget(), scroll->viewport()), QStringList());

    // Each card's texts and buttons show whole: the grid goes to one column before a card gets too narrow.
    for (DeviceCard *card : _section->findChildren<DeviceCard *>()) {
        // A button or label narrower than its size hint has no room for its whole text, so the
        // hint is the least width allowed.
        for (QPushButton *button : card->findChildren<QPushButton *>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->accessibleName()));
        for (QLabel *label : card->findChildren<QLabel *>())
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    }
    const QList<DeviceCard *> cards = _section->findChildren<DeviceCard *>();
    // The first two cards share a top edge only when they stand side by side.
    const bool twoColumns = cards.at(0)->y() == cards.at(1)->y();
    // The rule for the columns: two cards at their preferred width and the gap of 14 must fit. If
    // a card asked for 300, that would be 614: 613 gives one column, 614 gives two.
    QCOMPARE(twoColumns, _section->availableWidth() >= 2 * cards.at(0)->sizeHint().width() + 14);
    // The rule above moves with the card's size hint, so a card that grew too wide would still
    // satisfy it. This sets a fixed point: a window of 1280 shows two columns.
    if (windowWidth >= 1280)
        QVERIFY(twoColumns);
    // The search box keeps its size in any layout.
    QCOMPARE(_search()->size(), QSize(220, 34));
}

void TestDevicesSection::everyControlIsNamedAndReachable()
{
    // The full list of buttons in child order: the add button, the four chips, then three actions
    // for each card, 17 in all. A new button must be added here too.
    QStringList expected{u"Add Device (Pair QR)"_s, u"All (4)"_s, u"Windows (2)"_s, u"Linux (2)"_s, u"macOS (1)"_s};
    for (const QString &device : {u"Office-PC"_s, u"Dev-PC"_s, u"Ubuntu-Server"_s, u"Backup-Server"_s})
        expected << u"Remote Desk "_s + device << u"SSH "_s + device << u"Files "_s + device;
    QStringList names;
    for (QAbstractButton *button : _section->findChildren<QAbstractButton *>()) {
        const QString name = TestSupport::accessibleName(button);
        // The policy is a set of bits. StrongFocus contains TabFocus and passes, while ClickFocus
        // does not and would leave the button out of reach of the Tab key.
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(name));
        names << name;
    }
    QCOMPARE(names, expected);
    QCOMPARE(TestSupport::accessibleName(_search()), u"Search devices"_s);
    QVERIFY(_search()->focusPolicy() & Qt::TabFocus);
}

void TestDevicesSection::shellKeepsChipAndSearchAcrossSwitches()
{
    // This instance is shared by the whole process, so the address has to be set before the shell
    // is built.
    DeviceIdentity::instance().load();
    // A port nobody listens on: the shell only tries to connect.
    DeviceIdentity::instance().updateSignalServer(u"127.0.0.1"_s, 1);
    // A top-level window of its own beside the fixture's, destroyed when the test returns.
    DesktopShell shell;
    shell.resize(1280, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Devices"_s), Qt::LeftButton);
    auto *section = qobject_cast<DevicesSection *>(shell.section(Section::Devices));
    QVERIFY(section);
    QVERIFY(section->isVisible());
    // The shell's own list.
    QCOMPARE(section->findChildren<DeviceCard *>().size(), shell.devices().size());

    section->findChild<QAbstractButton *>(u"filter:LINUX"_s)->click();
    auto *search = section->findChild<QLineEdit *>(u"deviceSearch"_s);
    QTest::keyClicks(search, u"backup"_s);
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Settings"_s), Qt::LeftButton);
    QVERIFY(!section->isVisible());
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Devices"_s), Qt::LeftButton);
    QVERIFY(section->isVisible());
    // Getting the same object back is why chip and text survive: a section built anew would start
    // with ALL and an empty search.
    QCOMPARE(qobject_cast<DevicesSection *>(shell.section(Section::Devices)), section);
    QVERIFY(section->findChild<QAbstractButton *>(u"filter:LINUX"_s)->isChecked());
    QCOMPARE(search->text(), u"backup"_s);
    QStringList shown;
    for (DeviceCard *card : section->findChildren<DeviceCard *>()) {
        // isVisible() fits here because the section is on screen again; it also fails for a card
        // whose section or window is hidden.
        if (card->isVisible())
            shown << card->device().name;
    }
    QCOMPARE(shown, QStringList{u"Backup-Server"_s});
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
MARLOX_TEST_MAIN(TestDevicesSection)
#include "tst_devices_section.moc"
