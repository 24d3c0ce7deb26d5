/*
 * Drives the sessions section through clicks, keys and accessibility actions in a shown window,
 * then checks cards, tab names, notices, dialogs and layout. init() builds a fresh fixture and
 * section before each data row and cleanup() drops them, so a disconnect in one row cannot affect
 * the next. The helpers read through the shared _section pointer and work only between those two
 * calls. The last test also builds a whole DesktopShell, to check that the section keeps its state
 * while the user is elsewhere.
 */
#include "screens/desktop_shell.h"
#include "screens/remote_session_dialog.h"
#include "screens/sections/active_session_card.h"
#include "screens/sections/recordings_card.h"
#include "screens/sections/sessions_section.h"
#include "services/device_identity.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::Activation;

namespace {

// How a person picks a sub-tab: a click on it, the arrow keys, or a screen reader's Press on the tab.
enum class TabChoice { Click, ArrowKeys, AccessibleAction };

// Picks a tab by the given route and then lets pending events run, so callers can check the result
// at once. The arrow route sends a single key press and so moves one step, which is enough for the
// two tabs here.
void chooseTab(QTabBar *tabs, int index, TabChoice how)
{
    switch (how) {
    case TabChoice::Click:
        // tabRect() is in the tab bar's own coordinates, which is what mouseClick() expects for a
        // click on that widget.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        break;
    case TabChoice::ArrowKeys:
        tabs->setFocus(Qt::TabFocusReason);
        // Going from tab 0 to tab 1 sends Right, and coming back from 1 to 0 sends Left.
        QTest::keyClick(tabs, index > tabs->currentIndex() ? Qt::Key_Right : Qt::Key_Left);
        break;
    case TabChoice::AccessibleAction: {
        // Qt lists the tabs first among the bar's accessible children, so the tab index also
        // serves as the child index.
        QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(tabs)->child(index);
        QVERIFY(tab && tab->actionInterface());
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    }
    QCoreApplication::processEvents();
}

} // namespace

// Lets the enum be used as a test data column, since the values travel through QVariant. The macro
// has to stand at global scope, which is why it comes after the anonymous namespace has closed.
Q_DECLARE_METATYPE(TabChoice)

class TestSessionsSection : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds init() and cleanup() by name and runs them around each test function, once per
    // data row.
    void init();
    void cleanup();

    void startsOnTheActiveTab();
    void disconnectRemovesAndSays_data();
    void disconnectRemovesAndSays();
    void historyTabAndBackKeepsRemoval_data();
    void historyTabAndBackKeepsRemoval();
    void switchToWindowDialsAsRemoteDesktop_data();
    void switchToWindowDialsAsRemoteDesktop();
    void playAndExportOnlySaySo_data();
    void playAndExportOnlySaySo();
    void nothingCutOffAtAnyWidth_data();
    void nothingCutOffAtAnyWidth();
    void everyControlIsNamedAndReachable();
    void shellKeepsSubTabAndDisconnection();

private:
    // Looked up by object name on each call, so it follows whichever section init() has just
    // built.
    QTabBar *_tabs() const { return _section->findChild<QTabBar *>(u"subTabs"_s); }
    QStringList _tabNames() const;
    QStringList _shownTargets() const;
    void _resizeWindow(int windowWidth);

    // The fixture is the owning member. The two raw pointers below only borrow and are null
    // outside a running test.
    std::unique_ptr<ScreenFixture> _screen;
    QWidget *_window = nullptr;
    SessionsSection *_section = nullptr;
};

// The width of 1060 is what _resizeWindow() would give for a 1280 window, since 1280 - 220 = 1060.
// The section is sized by hand to fill the window before it is shown.
void TestSessionsSection::init()
{
    _screen = std::make_unique<ScreenFixture>(QSize(1060, 800));
    _window = _screen->window();
    _section = new SessionsSection(_window);
    _section->resize(_window->size());
    QVERIFY(_screen->show());
}

// Runs after a failed test too. The raw pointers are cleared so that nothing can reach widgets of
// the previous row.
void TestSessionsSection::cleanup()
{
    _screen.reset();
    _window = nullptr;
    _section = nullptr;
}

QStringList TestSessionsSection::_tabNames() const
{
    // What a screen reader says for each tab.
    QStringList names;
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(_tabs());
    for (int i = 0; i < bar->childCount(); ++i) {
        // The bar's accessible children also include its scroll buttons; checking the role keeps
        // them out of the names.
        if (bar->child(i)->role() == QAccessible::PageTab)
            names << bar->child(i)->text(QAccessible::Name);
    }
    return names;
}

// Lists the targets of the cards on display, in the order of the child objects. isVisibleTo() asks
// whether a card would show along with the section, so cards on a tab that is not selected are
// left out even though they still exist.
QStringList TestSessionsSection::_shownTargets() const
{
    QStringList targets;
    for (ActiveSessionCard *card : _section->findChildren<ActiveSessionCard *>()) {
        if (card->isVisibleTo(_section))
            targets << card->session().target;
    }
    return targets;
}

// Takes the width of the whole window and leaves 220 of it out of the section: 720 gives 500 and
// 1400 gives 1180. It settles the layout before returning, so callers can measure straight away.
void TestSessionsSection::_resizeWindow(int windowWidth)
{
    _window->resize(windowWidth - 220, 800);
    _section->resize(_window->size());
    TestSupport::settle();
}

void TestSessionsSection::startsOnTheActiveTab()
{
    QCOMPARE(_tabNames(), (QStringList{u"Active (2)"_s, u"History & Recordings (3)"_s}));
    QCOMPARE(_tabs()->currentIndex(), 0);
    QCOMPARE(_section->selectedTab(), 0);
    QCOMPARE(_shownTargets(), (QStringList{u"Office-PC (Windows 11)"_s, u"Ubuntu-Server (Ubuntu 22.04)"_s}));
    FIND_REQUIRED(ActiveSessionCard, office, _section, u"sessionCard:sess_991"_s);
    QCOMPARE(office->findChild<QLabel *>(u"sessionTarget"_s)->text(), u"Office-PC (Windows 11)"_s);
    QCOMPARE(office->findChild<QLabel *>(u"sessionLatency"_s)->text(), u"12ms"_s);
    QCOMPARE(office->findChild<QLabel *>(u"sessionDetail"_s)->text(),
             u"Remote Desktop (WebRTC H.265) \u2022 Duration: 42m 15s \u2022 AES-256-GCM"_s);
    QCOMPARE(office->switchButton()->text(), u"Switch to Window"_s);
    QCOMPARE(office->disconnectButton()->text(), u"Disconnect"_s);
    // The fps figure is carried, not shown.
    for (QLabel *label : office->findChildren<QLabel *>())
        QVERIFY(!label->text().contains(u"FPS"_s));
    // The empty-list label and the recordings card exist from the start and are merely hidden, so
    // each is first found and then checked for visibility.
    FIND_REQUIRED(QLabel, empty, _section, u"noActiveSessions"_s);
    QVERIFY(!empty->isVisibleTo(_section));
    FIND_REQUIRED(RecordingsCard, recordings, _section, u"recordingsCard"_s);
    QVERIFY(!recordings->isVisibleTo(_section));
}

// The rows cover either session alone and both in either order, because the focus and the
// empty-list label depend on what is left.
void TestSessionsSection::disconnectRemovesAndSays_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<Activation>("how");
    QTest::newRow("Office-PC, click") << QStringList{u"sess_991"_s} << Activation::Click;
    QTest::newRow("Ubuntu-Server, keyboard") << QStringList{u"sess_992"_s} << Activation::Keyboard;
    QTest::newRow("both, screen reader") << QStringList{u"sess_991"_s, u"sess_992"_s} << Activation::AccessibleAction;
    QTest::newRow("both, the other way, keyboard") << QStringList{u"sess_992"_s, u"sess_991"_s} << Activation::Keyboard;
}

// Disconnects the sessions in the row's order and keeps an expected list in step with them. After
// each press the cards, the section's own list and the tab name must agree with it; the notices
// are compared once at the end.
void TestSessionsSection::disconnectRemovesAndSays()
{
    QFETCH(QStringList, order);
    QFETCH(Activation, how);
    const QMap<QString, QString> targets{{u"sess_991"_s, u"Office-PC (Windows 11)"_s},
                                         {u"sess_992"_s, u"Ubuntu-Server (Ubuntu 22.04)"_s}};
    NoticeHost *notices = NoticeHost::forWidget(_section);
    QVERIFY(notices);
    // The spy must be in place before the first press, because it records only signals emitted
    // after it is connected.
    QSignalSpy shown(notices, &NoticeHost::noticeShown);
    QStringList left{u"Office-PC (Windows 11)"_s, u"Ubuntu-Server (Ubuntu 22.04)"_s};
    for (const QString &id : order) {
        FIND_REQUIRED(ActiveSessionCard, card, _section, u"sessionCard:"_s + id);
        // A QPointer turns null when its object is destroyed, so the check below proves that the
        // card was deleted and not just hidden.
        QPointer<ActiveSessionCard> gone = card;
        TestSupport::activate(card->disconnectButton(), how);
        left.removeOne(targets.value(id));
        // A screen reader's Press animates the click, so the card may go a moment later.
        QTRY_COMPARE(_shownTargets(), left);
        QTRY_VERIFY(!gone);
        QCOMPARE(_section->activeSessions().size(), left.size());
        QCOMPARE(_tabNames(), (QStringList{u"Active (%1)"_s.arg(left.size()), u"History & Recordings (3)"_s}));
        // A keyboard user stays in the list: on the next card's Disconnect, or on the tabs when none is left.
        if (how == Activation::Keyboard) {
            // In the row that starts with sess_992, focus must land on "Disconnect Office-PC
            // (Windows 11)", and on the tab bar once sess_991 has gone too. With two samples at
            // most one card remains after a removal, so left.first() is the only candidate.
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (left.isEmpty())
                QCOMPARE(focus, _tabs());
            else
                QCOMPARE(TestSupport::accessibleName(focus), u"Disconnect "_s + left.first());
        }
    }
    FIND_REQUIRED(QLabel, empty, _section, u"noActiveSessions"_s);
    // One check serves both kinds of row: the label must show when no session is left and stay
    // hidden while one remains.
    QCOMPARE(empty->isVisibleTo(_section), left.isEmpty());
    QCOMPARE(empty->text(), u"No active remote sessions currently."_s);
    QCOMPARE(_section->selectedTab(), 0);
    // One plain notice per disconnect, each naming its target, one after the other.
    QStringList expected;
    for (const QString &id : order)
        expected << u"Disconnected session with "_s + targets.value(id);
    // Notices take turns and one lasts 4000 ms, so a second may appear only after the first has
    // run out. The default limit of five seconds would leave little margin, hence 6000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), int(order.size()), 6000);
    QStringList said;
    for (const QList<QVariant> &args : std::as_const(shown))
        said << args.at(0).toString();
    QCOMPARE(said, expected);
    // These lines read the notice still on display, so they must follow the wait that saw the last
    // one appear.
    QVERIFY(!notices->current()->floating);
    QCOMPARE(notices->current()->durationMs, 4000);
}

void TestSessionsSection::historyTabAndBackKeepsRemoval_data()
{
    QTest::addColumn<TabChoice>("how");
    QTest::newRow("click") << TabChoice::Click;
    QTest::newRow("arrow keys") << TabChoice::ArrowKeys;
    QTest::newRow("screen reader") << TabChoice::AccessibleAction;
}

// Removes one session, visits the history tab and returns by the same route. The removal must
// survive the round trip, and each tab must show its own content alone.
void TestSessionsSection::historyTabAndBackKeepsRemoval()
{
    QFETCH(TabChoice, how);
    FIND_REQUIRED(ActiveSessionCard, office, _section, u"sessionCard:sess_991"_s);
    // click() acts within the call and without animation, so the removal is done the same way in
    // each row and only the tab route varies.
    office->disconnectButton()->click();
    FIND_REQUIRED(RecordingsCard, recordings, _section, u"recordingsCard"_s);

    chooseTab(_tabs(), 1, how);
    QCOMPARE(_section->selectedTab(), 1);
    QVERIFY(recordings->isVisibleTo(_section));
    // No target is listed because the helper skips cards that are not on display. The check after
    // the return shows that Ubuntu-Server was still there.
    QCOMPARE(_shownTargets(), QStringList());
    QStringList titles;
    for (QLabel *label : recordings->findChildren<QLabel *>(u"recordingTitle"_s))
        titles << label->text();
    QCOMPARE(titles, (QStringList{u"Office MacBook Remote Desktop Session #1042"_s,
                                  u"Production Ubuntu Server Emergency Patch #1039"_s,
                                  u"Dev-PC Windows 10 Code Review #1035"_s}));
    QCOMPARE(recordings->findChildren<QLabel *>(u"recordingDetail"_s).at(2)->text(),
             u"Dev-PC (192.168.1.25) \u2022 35m 10s \u2022 98.4 MB \u2022 3 days ago"_s);
    // Qt's tab bar marks the current tab to screen readers as the focused one of the list.
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(_tabs());
    QVERIFY(bar->child(1)->state().focused);
    QVERIFY(!bar->child(0)->state().focused);

    chooseTab(_tabs(), 0, how);
    QCOMPARE(_section->selectedTab(), 0);
    QVERIFY(!recordings->isVisibleTo(_section));
    QCOMPARE(_shownTargets(), QStringList{u"Ubuntu-Server (Ubuntu 22.04)"_s});
    QCOMPARE(_tabNames(), (QStringList{u"Active (1)"_s, u"History & Recordings (3)"_s}));
}

void TestSessionsSection::switchToWindowDialsAsRemoteDesktop_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("ip");
    QTest::newRow("the SSH Tunnel session")
        << u"sess_992"_s << Activation::Click << u"Ubuntu-Server (Ubuntu 22.04)"_s << u"10.0.0.15"_s;
    QTest::newRow("Office-PC, screen reader")
        << u"sess_991"_s << Activation::AccessibleAction << u"Office-PC (Windows 11)"_s << u"192.168.1.10"_s;
}

// Follows a press on the card's switch button through the dialog to the call request that reaches
// the server, and then checks that the session list is unchanged.
void TestSessionsSection::switchToWindowDialsAsRemoteDesktop()
{
    QFETCH(QString, id);
    QFETCH(Activation, how);
    QFETCH(QString, target);
    QFETCH(QString, ip);
    // The server listens and has its service connected before the button is pressed, so the call
    // request has somewhere to arrive.
    ScriptedServer server;
    QVERIFY(server.listen());
    QVERIFY(server.connectService(u"111222333"_s));

    FIND_REQUIRED(ActiveSessionCard, card, _section, u"sessionCard:"_s + id);
    TestSupport::activate(card->switchButton(), how);
    // A screen reader's Press animates the click, so the dialog may come a moment later.
    QTRY_COMPARE(ModalOverlay::openOverlays(_window).size(), 1);
    const auto overlays = ModalOverlay::openOverlays(_window);
    // The cast gives null if the overlay holds another kind of panel; the check stops the test
    // before the pointer is used.
    auto *dialog = qobject_cast<RemoteSessionDialog *>(overlays.first()->panel());
    QVERIFY(dialog);
    // Passing both values to one arg() call fills the placeholders in a single pass, so a percent
    // sign in the target could not be mistaken for a placeholder.
    QCOMPARE(dialog->findChild<QLabel *>(u"statusText"_s)->text(), u"Dialing %1 (%2)..."_s.arg(target, ip));
    QCOMPARE(dialog->protocol(), u"Remote Desktop"_s);
    QTRY_COMPARE(server.callRequests(), QStringList{ip + u" | Remote Desktop"_s});
    // The list stays as it was.
    QCOMPARE(_section->activeSessions().size(), 2);
    QCOMPARE(_tabNames().first(), u"Active (2)"_s);
}

void TestSessionsSection::playAndExportOnlySaySo_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("notice");
    QTest::newRow("play #1042") << 0 << u"playRecording"_s << Activation::Click << u"Play Recording"_s
                                << u"Playing Office MacBook Remote Desktop Session #1042..."_s;
    QTest::newRow("export #1039, keyboard") << 1 << u"exportVideo"_s << Activation::Keyboard << u"Export Video"_s
                                            << u"Exporting Production Ubuntu Server Emergency Patch #1039 to MP4..."_s;
    QTest::newRow("play #1035, screen reader")
        << 2 << u"playRecording"_s << Activation::AccessibleAction << u"Play Recording"_s
        << u"Playing Dev-PC Windows 10 Code Review #1035..."_s;
}

// Presses one recording button and expects a notice and nothing else: no dialog, no change of tab,
// and the same sessions and recordings as before.
void TestSessionsSection::playAndExportOnlySaySo()
{
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(Activation, how);
    QFETCH(QString, tooltip);
    QFETCH(QString, notice);
    // The recordings are on display only on the second tab, so it has to be chosen before a button
    // there can be pressed.
    chooseTab(_tabs(), 1, TabChoice::Click);
    FIND_REQUIRED(QWidget, recording, _section, u"recording:%1"_s.arg(row));
    // Searching inside the row's widget matters, because the buttons carry the same object names
    // in each recording.
    FIND_REQUIRED(QToolButton, control, recording, button);
    QCOMPARE(control->toolTip(), tooltip);
    TestSupport::activate(control, how);
    NoticeHost *notices = NoticeHost::forWidget(_section);
    QTRY_COMPARE(notices->currentText(), notice);
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    QCOMPARE(_section->selectedTab(), 1);
    QCOMPARE(_section->activeSessions(), sampleActiveSessions());
    QCOMPARE(_tabNames(), (QStringList{u"Active (2)"_s, u"History & Recordings (3)"_s}));
    QCOMPARE(_section->findChildren<QLabel *>(u"recordingTitle"_s).size(), 3);
}

void TestSessionsSection::nothingCutOffAtAnyWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("tab");
    // Steps of 40 from 720 to 1400 give 18 widths, and with two tabs each that makes 36 rows.
    for (int width = 720; width <= 1400; width += 40) {
        QTest::addRow("%d, active", width) << width << 0;
        QTest::addRow("%d, history", width) << width << 1;
    }
}

// Checks at one window width and tab that the layout does not depend on earlier widths, that
// nothing runs off the right edge, and that labels and buttons have the room they need.
void TestSessionsSection::nothingCutOffAtAnyWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, tab);
    _tabs()->setCurrentIndex(tab);
    // Moves to the tested width from another one and returns the rectangles of the widgets on
    // display. Mapping them to the section makes nested widgets comparable.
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
    // Arrives at the same width from the narrow and the wide end. For 1000 the paths are 720 to
    // 1000 and 1400 to 1000; a layout that kept a stale wrap or size from the first width would
    // give different rectangles.
    QCOMPARE(geometryAfter(720), geometryAfter(1400));
    FIND_REQUIRED(QScrollArea, scroll, _section, u"sessionsScroll"_s);
    QCOMPARE(TestSupport::cutOffOnTheRight(scroll->widget(), scroll->viewport()), QStringList());
    // Buttons and tabs show their whole labels; the long texts wrap rather than run under the buttons.
    for (QPushButton *button : _section->findChildren<QPushButton *>()) {
        // sizeHint() is the width the button needs for its whole label, so anything narrower would
        // cut the text. The accessible name tells which button failed.
        if (button->isVisibleTo(_section))
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->accessibleName()));
    }
    QTabBar *tabs = _tabs();
    // right() is the last pixel column inside the rectangle. In a bar 300 wide a tab may therefore
    // end at 299, flush with the edge, but not at 300.
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY(tabs->tabRect(i).right() < tabs->width());
    for (ActiveSessionCard *card : _section->findChildren<ActiveSessionCard *>()) {
        QLabel *target = card->findChild<QLabel *>(u"sessionTarget"_s);
        QVERIFY2(target->width() >= target->sizeHint().width(), qPrintable(target->text()));
        const QRect detail(card->findChild<QLabel *>(u"sessionDetail"_s)->mapTo(card, QPoint()),
                           card->findChild<QLabel *>(u"sessionDetail"_s)->size());
        // The widget holding the buttons stands for the whole button row. Both rectangles are
        // mapped to the card, since intersects() means something only within one coordinate
        // system.
        const QWidget *row = card->switchButton()->parentWidget();
        const QRect buttons(row->mapTo(card, QPoint()), row->size());
        QVERIFY(!detail.intersects(buttons));
    }
}

void TestSessionsSection::everyControlIsNamedAndReachable()
{
    // The order is part of the check: findChildren() returns buttons in the order of the object
    // tree, session cards before recordings. Each name ends with its target or title, so a screen
    // reader can tell equal buttons apart.
    const QStringList expected{
        u"Switch to Window Office-PC (Windows 11)"_s,
        u"Disconnect Office-PC (Windows 11)"_s,
        u"Switch to Window Ubuntu-Server (Ubuntu 22.04)"_s,
        u"Disconnect Ubuntu-Server (Ubuntu 22.04)"_s,
        u"Play Recording Office MacBook Remote Desktop Session #1042"_s,
        u"Export Video Office MacBook Remote Desktop Session #1042"_s,
        u"Play Recording Production Ubuntu Server Emergency Patch #1039"_s,
        u"Export Video Production Ubuntu Server Emergency Patch #1039"_s,
        u"Play Recording Dev-PC Windows 10 Code Review #1035"_s,
        u"Export Video Dev-PC Windows 10 Code Review #1035"_s,
    };
    QStringList names;
    // isHidden() concerns the button itself and not its parents, so the recordings' buttons are
    // counted although their tab is not selected. isVisible() would drop them.
    for (QAbstractButton *button : _section->findChildren<QAbstractButton *>()) {
        // The tab bar's scroll arrows are never shown.
        if (button->isHidden())
            continue;
        const QString name = TestSupport::accessibleName(button);
        // Testing the bit also accepts StrongFocus, which includes TabFocus.
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(name));
        names << name;
    }
    QCOMPARE(names, expected);
    // The sub-tabs are tabs of one tab bar that takes the keyboard.
    QCOMPARE(QAccessible::queryAccessibleInterface(_tabs())->role(), QAccessible::PageTabList);
    QVERIFY(_tabs()->focusPolicy() & Qt::TabFocus);
    QCOMPARE(_tabNames().size(), 2);
}

// Disconnects a session and changes the sub-tab inside the real shell, goes to Devices and back,
// and expects both changes to be kept.
void TestSessionsSection::shellKeepsSubTabAndDisconnection()
{
    DeviceIdentity::instance().load();
    // The address is set before the shell is built, so the shell starts with loopback as its
    // signal server.
    DeviceIdentity::instance().updateSignalServer(u"127.0.0.1"_s, 1);
    DesktopShell shell;
    shell.resize(1280, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Sessions"_s), Qt::LeftButton);
    auto *section = qobject_cast<SessionsSection *>(shell.section(Section::Sessions));
    QVERIFY(section);
    QVERIFY(section->isVisible());

    section->findChild<ActiveSessionCard *>(u"sessionCard:sess_992"_s)->disconnectButton()->click();
    auto *tabs = section->findChild<QTabBar *>(u"subTabs"_s);
    chooseTab(tabs, 1, TabChoice::Click);
    // The same section pointer is used before and after the detour, so the shell has to hide and
    // show one section and not build a new one.
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Devices"_s), Qt::LeftButton);
    QVERIFY(!section->isVisible());
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Sessions"_s), Qt::LeftButton);
    QVERIFY(section->isVisible());
    QCOMPARE(section->selectedTab(), 1);
    QCOMPARE(tabs->currentIndex(), 1);
    // The shell window is exposed, so isVisible() can be used here to check the card together with
    // all its parents.
    QVERIFY(section->findChild<RecordingsCard *>()->isVisible());
    QCOMPARE(tabs->tabText(0), u"Active (1)"_s);
    // The size is compared first because first() needs a non-empty list, and a failed QCOMPARE
    // leaves the test before that call.
    QCOMPARE(section->activeSessions().size(), 1);
    QCOMPARE(section->activeSessions().first().id, u"sess_991"_s);
}

MARLOX_TEST_MAIN(TestSessionsSection)
#include "tst_sessions_section.moc"
