// The Connect section's sharing and import controls and their dialogs: the links that carry the desk ID,
// the device QR code dialog, sharing the link, saving the QR code image, the import dialog and the unattended
// access dialog.
#include "rules/desk_links.h"
#include "screens/remote_session_dialog.h"
#include "screens/sections/desktops_section.h"
#include "services/signaling_service.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"
#include "widgets/qr_view.h"
#include "widgets/toggle_switch.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::Activation;

namespace {

// The host is taken from the MARLOX_PUBLIC_WEB_HOST macro, which must expand to a string literal
// for QStringLiteral to accept it. The ID is the one init() gives the section, with its spaces
// removed, so a change there must be made here and in longLink too.
const QString shareLink = u"https://"_s + QStringLiteral(MARLOX_PUBLIC_WEB_HOST) + u"/connect?id=824631908"_s;
// This is the text expected both in the dialog's QR code and in the saved image; the card's
// thumbnail carries a shorter link without the name parameter.
const QString longLink = u"marlox://desk/connect?id=824631908&device=macOS-Desk&name=Office-Mac"_s;
// Eight U+2022 characters, the placeholder expected in the empty password field. The first of them
// also serves as the expected mask character for typed text.
const QString bullets(8, QChar(0x2022));

// What zbarimg reads in an image file; fails the test when zbarimg is missing.
QString decodeQr(const QString &file)
{
    // findExecutable() searches PATH. A missing tool is recorded as a failure rather than a skip,
    // so a machine without it cannot pass the download tests.
    const QString zbar = QStandardPaths::findExecutable(u"zbarimg"_s);
    if (zbar.isEmpty()) {
        // QTest::qFail() is called directly because the QFAIL macro ends in a plain return, which
        // does not compile in a function that returns a QString. It does not stop the caller,
        // which goes on with the empty string returned below.
        QTest::qFail("zbarimg (Debian zbar-tools) is not installed: scripts/install-deps.sh installs it", __FILE__,
                     __LINE__);
        return QString();
    }
    QProcess reader;
    // With --raw the tool prints the decoded text without its symbology prefix, and -q drops the
    // status lines, so the output can be compared directly with a link.
    reader.start(zbar, {u"--raw"_s, u"-q"_s, file});
    // A tool that does not start, one that runs past 20 seconds and an image without a readable
    // code all give an empty string. The caller's comparison with the expected link then fails.
    if (!reader.waitForFinished(20000) || reader.exitCode() != 0)
        return QString();
    // zbarimg ends each decoded symbol with a newline, which would break an exact comparison.
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

// Adds one row per way of activating a control to the current data table. Each row holds a single
// value, so the calling _data() function must have declared exactly one column, of type
// Activation. With "tile" as the argument the row names start with "tile, ".
void addWays(const char *row)
{
    for (const auto how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
        QTest::addRow("%s, %s", row, TestSupport::activationName(how)) << how;
}

} // namespace

// Qt Test runs each private slot here as a test, once per row of its matching _data() slot, with
// init() before and cleanup() after every run. Each row therefore starts with a new window and
// section. The usual path is to open a dialog with _open(), act on a control inside it, then check
// the open overlays, the notices, the clipboard or the files under the fixture's home. The helpers
// are deliberately not slots, as a slot would be run as a test.
class TestConnectDialogs : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void links_data();
    void links();
    void outerSpacesLeaveNineDigitsInEveryLink();
    void openersOpenTheirDialogs_data();
    void openersOpenTheirDialogs();
    void aDialogWithRoomDoesNotScroll_data();
    void aDialogWithRoomDoesNotScroll();
    void closingRunsNoAction_data();
    void closingRunsNoAction();
    void qrDialogShowsLongLinkAndKeepsItsPlace();
    void shareCopiesLinkThenTells_data();
    void shareCopiesLinkThenTells();
    void downloadWritesReadableImage_data();
    void downloadWritesReadableImage();
    void failedDownloadSaysSo_data();
    void failedDownloadSaysSo();
    void importTileLoadsTheSameIdEveryTime_data();
    void importTileLoadsTheSameIdEveryTime();
    void presetFillsInputThenConnectDials_data();
    void presetFillsInputThenConnectDials();
    void unattendedStartsFreshAtEveryOpening_data();
    void unattendedStartsFreshAtEveryOpening();
    void unattendedSwitchIsGreenWhenOn_data();
    void unattendedSwitchIsGreenWhenOn();
    void saveAndApplyAlwaysTells_data();
    void saveAndApplyAlwaysTells();
    void dialogControlsAreNamedAndReachable_data();
    void dialogControlsAreNamedAndReachable();

private:
    // The search covers the whole window and gives null for an unknown name. Tests that hand the
    // result straight to QTest::mouseClick() depend on the name being present.
    QWidget *_find(const QString &name) const { return _window->findChild<QWidget *>(name); }
    // The panel of the topmost dialog, or null.
    QWidget *_dialog() const;
    QWidget *_open(const QString &opener);
    NoticeHost *_notices() const { return NoticeHost::forWidget(_section); }
    // Only builds the path and creates nothing, so tests can check that the folder is absent
    // before a save and after a dialog is closed without one.
    QString _downloads() const { return QDir(_screen->home()).filePath(u"Downloads"_s); }

    // The fixture owns the window. The two raw pointers below are set in init() and are valid only
    // until cleanup() resets this one.
    std::unique_ptr<ScreenFixture> _screen;
    QWidget *_window = nullptr;
    DesktopsSection *_section = nullptr;
};

// The window is large enough for each of the three dialogs to show whole, which
// aDialogWithRoomDoesNotScroll() depends on. If show() fails, QVERIFY makes Qt Test skip the test
// body for that row.
void TestConnectDialogs::init()
{
    _screen = std::make_unique<ScreenFixture>(QSize(1060, 900));
    _window = _screen->window();
    // The ID is given in its grouped display form, while links and file names are expected to hold
    // the bare digits 824631908.
    _section = new DesktopsSection(u"824 631 908"_s, _window);
    _section->resize(_window->size());
    QVERIFY(_screen->show());
}

// Runs after failed tests as well, so a failure in one row leaves no window for the next. The raw
// pointers are cleared after the reset because they would otherwise point at destroyed widgets.
void TestConnectDialogs::cleanup()
{
    _screen.reset();
    _window = nullptr;
    _section = nullptr;
}

QWidget *TestConnectDialogs::_dialog() const
{
    // The last overlay in the list is taken as the topmost one, so when dialogs are stacked this
    // gives the newest panel and not the first.
    const auto overlays = ModalOverlay::openOverlays(_window);
    return overlays.isEmpty() ? nullptr : overlays.last()->panel();
}

// Clicks the named button and returns whatever dialog is then on top. The result is null when the
// name is unknown, when the widget is not a button or when nothing opened, so callers verify it
// before use. There is no waiting after the click: the dialog must be open by the time the click
// has been handled.
QWidget *TestConnectDialogs::_open(const QString &opener)
{
    auto *button = qobject_cast<QAbstractButton *>(_find(opener));
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return _dialog();
}

// Each row gives an ID as displayed, the form the links should carry and the image name it should
// produce. An empty file name means that the ID must not yield one.
void TestConnectDialogs::links_data()
{
    QTest::addColumn<QString>("displayId");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("grouped, with outer spaces")
        << u"  824 631 908  "_s << u"824631908"_s << u"Marlox-Desk-824631908.png"_s;
    QTest::newRow("grouped") << u"507 118 926"_s << u"507118926"_s << u"Marlox-Desk-507118926.png"_s;
    QTest::newRow("not grouped") << u"100200300"_s << u"100200300"_s << u"Marlox-Desk-100200300.png"_s;
    // A hand-edited identity file: the links carry it as it stands, but no file name leaves its folder.
    QTest::newRow("a path in the ID") << u"12/../../x"_s << u"12/../../x"_s << QString();
}

// Checks the link rules on their own, without the section. Only digitsForm() receives the
// displayed ID; the other functions are given the row's expected digits, so each rule is tested
// against a known input.
void TestConnectDialogs::links()
{
    QFETCH(QString, displayId);
    QFETCH(QString, digits);
    QFETCH(QString, fileName);
    QCOMPARE(DeskLinks::digitsForm(displayId), digits);
    QCOMPARE(DeskLinks::shortDeepLink(digits), u"marlox://desk/connect?id="_s + digits + u"&device=macOS-Desk"_s);
    QCOMPARE(DeskLinks::longDeepLink(digits),
             u"marlox://desk/connect?id="_s + digits + u"&device=macOS-Desk&name=Office-Mac"_s);
    QCOMPARE(DeskLinks::shareLink(digits, u"marlox.example"_s), u"https://marlox.example/connect?id="_s + digits);
    // A null and an empty QString compare equal, so the path row accepts either as the sign that
    // no name was made.
    QCOMPARE(DeskLinks::qrImageFileName(digits), fileName);
}

void TestConnectDialogs::outerSpacesLeaveNineDigitsInEveryLink()
{
    // The ID is replaced after the section has been built, so the thumbnail must follow the
    // change. The new value has 15 characters, of which only the nine digits may reach a link.
    _section->setDisplayDeskId(u"  824 631 908  "_s);
    // The thumbnail's short link.
    FIND_REQUIRED(QWidget, thumbnail, _section, u"qrThumbnail"_s);
    FIND_REQUIRED(QrView, thumbnailCode, thumbnail, u"qrCode"_s);
    QCOMPARE(thumbnailCode->text(), u"marlox://desk/connect?id=824631908&device=macOS-Desk"_s);
    // The dialog's long link.
    QWidget *dialog = _open(u"viewQrButton"_s);
    QVERIFY(dialog);
    FIND_REQUIRED(QrView, code, dialog, u"qrCode"_s);
    QCOMPARE(code->text(), longLink);
    // The share link, from the dialog's Share.
    FIND_REQUIRED(QPushButton, share, dialog, u"dialogShareButton"_s);
    QTest::mouseClick(share, Qt::LeftButton);
    // Read with no wait after the click, so the link has to be on the clipboard before the click
    // handler returns.
    QCOMPARE(QGuiApplication::clipboard()->text(), shareLink);
}

// Five openers with three ways of activation give 15 rows. Two pairs of openers share a dialog:
// the thumbnail opens the same one as the view button, and the scan button the same one as the
// import button.
void TestConnectDialogs::openersOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    const struct {
        const char *opener, *dialog, *title;
    } openers[] = {{"viewQrButton", "qrShareDialog", "Device QR Code"},
                   {"qrThumbnail", "qrShareDialog", "Device QR Code"},
                   {"importQrButton", "importQrDialog", "Import QR Code"},
                   {"scanQrButton", "importQrDialog", "Import QR Code"},
                   {"unattendedAccessButton", "unattendedAccessDialog", "Unattended Access Settings"}};
    for (const auto &o : openers) {
        for (const auto how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
            QTest::addRow("%s, %s", o.opener, TestSupport::activationName(how))
                << QString::fromLatin1(o.opener) << how << QString::fromLatin1(o.dialog)
                << QString::fromLatin1(o.title);
    }
}

void TestConnectDialogs::openersOpenTheirDialogs()
{
    QFETCH(QString, opener);
    QFETCH(Activation, how);
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    FIND_REQUIRED(QWidget, control, _section, opener);
    TestSupport::activate(control, how);
    const auto overlays = ModalOverlay::openOverlays(_window);
    // Exactly one overlay is required, so an activation that is handled twice, for example on both
    // key press and key release, fails here.
    QCOMPARE(overlays.size(), 1);
    QWidget *panel = overlays.first()->panel();
    QCOMPARE(panel->objectName(), dialog);
    FIND_REQUIRED(QLabel, heading, panel, u"dialogTitle"_s);
    QCOMPARE(heading->text(), title);
    // The accessible name is read from the overlay, not the panel, so the overlay itself must
    // carry the dialog's title for assistive technology.
    QCOMPARE(TestSupport::accessibleName(overlays.first()), title);
    // The keyboard is in the dialog.
    QVERIFY(panel->isAncestorOf(QApplication::focusWidget()));
}

void TestConnectDialogs::aDialogWithRoomDoesNotScroll_data()
{
    QTest::addColumn<QString>("opener");
    for (const char *opener : {"viewQrButton", "importQrButton", "unattendedAccessButton"})
        QTest::newRow(opener) << QString::fromLatin1(opener);
}

void TestConnectDialogs::aDialogWithRoomDoesNotScroll()
{
    // In a window with room for the whole dialog, its body shows all of its content at once: it does not
    // scroll, and no line of it is given room it does not need.
    QFETCH(QString, opener);
    QWidget *dialog = _open(opener);
    QVERIFY(dialog);
    // Layout work has to be finished before the heights below are read, or they could come from an
    // unfinished pass.
    TestSupport::settle();
    auto *body = dialog->findChild<QScrollArea *>();
    QVERIFY(body);
    // A panel at its maximum height might have been cut short. Requiring less shows that the
    // height comes from the content, which gives the two checks after it their meaning.
    QVERIFY2(dialog->height() < dialog->maximumHeight(), qPrintable(QString::number(dialog->height())));
    QCOMPARE(body->verticalScrollBar()->maximum(), 0);
    QWidget *page = body->widget();
    // The page's height is compared with what its layout needs at the page's actual width.
    // Equality rules out both clipped content and spare space shared out between the lines.
    QCOMPARE(page->height(), page->layout()->totalHeightForWidth(page->width()));
}

void TestConnectDialogs::closingRunsNoAction_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("how");
    for (const char *opener : {"viewQrButton", "importQrButton", "unattendedAccessButton"}) {
        for (const char *how : {"Close", "outside", "Escape"})
            QTest::addRow("%s, %s", opener, how) << QString::fromLatin1(opener) << QString::fromLatin1(how);
    }
}

// Leaves known values in the clipboard and the input, closes the dialog in one of three ways, then
// looks for traces of an action. Sharing would change the clipboard, importing would change the
// input, downloading would create the Downloads folder, and a notice would show or wait in the
// queue.
void TestConnectDialogs::closingRunsNoAction()
{
    QFETCH(QString, opener);
    QFETCH(QString, how);
    // The clipboard belongs to the application and outlives the fixture, so it may still hold text
    // from an earlier row. Setting it here gives the later comparison a known start.
    QGuiApplication::clipboard()->setText(u"untouched"_s);
    FIND_REQUIRED(QLineEdit, input, _section, u"dialInput"_s);
    input->setText(u"typed"_s);
    // A bright spot beside the dialog: the right end of the Connect button.
    FIND_REQUIRED(QWidget, connectButton, _section, u"connectButton"_s);
    // The point lies 12 pixels in from the button's right edge at half its height, converted to
    // window coordinates because the window is what gets grabbed.
    const QPoint spot = connectButton->mapTo(_window, QPoint(connectButton->width() - 12, connectButton->height() / 2));
    // Renders one pixel of the window on each call, so the same lambda gives the colour before and
    // after the dialog opens.
    const auto colourAtSpot = [&] { return _window->grab(QRect(spot, QSize(1, 1))).toImage().pixelColor(0, 0); };
    // Must be read before _open(), since the dimming check needs the uncovered colour as its base.
    const QColor uncovered = colourAtSpot();
    QWidget *dialog = _open(opener);
    QVERIFY(dialog);
    ModalOverlay *overlay = ModalOverlay::containing(dialog);
    // Were the spot under the panel, the panel's own colour would be measured. geometry() is
    // relative to the panel's parent, so the check relies on that parent starting at the window's
    // top left corner.
    QVERIFY(!dialog->geometry().contains(spot));
    // Behind the dialog the window is covered by black at 60 %.
    const QColor covered = colourAtSpot();
    // Black at 60 % leaves 40 % of each channel: an uncovered value of 200 should become 80. A
    // difference of up to 2 is allowed for rounding in the blending.
    for (const auto &[under, shown] : {std::pair{uncovered.red(), covered.red()},
                                       {uncovered.green(), covered.green()},
                                       {uncovered.blue(), covered.blue()}})
        QVERIFY2(qAbs(shown - qRound(under * 0.4)) <= 2, qPrintable(covered.name() + u" over "_s + uncovered.name()));
    if (how == u"Close") {
        FIND_REQUIRED(QToolButton, close, dialog, u"Close"_s);
        QCOMPARE(close->toolTip(), u"Close"_s);
        QTest::mouseClick(close, Qt::LeftButton);
    } else if (how == u"outside") {
        // The point is in the overlay's top left corner, clear of the centred panel, so the click
        // lands on the dimmed area itself.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    } else {
        // The key goes to the focused widget, as a real key press would, so this way also depends
        // on the dialog having taken the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QTRY_VERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    // Lets queued work run first, so that an action posted by the closing dialog would show up in
    // the checks below.
    QCoreApplication::processEvents();
    QVERIFY(!_notices()->current());
    QCOMPARE(_notices()->pendingCount(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"untouched"_s);
    QCOMPARE(input->text(), u"typed"_s);
    QVERIFY(!QFileInfo::exists(_downloads()));
}

void TestConnectDialogs::qrDialogShowsLongLinkAndKeepsItsPlace()
{
    QWidget *dialog = _open(u"viewQrButton"_s);
    QVERIFY(dialog);
    FIND_REQUIRED(QrView, code, dialog, u"qrCode"_s);
    QCOMPARE(code->text(), longLink);
    QCOMPARE(code->size(), QSize(130, 130));
    // The white tile leaves 12 pixels of white around the code.
    const QImage tile = code->parentWidget()->grab().toImage();
    // 130 pixels of code plus 12 on each side make 154.
    QCOMPARE(tile.size(), QSize(154, 154));
    // The first four points lie in the middle of each side's border, about 6 pixels from the edge.
    // The point (11, 11) is the last white pixel before the code's corner at (12, 12).
    for (const QPoint p : {QPoint(6, 77), QPoint(147, 77), QPoint(77, 6), QPoint(77, 147), QPoint(11, 11)})
        QCOMPARE(tile.pixelColor(p), QColor(Qt::white));
    FIND_REQUIRED(QLabel, id, dialog, u"dialogDeskId"_s);
    QCOMPARE(id->text(), u"824 631 908"_s);
    QCOMPARE(id->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::accent));
    // Share stands left of Download, both at the right end.
    FIND_REQUIRED(QPushButton, share, dialog, u"dialogShareButton"_s);
    FIND_REQUIRED(QPushButton, download, dialog, u"dialogDownloadButton"_s);
    QCOMPARE(share->text(), u"Share"_s);
    QCOMPARE(download->text(), u"Download"_s);
    QVERIFY(share->geometry().right() < download->geometry().left());
    // Mapping the button's right edge into the dialog gives its distance from the dialog's right
    // side, whatever widgets lie between them. At most 24 pixels may remain.
    QVERIFY(dialog->width() - download->mapTo(dialog, QPoint(download->width(), 0)).x() <= 24);
    // boundedTo() takes the smaller value in each direction, so the result equals the dialog's
    // size only if it is at most 380 wide and 520 high.
    QCOMPARE(dialog->size().boundedTo(QSize(380, 520)), dialog->size());
    QCOMPARE(dialog->width(), 380);

    // A small window: 20 pixels to the sides, 24 above and below, and the body scrolls.
    _window->resize(380, 420);
    // The resize reaches the dialog through later events, hence the retrying comparison. Once the
    // width is 340 the position and height are read directly, so they must be set in the same
    // step.
    QTRY_COMPARE(dialog->width(), 380 - 40);
    QCOMPARE(dialog->x(), 20);
    QCOMPARE(dialog->y(), 24);
    // 24 pixels above and 24 below leave 372 of the 420.
    QCOMPARE(dialog->height(), 420 - 48);
    auto *body = dialog->findChild<QScrollArea *>();
    QVERIFY(body);
    // The scroll range is updated by the scroll area's own layout, which may come after the
    // panel's new size, so it gets a separate wait.
    QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
    QVERIFY(download->isVisible());
}

void TestConnectDialogs::shareCopiesLinkThenTells_data()
{
    QTest::addColumn<bool>("fromDialog");
    QTest::addColumn<Activation>("how");
    for (const bool fromDialog : {false, true}) {
        for (const auto how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
            QTest::addRow("%s, %s", fromDialog ? "dialog" : "ID card chip", TestSupport::activationName(how))
                << fromDialog << how;
    }
}

// Covers the Share control on the ID card and the one in the QR code dialog, which must end in the
// same state: one clipboard write, no dialog and the same notice.
void TestConnectDialogs::shareCopiesLinkThenTells()
{
    QFETCH(bool, fromDialog);
    QFETCH(Activation, how);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Set before the signal is connected, so that this write is not counted below.
    clipboard->setText(u"something else"_s);
    // The clipboard outlives this function. Using a local object as the connection's context
    // breaks the connection when the function returns; otherwise a later clipboard change would
    // call a lambda whose captured locals are gone.
    QObject watch;
    int writes = 0;
    bool dialogOpenAtWrite = false;
    connect(clipboard, &QClipboard::dataChanged, &watch, [&] {
        ++writes;
        // The state is recorded at the moment of the write, because the order of closing and
        // copying can no longer be seen afterwards.
        dialogOpenAtWrite = !ModalOverlay::openOverlays(_window).isEmpty();
    });

    QWidget *share = _find(u"shareButton"_s);
    if (fromDialog) {
        QWidget *dialog = _open(u"viewQrButton"_s);
        QVERIFY(dialog);
        share = dialog->findChild<QPushButton *>(u"dialogShareButton"_s);
    }
    QVERIFY(share);
    TestSupport::activate(share, how);

    QCOMPARE(clipboard->text(), shareLink);
    QCOMPARE(writes, 1);
    // The dialog had closed before the link was copied.
    QVERIFY(!dialogOpenAtWrite);
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    // The text is retried because the notice may appear only after the activation has returned.
    QTRY_COMPARE(_notices()->currentText(), u"Connection link copied: "_s + shareLink);
    QCOMPARE(_notices()->current()->background, QColor::fromRgba(AppTheme::primary));
    QVERIFY(_notices()->current()->floating);
    QCOMPARE(_notices()->current()->durationMs, 4000);
}

void TestConnectDialogs::downloadWritesReadableImage_data()
{
    QTest::addColumn<bool>("fromDialog");
    QTest::addColumn<Activation>("how");
    for (const bool fromDialog : {false, true}) {
        for (const auto how : {Activation::Click, Activation::Keyboard, Activation::AccessibleAction})
            QTest::addRow("%s, %s", fromDialog ? "dialog" : "ID card chip", TestSupport::activationName(how))
                << fromDialog << how;
    }
}

void TestConnectDialogs::downloadWritesReadableImage()
{
    QFETCH(bool, fromDialog);
    QFETCH(Activation, how);
    const QString file = QDir(_downloads()).filePath(u"Marlox-Desk-824631908.png"_s);
    // A Downloads folder that already existed would hide whether saving creates one.
    QVERIFY(!QFileInfo::exists(_downloads()));

    // One complete save, used twice below. A dialog has to be opened anew each time because saving
    // closes it. A failed QVERIFY inside leaves only the lambda; the test body then continues with
    // its own checks.
    const auto save = [&] {
        QWidget *download = _find(u"downloadQrButton"_s);
        if (fromDialog) {
            QWidget *dialog = _open(u"viewQrButton"_s);
            QVERIFY(dialog);
            download = dialog->findChild<QPushButton *>(u"dialogDownloadButton"_s);
        }
        QVERIFY(download);
        TestSupport::activate(download, how);
        QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    };
    save();
    // The missing Downloads folder was made, and the file holds a code that a scanner reads.
    QVERIFY(QFileInfo(file).isFile());
    // Both ways of saving must encode the long link, although the thumbnail on the card shows the
    // short one.
    QCOMPARE(decodeQr(file), longLink);
    const QImage image(file);
    const int modules = QrView::moduleCount(longLink);
    // Each module is 12 pixels wide, and the 8 extra modules are the two four-module margins. A
    // code of 33 modules would give (33 + 8) * 12 = 492 pixels a side.
    QCOMPARE(image.size(), QSize((modules + 8) * 12, (modules + 8) * 12));
    // Four modules of white on every side: the quiet zone the standard asks for.
    for (int i = 0; i < image.width(); i += 3) {
        // Four modules of 12 pixels make a 48-pixel margin, so index 47 is its innermost line at
        // the top and left, and size - 48 its innermost line at the bottom and right. Stepping by
        // 3 samples each module's width four times, so a dark module that reached into the margin
        // would be hit.
        for (const QPoint p :
             {QPoint(i, 47), QPoint(47, i), QPoint(i, image.height() - 48), QPoint(image.width() - 48, i)})
            QCOMPARE(image.pixelColor(p), QColor(Qt::white));
    }

    QTRY_COMPARE(_notices()->currentText(), u"QR Code saved to ~/Downloads/Marlox-Desk-824631908.png"_s);
    const Notice *notice = _notices()->current();
    QVERIFY(notice->floating);
    QCOMPARE(notice->durationMs, 3000);
    QCOMPARE(notice->icon, u"check_circle"_s);
    QCOMPARE(notice->iconColor, QColor::fromRgba(AppTheme::live));
    QCOMPARE(notice->borderColor, QColor::fromRgba(AppTheme::live));
    QCOMPARE(notice->textColor, QColor(Qt::white));
    // Lightness runs from 0 to 255, so below 40 means a nearly black background, on which the
    // white text stays readable.
    QVERIFY(notice->background.lightness() < 40);

    // A second save replaces whatever the file holds, and leaves nothing else behind.
    QVERIFY(TestSupport::writeFile(file, "not an image"));
    save();
    // The file held plain text a moment ago, so a readable code proves that its content was
    // replaced.
    QCOMPARE(decodeQr(file), longLink);
    // Hidden entries are listed too, so a temporary file left under a dotted name would also show
    // up.
    QCOMPARE(QDir(_downloads()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{u"Marlox-Desk-824631908.png"_s});
    // The second save's notice waits behind the first instead of replacing it.
    QCOMPARE(_notices()->pendingCount(), 1);
}

// Each row blocks the save differently. An empty reason means that the wording of the failure is
// not checked; the test then asks only that some explanation follows the path.
void TestConnectDialogs::failedDownloadSaysSo_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Downloads is a file") << u"file"_s << u"is not a folder"_s;
    QTest::newRow("a folder has the image's name") << u"folder"_s << QString();
    QTest::newRow("the ID makes no file name") << u"id"_s << u"does not make a file name"_s;
}

// Sets up the obstacle, records what the home folder holds, tries to save, then requires an error
// notice and an unchanged folder.
void TestConnectDialogs::failedDownloadSaysSo()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    const QString file = QDir(_downloads()).filePath(u"Marlox-Desk-824631908.png"_s);
    if (obstacle == u"file")
        QVERIFY(TestSupport::writeFile(_downloads(), "a file where the folder belongs"));
    else if (obstacle == u"folder")
        QVERIFY(QDir().mkpath(file));
    else
        _section->setDisplayDeskId(u"824/../../631908"_s);
    // Lists the home folder by name, hidden entries included. It reads the disk on each call, so
    // the same lambda serves before and after the attempt.
    const auto listing = [this] {
        return QDir(_screen->home()).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    };
    QStringList before;
    for (const QFileInfo &info : listing())
        before << info.fileName();
    // The content matters only where Downloads is a file. In the other rows this stays empty and
    // is not compared.
    const QByteArray downloadsBefore = QFileInfo(_downloads()).isFile() ? TestSupport::readFile(_downloads()) : "";

    QTest::mouseClick(_find(u"downloadQrButton"_s), Qt::LeftButton);

    QTRY_VERIFY(_notices()->current());
    const Notice *notice = _notices()->current();
    QVERIFY2(!notice->text.startsWith(u"QR Code saved"_s), qPrintable(notice->text));
    QCOMPARE(notice->background, QColor::fromRgba(AppTheme::danger));
    QVERIFY(notice->floating);
    // Without a file name there is no full path to report, so this notice is only required to name
    // the Downloads folder.
    if (obstacle == u"id") {
        QVERIFY2(notice->text.contains(QDir::toNativeSeparators(_downloads())), qPrintable(notice->text));
    } else {
        // The path and why it failed.
        const QString prefix = u"QR Code not saved to %1: "_s.arg(QDir::toNativeSeparators(file));
        QVERIFY2(notice->text.startsWith(prefix), qPrintable(notice->text));
        // The text must go on for more than three characters after the prefix, so a notice that
        // ends at the colon or adds only a stub fails.
        QVERIFY2(notice->text.size() > prefix.size() + 3, qPrintable(notice->text));
    }
    if (!reason.isEmpty())
        QVERIFY2(notice->text.contains(reason), qPrintable(notice->text));

    // Nothing written: no image, no half-written file beside it, the obstacle as it was.
    QStringList after;
    for (const QFileInfo &info : listing())
        after << info.fileName();
    QCOMPARE(after, before);
    if (obstacle == u"file")
        QCOMPARE(TestSupport::readFile(_downloads()), downloadsBefore);
    // The folder that took the image's name must still be a folder and still be empty: writing an
    // image into it, or swapping it for a file, would both fail here.
    if (obstacle == u"folder") {
        QVERIFY(QFileInfo(file).isDir());
        QCOMPARE(QDir(_downloads()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{u"Marlox-Desk-824631908.png"_s});
        QCOMPARE(QDir(file).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    }
    // Where the ID's path would lead if used unchanged: from Downloads,
    // "Marlox-Desk-824/../../631908.png" climbs back to Downloads, then to the home folder, and
    // ends as 631908.png there.
    QVERIFY(!QFileInfo::exists(QDir(_screen->home()).filePath(u"631908.png"_s)));
}

void TestConnectDialogs::importTileLoadsTheSameIdEveryTime_data()
{
    QTest::addColumn<Activation>("how");
    addWays("tile");
}

void TestConnectDialogs::importTileLoadsTheSameIdEveryTime()
{
    QFETCH(Activation, how);
    FIND_REQUIRED(QLineEdit, input, _section, u"dialInput"_s);
    const QString expected = u"Decoded QR Code: Target ID \"824 631 908\" loaded!"_s;
    int round = 0;
    for (const QString &opener : {u"importQrButton"_s, u"scanQrButton"_s}) {
        // The input gets a different text in each round. In the second round it would otherwise
        // still hold the ID from the first, and an import that did nothing would pass.
        input->setText(round++ == 0 ? u"555"_s : u"10.1.1.1"_s);
        QWidget *dialog = _open(opener);
        QVERIFY(dialog);
        FIND_REQUIRED(QAbstractButton, tile, dialog, u"selectQrImageTile"_s);
        QCOMPARE(TestSupport::accessibleName(tile), u"Select Downloaded QR Code Image"_s);
        TestSupport::activate(tile, how);
        QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
        QCOMPARE(input->text(), u"824 631 908"_s);
    }
    // Both rounds produce the same text, so the text alone cannot tell the two notices apart; the
    // pending count below shows that there were two.
    QTRY_COMPARE(_notices()->currentText(), expected);
    QCOMPARE(_notices()->current()->background, QColor::fromRgba(AppTheme::acceptGreen));
    QCOMPARE(_notices()->current()->durationMs, 4000);
    // The second import's notice waits its turn.
    QCOMPARE(_notices()->pendingCount(), 1);
    // Importing never dials.
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
}

// The "when" value selects the preset through its object name, and the label and ID are what that
// preset should import. The protocol has two columns because the button's name and the value sent
// can differ: "SFTP Files" is sent as "SFTP File Transfer".
void TestConnectDialogs::presetFillsInputThenConnectDials_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<Activation>("how");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("protocolButton");
    QTest::addColumn<QString>("protocol");
    QTest::newRow("Yesterday, SSH") << u"Yesterday"_s << Activation::Click << u"Ubuntu-Server (Production)"_s
                                    << u"10.0.0.15"_s << u"protocol:SSH Terminal"_s << u"SSH Terminal"_s;
    QTest::newRow("Yesterday, SFTP, keyboard")
        << u"Yesterday"_s << Activation::Keyboard << u"Ubuntu-Server (Production)"_s << u"10.0.0.15"_s
        << u"protocol:SFTP Files"_s << u"SFTP File Transfer"_s;
    QTest::newRow("Today, Remote Desktop, action")
        << u"Today"_s << Activation::AccessibleAction << u"Office-PC (Windows 11)"_s << u"192.168.1.10"_s
        << u"protocol:Remote Desktop"_s << u"Remote Desktop"_s;
    QTest::newRow("3 days ago") << u"3 days ago"_s << Activation::Click << u"Dev-PC (Development)"_s
                                << u"192.168.1.25"_s << u"protocol:SSH Terminal"_s << u"SSH Terminal"_s;
}

void TestConnectDialogs::presetFillsInputThenConnectDials()
{
    QFETCH(QString, when);
    QFETCH(Activation, how);
    QFETCH(QString, label);
    QFETCH(QString, id);
    QFETCH(QString, protocolButton);
    QFETCH(QString, protocol);
    ScriptedServer server;
    QVERIFY(server.listen());
    QVERIFY(server.connectService(u"111222333"_s));
    // Taken after the service has connected, so messages sent while connecting belong to the
    // baseline and are not mistaken for a call.
    const int sentBefore = int(server.received().size());

    QWidget *dialog = _open(u"importQrButton"_s);
    QVERIFY(dialog);
    FIND_REQUIRED(QAbstractButton, preset, dialog, u"qrPreset:"_s + when);
    QCOMPARE(TestSupport::accessibleName(preset), u"Import & Fill "_s + label);
    TestSupport::activate(preset, how);
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    FIND_REQUIRED(QLineEdit, input, _section, u"dialInput"_s);
    QCOMPARE(input->text(), id);
    QTRY_COMPARE(_notices()->currentText(), u"Imported QR for \"%1\" (ID: %2)"_s.arg(label, id));
    QCOMPARE(_notices()->current()->background, QColor::fromRgba(AppTheme::primary));
    QCOMPARE(_notices()->current()->durationMs, 2000);

    // The import did not dial; Connect does, with the chosen protocol.
    QTest::mouseClick(_find(protocolButton), Qt::LeftButton);
    // Gives a message sent by mistake the chance to arrive before the count is compared; without
    // it the check could pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(int(server.received().size()), sentBefore);
    QTest::mouseClick(_find(u"connectButton"_s), Qt::LeftButton);
    QVERIFY(qobject_cast<RemoteSessionDialog *>(_dialog()));
    // The request travels through the event loop, so its arrival is awaited. Exactly one new
    // message may come, which also makes the last one received the call itself.
    QTRY_COMPARE(int(server.received().size()), sentBefore + 1);
    const QJsonObject request = QJsonDocument::fromJson(server.received().last().toUtf8()).object();
    QCOMPARE(request.value(u"type"_s).toString(), u"call-request"_s);
    QCOMPARE(request.value(u"targetDeskId"_s).toString(), id);
    QCOMPARE(request.value(u"protocol"_s).toString(), protocol);
}

void TestConnectDialogs::unattendedStartsFreshAtEveryOpening_data()
{
    QTest::addColumn<QString>("dismissal");
    for (const char *way : {"click outside", "Close", "Cancel", "Escape"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

// Changes the switch and the password, leaves without saving and then opens the dialog again. The
// checks at the top of the second pass prove that nothing from the first was kept.
void TestConnectDialogs::unattendedStartsFreshAtEveryOpening()
{
    QFETCH(QString, dismissal);
    for (int opening = 0; opening < 2; ++opening) {
        QWidget *dialog = _open(u"unattendedAccessButton"_s);
        QVERIFY(dialog);
        FIND_REQUIRED(ToggleSwitch, allow, dialog, u"allowUnattendedSwitch"_s);
        FIND_REQUIRED(QLineEdit, password, dialog, u"permanentPasswordInput"_s);
        QVERIFY2(allow->isChecked(), "the switch starts on");
        // Eight bullets show, masked; no password is built in.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QString());
        QCOMPARE(password->placeholderText(), bullets);

        allow->click();
        QVERIFY(!allow->isChecked());
        password->setFocus();
        QTest::keyClicks(password, u"hunter2"_s);
        // text() gives the real characters even though the field is masked; displayText() gives
        // what is drawn, here seven bullets for seven characters.
        QCOMPARE(password->text(), u"hunter2"_s);
        // Typed characters are masked with the same bullet the empty field shows.
        QCOMPARE(password->displayText(), QString(7, bullets.at(0)));

        if (dismissal == u"click outside")
            QTest::mouseClick(ModalOverlay::containing(dialog), Qt::LeftButton, {}, QPoint(3, 3));
        else if (dismissal == u"Escape")
            QTest::keyClick(password, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(dismissal == u"Close" ? u"closeDialogButton"_s
                                                                                         : u"cancelButton"_s),
                              Qt::LeftButton);
        // The wait is inside the loop so that the next _open() starts without an overlay in the
        // way.
        QTRY_VERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    }
    QCoreApplication::processEvents();
    QVERIFY(!_notices()->current());
}

void TestConnectDialogs::unattendedSwitchIsGreenWhenOn_data()
{
    QTest::addColumn<Activation>("how");
    addWays("switch");
}

void TestConnectDialogs::unattendedSwitchIsGreenWhenOn()
{
    QFETCH(Activation, how);
    QWidget *dialog = _open(u"unattendedAccessButton"_s);
    QVERIFY(dialog);
    FIND_REQUIRED(ToggleSwitch, allow, dialog, u"allowUnattendedSwitch"_s);
    QCOMPARE(TestSupport::accessibleName(allow), u"Allow Unattended Access"_s);
    // Reads one pixel at mid-height, 8 pixels from the centre on the side away from the knob. In
    // an image 44 wide that is x = 14 while on and x = 30 while off. There is no wait after a
    // flip, so the new colour must be drawn at once.
    const auto trackColour = [&] {
        const QImage image = allow->grab().toImage();
        // Left of the knob while on; the knob's place while off is on the left, so read the right.
        return image.pixelColor(allow->isChecked() ? image.width() / 2 - 8 : image.width() / 2 + 8, image.height() / 2);
    };
    const QColor on = trackColour();
    QVERIFY2(on.green() > 180 && on.red() < 80 && on.blue() < 160, qPrintable(on.name()));
    TestSupport::activate(allow, how);
    QVERIFY(!allow->isChecked());
    const QColor off = trackColour();
    QVERIFY2(off.green() < 120, qPrintable(off.name()));
    TestSupport::activate(allow, how);
    QVERIFY(allow->isChecked());
    // Flipping changes the switch alone: the dialog stays, nothing is said.
    QCOMPARE(_dialog(), dialog);
    QVERIFY(!_notices()->current());
}

void TestConnectDialogs::saveAndApplyAlwaysTells_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<Activation>("how");
    QTest::newRow("as opened") << QString() << Activation::Click;
    QTest::newRow("password emptied") << u"empty password"_s << Activation::Click;
    QTest::newRow("password emptied, keyboard") << u"empty password"_s << Activation::Keyboard;
    QTest::newRow("switch off, action") << u"switch off"_s << Activation::AccessibleAction;
}

// Saving must give the same confirmation whatever the settings are, including an emptied password
// and a switch that is off.
void TestConnectDialogs::saveAndApplyAlwaysTells()
{
    QFETCH(QString, change);
    QFETCH(Activation, how);
    QWidget *dialog = _open(u"unattendedAccessButton"_s);
    QVERIFY(dialog);
    FIND_REQUIRED(QLineEdit, password, dialog, u"permanentPasswordInput"_s);
    if (change == u"empty password") {
        password->setFocus();
        QTest::keyClicks(password, u"abc"_s);
        // Selecting all and deleting goes through the key handling a user would trigger. Setting
        // the text from code would not, as QLineEdit then emits no textEdited signal.
        QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(password, Qt::Key_Backspace);
        QCOMPARE(password->text(), QString());
    } else if (change == u"switch off") {
        dialog->findChild<ToggleSwitch *>()->click();
    }
    FIND_REQUIRED(QPushButton, save, dialog, u"saveAndApplyButton"_s);
    // The accessible name is spoken as it stands and holds a single ampersand. In the button's
    // text a single one would mark a keyboard shortcut, so it has to be doubled.
    QCOMPARE(TestSupport::accessibleName(save), u"Save & Apply"_s);
    QCOMPARE(save->text(), u"Save && Apply"_s); // one ampersand on screen
    TestSupport::activate(save, how);
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    QTRY_COMPARE(_notices()->currentText(), u"Unattended Access configuration saved!"_s);
    QCOMPARE(_notices()->current()->background, QColor::fromRgba(AppTheme::acceptGreen));
    QCOMPARE(_notices()->current()->durationMs, 4000);
}

// The names are listed in the order in which findChildren() meets the controls, because the first
// comparison in the test is made before sorting.
void TestConnectDialogs::dialogControlsAreNamedAndReachable_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("device QR code") << u"viewQrButton"_s << QStringList{u"Close"_s, u"Share"_s, u"Download"_s};
    QTest::newRow("import") << u"importQrButton"_s
                            << QStringList{u"Close"_s, u"Select Downloaded QR Code Image"_s,
                                           u"Import & Fill Office-PC (Windows 11)"_s,
                                           u"Import & Fill Ubuntu-Server (Production)"_s,
                                           u"Import & Fill Dev-PC (Development)"_s};
    QTest::newRow("unattended access") << u"unattendedAccessButton"_s
                                       << QStringList{u"Close"_s, u"Allow Unattended Access"_s,
                                                      u"Permanent Access Password"_s, u"Cancel"_s, u"Save & Apply"_s};
}

void TestConnectDialogs::dialogControlsAreNamedAndReachable()
{
    QFETCH(QString, opener);
    QFETCH(QStringList, names);
    QWidget *dialog = _open(opener);
    QVERIFY(dialog);
    QStringList found;
    // findChildren() goes through the whole widget tree, each parent before its children. The
    // filter keeps buttons, toggle switches among them, and line edits, so a control without a
    // name, or one missing from the list, fails the comparison.
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w))
            continue;
        // The test looks for the TabFocus bit, so policies that include it, such as StrongFocus,
        // pass as well.
        QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(TestSupport::accessibleName(w)));
        found << TestSupport::accessibleName(w);
    }
    QCOMPARE(found, names);
    // Tab walks every control of the dialog and stays inside it.
    QStringList reached;
    // The focus may start at any control, so the walk takes twice as many steps as there are
    // controls: 6 for the three of the QR code dialog. That is enough to wrap round and reach
    // those before the starting point.
    for (int i = 0; i < names.size() * 2; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && dialog->isAncestorOf(focus));
        if (!reached.contains(TestSupport::accessibleName(focus)))
            reached << TestSupport::accessibleName(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Neither the starting point nor the tab order is prescribed, so both lists are sorted first.
    // A stop on something outside the list still fails, as it adds a name.
    reached.sort();
    names.sort();
    QCOMPARE(reached, names);
}

// The class has Q_OBJECT and is defined in this source file, so the moc output has to be included
// after it for the meta-object code to see the full definition.
MARLOX_TEST_MAIN(TestConnectDialogs)
#include "tst_connect_dialogs.moc"
