/*
 * Exercises DesktopsSection, the page that shows this desk's ID with its QR code and dials other
 * desks. init puts a fresh section with the ID 824 631 908 into a ScreenFixture window, and the
 * tests type, click and resize, then read the result from NoticeHost, from the RemoteSessionDialog
 * in the topmost ModalOverlay, from widget geometry or from grabbed pixels. The section is sized
 * by hand, so a test that resizes the window resizes the section too and lets the layout settle
 * before it measures. The last test leaves the fixture aside and looks at the section inside a
 * real DesktopShell.
 */
#include "models/saved_device.h"
#include "screens/desktop_shell.h"
#include "screens/remote_session_dialog.h"
#include "screens/sections/desktops_section.h"
#include "screens/sections/hero_band.h"
#include "screens/sections/protocol_button.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/screen_fixture.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "theme/app_theme.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"

#include <limits>

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {} // namespace

class TestDesktopsSection : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each data row, not just around each test function, so
    // no typed text, notice or dialog carries over from one row to the next.
    void init();
    void cleanup();

    void blankTargetShowsOrangeNotice_data();
    void blankTargetShowsOrangeNotice();
    void dialsTheTrimmedTarget_data();
    void dialsTheTrimmedTarget();
    void protocolFollowsEveryKindOfPress_data();
    void protocolFollowsEveryKindOfPress();
    void cardsStackBelow750_data();
    void cardsStackBelow750();
    void protocolTitlesShowWholeAtEveryWidth_data();
    void protocolTitlesShowWholeAtEveryWidth();
    void layoutDependsOnTheWidthAlone_data();
    void layoutDependsOnTheWidthAlone();
    void heroPictureStaysBehindEmptySpace_data();
    void heroPictureStaysBehindEmptySpace();
    void copyPutsGroupedIdOnClipboard();
    void qrThumbnailDecodesToDeepLink();
    void deskIdShrinksToFitAndIsNeverCut();
    void everyControlIsNamedAndReachable();
    void shellHandsOwnIdAndKeepsTypedText();

private:
    // Searches the whole window, not just the section, and returns null when nothing has that
    // object name.
    QWidget *_find(const QString &name) const { return _window->findChild<QWidget *>(name); }
    RemoteSessionDialog *_openDialog() const;

    std::unique_ptr<ScreenFixture> _screen;
    // This pointer and _section are borrowed: the section is a child of the window, and cleanup
    // clears both once the fixture is gone.
    QWidget *_window = nullptr;
    DesktopsSection *_section = nullptr;
};

void TestDesktopsSection::init()
{
    // 1060 is what a 1280-pixel window leaves beside the 220-pixel navigation rail. The width
    // tests below subtract the same 220.
    _screen = std::make_unique<ScreenFixture>(QSize(1060, 900));
    _window = _screen->window();
    _section = new DesktopsSection(u"824 631 908"_s, _window);
    _section->resize(_window->size());
    // Shown only after the section has been added, since a child added to a window that is already
    // visible stays hidden until it is shown itself.
    QVERIFY(_screen->show());
}

void TestDesktopsSection::cleanup()
{
    _screen.reset();
    _window = nullptr;
    _section = nullptr;
}

RemoteSessionDialog *TestDesktopsSection::_openDialog() const
{
    // Takes the last overlay in the list. The result is null both when no overlay is open and when
    // its panel is some other kind of widget.
    const auto overlays = ModalOverlay::openOverlays(_window);
    return overlays.isEmpty() ? nullptr : qobject_cast<RemoteSessionDialog *>(overlays.last()->panel());
}

void TestDesktopsSection::blankTargetShowsOrangeNotice_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::newRow("empty, Connect") << QString() << false;
    QTest::newRow("spaces only, Connect") << u"    "_s << false;
    QTest::newRow("spaces only, Enter") << u"  "_s << true;
}

void TestDesktopsSection::blankTargetShowsOrangeNotice()
{
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    auto *input = qobject_cast<QLineEdit *>(_find(u"dialInput"_s));
    QTest::keyClicks(input, typed);
    // Makes sure the spaces really reached the field; otherwise a spaces-only row would silently
    // repeat the empty one.
    QCOMPARE(input->text(), typed);
    if (enter)
        QTest::keyClick(input, Qt::Key_Return);
    else
        QTest::mouseClick(_find(u"connectButton"_s), Qt::LeftButton);

    NoticeHost *notices = NoticeHost::forWidget(_section);
    QVERIFY(notices);
    QTRY_COMPARE(notices->currentText(), u"Please enter a 9-digit Marlox Desk ID to connect"_s);
    QVERIFY(notices->current()->floating);
    QCOMPARE(notices->current()->background, QColor::fromRgba(AppTheme::orange));
    QCOMPARE(notices->current()->durationMs, 4000);
    // The notice takes the place of the dialog, so a blank target must not open a session as well.
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
    QCOMPARE(input->text(), typed);
}

void TestDesktopsSection::dialsTheTrimmedTarget_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("protocolButton");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("targetDeskId");
    QTest::addColumn<QString>("protocol");
    // Only the outer spaces go: the grouping spaces inside 824 631 908 reach the dialog. An empty
    // protocolButton leaves the choice at its default.
    QTest::newRow("grouped ID with outer spaces")
        << u"  824 631 908  "_s << QString() << false << u"824 631 908"_s << u"Remote Desktop"_s;
    QTest::newRow("address, SSH, Enter") << u"10.0.0.15"_s << u"protocol:SSH Terminal"_s << true << u"10.0.0.15"_s
                                         << u"SSH Terminal"_s;
    // The button's short title and the protocol it sends differ: "SFTP Files" on the button
    // becomes "SFTP File Transfer" in the dialog.
    QTest::newRow("SFTP Files sends the full label")
        << u"office-mac "_s << u"protocol:SFTP Files"_s << false << u"office-mac"_s << u"SFTP File Transfer"_s;
    QTest::newRow("back to Remote Desktop")
        << u"123"_s << u"protocol:Remote Desktop"_s << true << u"123"_s << u"Remote Desktop"_s;
}

void TestDesktopsSection::dialsTheTrimmedTarget()
{
    QFETCH(QString, typed);
    QFETCH(QString, protocolButton);
    QFETCH(bool, enter);
    QFETCH(QString, targetDeskId);
    QFETCH(QString, protocol);

    if (!protocolButton.isEmpty()) {
        // Another choice first, so the row checks that the last click wins.
        QTest::mouseClick(_find(u"protocol:SFTP Files"_s), Qt::LeftButton);
        QTest::mouseClick(_find(protocolButton), Qt::LeftButton);
    }
    auto *input = qobject_cast<QLineEdit *>(_find(u"dialInput"_s));
    QTest::keyClicks(input, typed);
    // Uses the keypad's Enter, while the blank-target test presses Return, so the two tests
    // together cover both keys.
    if (enter)
        QTest::keyClick(input, Qt::Key_Enter);
    else
        QTest::mouseClick(_find(u"connectButton"_s), Qt::LeftButton);

    // Read without waiting, so the dialog has to be open by the time the key press or click
    // returns.
    RemoteSessionDialog *dialog = _openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->targetName(), u"Desk "_s + targetDeskId);
    QCOMPARE(dialog->targetDeskId(), targetDeskId);
    QCOMPARE(dialog->protocol(), protocol);
    QVERIFY(!dialog->isHost());
    // The service is not connected here, so the dialog opened on its offline error.
    QVERIFY(!dialog->isConnected());
    // Dialing leaves the section as it was.
    QCOMPARE(input->text(), typed);
}

void TestDesktopsSection::protocolFollowsEveryKindOfPress_data()
{
    QTest::addColumn<TestSupport::Activation>("how");
    for (const auto how :
         {TestSupport::Activation::Click, TestSupport::Activation::Keyboard, TestSupport::Activation::AccessibleAction})
        QTest::newRow(TestSupport::activationName(how)) << how;
}

void TestDesktopsSection::protocolFollowsEveryKindOfPress()
{
    QFETCH(TestSupport::Activation, how);
    FIND_REQUIRED(QAbstractButton, files, _section, u"protocol:SFTP Files"_s);
    FIND_REQUIRED(QAbstractButton, ssh, _section, u"protocol:SSH Terminal"_s);
    // One of three choices to a screen reader.
    QCOMPARE(QAccessible::queryAccessibleInterface(ssh)->role(), QAccessible::RadioButton);
    // SFTP Files is pressed first so that SSH Terminal has to take the choice away from it, not
    // just from the default.
    TestSupport::activate(files, how);
    TestSupport::activate(ssh, how);
    QVERIFY(ssh->isChecked() && !files->isChecked());
    // Pressing the chosen one again keeps it chosen.
    TestSupport::activate(ssh, how);
    QVERIFY(ssh->isChecked());

    FIND_REQUIRED(QLineEdit, input, _section, u"dialInput"_s);
    // Dials as well, because a checked button alone would not show that the press also changed the
    // protocol that is sent.
    QTest::keyClicks(input, u"10.0.0.15"_s);
    QTest::keyClick(input, Qt::Key_Enter);
    RemoteSessionDialog *dialog = _openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->protocol(), u"SSH Terminal"_s);
}

void TestDesktopsSection::cardsStackBelow750_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sideBySide");
    // 749 and 750 sit on either side of the switch, so a comparison that is off by one fails one
    // of the two rows. The widths are those of the cards' area, not of the window.
    QTest::newRow("749 stacks") << 749 << false;
    QTest::newRow("750 side by side") << 750 << true;
    QTest::newRow("1200 side by side") << 1200 << true;
    QTest::newRow("420 stacks") << 420 << false;
}

void TestDesktopsSection::cardsStackBelow750()
{
    QFETCH(int, width);
    QFETCH(bool, sideBySide);
    QWidget *area = _find(u"cardsArea"_s);
    // Tall enough that no scroll bar takes width; then size the section so that the cards get `width`.
    _window->resize(1600, 3000);
    _section->resize(1400, 3000);
    TestSupport::settle();
    // Whatever the page puts around the cards is measured, not assumed. If it came to 48 pixels,
    // for example, the 749 row would size the section to 797.
    const int padding = _section->width() - area->width();
    _section->resize(width + padding, 3000);
    TestSupport::settle();
    // Confirms that the padding did not change with the width; otherwise the row would test
    // another width than the one it names.
    QCOMPARE(area->width(), width);

    const QRect id = _find(u"idCard"_s)->geometry();
    const QRect dial = _find(u"dialPanel"_s)->geometry();
    if (sideBySide) {
        QCOMPARE(id.top(), dial.top());
        // QRect::right() is left + width - 1, hence the extra 1. At a width of 750, two cards of
        // 367 give a right edge of 366 and a dial panel at 383, and 383 - 366 - 1 is 16.
        QCOMPARE(dial.left() - id.right() - 1, 16);
        // When the width less the gap is odd, the two cards cannot be equal, so one pixel of
        // difference is allowed.
        QVERIFY(qAbs(id.width() - dial.width()) <= 1);
    } else {
        QCOMPARE(id.left(), dial.left());
        QCOMPARE(id.width(), width);
        QCOMPARE(dial.width(), width);
        QCOMPARE(dial.top() - id.bottom() - 1, 16);
    }
}

void TestDesktopsSection::protocolTitlesShowWholeAtEveryWidth_data()
{
    // Window widths from the narrowest the window allows; the rail takes 220 of them.
    QTest::addColumn<int>("windowWidth");
    // Steps of 9 run from 720 to 1395, which makes section widths from 500 to 1175.
    for (int width = 720; width <= 1400; width += 9)
        QTest::addRow("%d", width) << width;
    // The steps above pass over these four widths, so they are added by hand.
    for (const int width : {1034, 1040, 1043, 1230})
        QTest::addRow("%d", width) << width;
}

void TestDesktopsSection::protocolTitlesShowWholeAtEveryWidth()
{
    QFETCH(int, windowWidth);
    _window->resize(windowWidth - 220, 800);
    _section->resize(_window->size());
    TestSupport::settle();
    for (const QString &title : {u"Remote Desktop"_s, u"SSH Terminal"_s, u"SFTP Files"_s}) {
        FIND_REQUIRED(ProtocolButton, button, _section, u"protocol:"_s + title);
        QVERIFY2(button->showsWholeTitle(), qPrintable(u"%1 at %2 px"_s.arg(title).arg(button->width())));
    }
    // Choosing changes the title's weight, never whether it fits.
    FIND_REQUIRED(ProtocolButton, ssh, _section, u"protocol:SSH Terminal"_s);
    // The loop above measured the titles as they stand at the start, with SSH Terminal not chosen;
    // clicking it measures the same title in its chosen weight.
    ssh->click();
    QVERIFY(ssh->showsWholeTitle());
    // The choices come straight before Connect, whatever the layout; no hole between them.
    FIND_REQUIRED(QWidget, row, _section, u"protocolRow"_s);
    FIND_REQUIRED(QWidget, connectButton, _section, u"connectButton"_s);
    // bottom() is the row's last pixel, so adding 1 gives the first one below it, and exactly 16
    // pixels remain up to the button.
    QCOMPARE(connectButton->y() - (row->geometry().bottom() + 1), 16);
}

void TestDesktopsSection::layoutDependsOnTheWidthAlone_data()
{
    QTest::addColumn<int>("windowWidth");
    // All of these lie between the starting widths 900 and 1300 used in the test, so each one is
    // reached once by growing and once by shrinking.
    for (const int width : {1030, 1034, 1038, 1040, 1043, 1044, 1050})
        QTest::addRow("%d", width) << width;
}

void TestDesktopsSection::layoutDependsOnTheWidthAlone()
{
    // The same width reached by growing and by shrinking lays the page out the same, scroll bar or not.
    QFETCH(int, windowWidth);
    // Settles at the starting width before it moves on. Without that the two resizes could merge
    // into one layout pass, and the direction would make no difference.
    const auto geometryAfter = [&](int from) {
        _window->resize(from - 220, 800);
        _section->resize(_window->size());
        TestSupport::settle();
        _window->resize(windowWidth - 220, 800);
        _section->resize(_window->size());
        TestSupport::settle();
        return QList<QRect>{_find(u"idCard"_s)->geometry(), _find(u"dialPanel"_s)->geometry(),
                            _find(u"protocolRow"_s)->geometry()};
    };
    const QList<QRect> grown = geometryAfter(900);
    const QList<QRect> shrunk = geometryAfter(1300);
    QCOMPARE(grown, shrunk);
    // Side by side exactly when the width the page gives its content reaches 750.
    const bool sideBySide = _find(u"idCard"_s)->y() == _find(u"dialPanel"_s)->y();
    // Uses the section's own availableWidth(), which ties the switch to the same number the page
    // works with instead of to the window's width.
    QCOMPARE(sideBySide, _section->availableWidth() >= DesktopsSection::sideBySideWidth);
}

void TestDesktopsSection::heroPictureStaysBehindEmptySpace_data()
{
    QTest::addColumn<int>("windowWidth");
    // From 1280 up, the test also expects the picture whole, 380 by 185; below that it may be cut
    // down but still must not touch the text.
    for (const int width : {720, 800, 900, 1034, 1100, 1280, 1600})
        QTest::addRow("%d", width) << width;
}

void TestDesktopsSection::heroPictureStaysBehindEmptySpace()
{
    QFETCH(int, windowWidth);
    _window->resize(windowWidth - 220, 800);
    _section->resize(_window->size());
    TestSupport::settle();
    FIND_REQUIRED(HeroBand, band, _section, u"heroBand"_s);
    const QRect picture = band->pictureArea();
    // Nothing the band says lies under the picture: the title's and tagline's text, the badges.
    FIND_REQUIRED(QLabel, title, band, u"heroTitle"_s);
    // A label can be much wider than its words. Its size hint, capped at its real size, gives the
    // box of the text, so empty label space under the picture does not count as an overlap.
    QList<QRect> shown{QRect(title->pos(), title->sizeHint().boundedTo(title->size()))};
    // mapTo brings each badge into the band's coordinates, the ones pictureArea() is compared in,
    // however deeply the badge is nested.
    for (QWidget *badge : band->findChildren<QWidget *>(u"featureBadge"_s))
        shown << QRect(badge->mapTo(band, QPoint()), badge->size());
    for (const QRect &text : std::as_const(shown))
        QVERIFY2(!picture.intersects(text),
                 qPrintable(u"picture %1,%2 %3 wide"_s.arg(picture.x()).arg(picture.y()).arg(picture.width())));
    // With room to spare the whole picture shows, in its box at the band's right edge.
    if (windowWidth >= 1280)
        QCOMPARE(picture, QRect(band->width() - 16 - 380, 12, 380, 185));
}

void TestDesktopsSection::copyPutsGroupedIdOnClipboard()
{
    // Puts other text on the clipboard first, so that an ID left there earlier cannot make the
    // test pass.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    auto *copy = qobject_cast<QToolButton *>(_find(u"copyIdButton"_s));
    QCOMPARE(copy->toolTip(), u"Copy ID"_s);
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"824 631 908"_s);
    NoticeHost *notices = NoticeHost::forWidget(_section);
    QTRY_COMPARE(notices->currentText(), u"Marlox Desk ID copied!"_s);
    // Unlike the orange notice for a blank target, this one does not float.
    QVERIFY(!notices->current()->floating);
    QCOMPARE(notices->current()->durationMs, 4000);
}

void TestDesktopsSection::qrThumbnailDecodesToDeepLink()
{
    const QString zbar = QStandardPaths::findExecutable(u"zbarimg"_s);
    // A missing reader fails the test instead of skipping it, so the check cannot drop out of a
    // run unnoticed.
    if (zbar.isEmpty())
        QFAIL("zbarimg (Debian zbar-tools) is not installed: scripts/install-deps.sh installs it");

    // A different ID from the one given in init, so the code has to be redrawn after the change to
    // decode correctly.
    _section->setDisplayDeskId(u"507 118 926"_s);
    QWidget *thumbnail = _find(u"qrThumbnail"_s);
    QCOMPARE(thumbnail->size(), QSize(56, 56));
    const QImage tile = thumbnail->grab().toImage();
    // grab() returns device pixels, so this also requires a scale factor of 1. The fixed pixel
    // positions below hold only then.
    QCOMPARE(tile.size(), QSize(56, 56));
    // The tile is white around the code: the four-pixel border is the only quiet zone it has.
    for (int i = 0; i < 56; ++i) {
        // Positions 3 and 52 form the innermost ring of the border: pixels 0 to 3 and 52 to 55 are
        // border, 4 to 51 are code.
        for (const QPoint p : {QPoint(i, 3), QPoint(3, i), QPoint(i, 52), QPoint(52, i)}) {
            // Keeps only points on that ring. Without it, i = 0 would test (0, 3) at the tile's
            // outer edge.
            if (p.x() >= 3 && p.x() <= 52 && p.y() >= 3 && p.y() <= 52)
                QCOMPARE(tile.pixelColor(p), QColor(Qt::white));
        }
    }
    // The code fills its 48-pixel square: dark modules touch all four edges of it, in the code's ink.
    int darkOnEdges = 0;
    for (int i = 4; i < 52; ++i) {
        for (const QPoint p : {QPoint(i, 4), QPoint(4, i), QPoint(i, 51), QPoint(51, i)}) {
            if (tile.pixelColor(p) != QColor(Qt::white)) {
                // An edge pixel is either pure white or exactly the ink colour, so a blurred or
                // smoothed edge fails here.
                QCOMPARE(tile.pixel(p), QColor::fromRgba(0xFF0F172A).rgb());
                ++darkOnEdges;
            }
        }
    }
    // The loop takes 4 × 48 = 192 samples, corners counted twice, and more than 40 of them have to
    // be dark. A code drawn smaller than its square would leave the edges white.
    QVERIFY(darkOnEdges > 40);

    // Scaled up without smoothing and set on a white page, so the reader finds its finder patterns.
    const int scale = 8, margin = 40;
    // Each side is 56 × 8 + 2 × 40 = 528 pixels. The tile's own border grows to 32, so the code
    // ends up with 72 white pixels around it.
    QImage page(56 * scale + 2 * margin, 56 * scale + 2 * margin, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(QPoint(margin, margin),
                      tile.scaled(56 * scale, 56 * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // Ends the painting before the image is saved, while the painter is still in scope.
    painter.end();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"thumbnail.png"_s);
    QVERIFY(page.save(file));

    QProcess reader;
    // --raw leaves out the symbol type that zbarimg otherwise prints before the data, so the
    // output can be compared with the link directly.
    reader.start(zbar, {u"--raw"_s, u"-q"_s, file});
    QVERIFY(reader.waitForFinished(20000));
    QCOMPARE(reader.exitCode(), 0);
    // trimmed() drops the newline after the decoded text. The link carries the ID without its
    // spaces: 507 118 926 becomes 507118926.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(),
             u"marlox://desk/connect?id=507118926&device=macOS-Desk"_s);
}

void TestDesktopsSection::deskIdShrinksToFitAndIsNeverCut()
{
    auto *label = qobject_cast<QLabel *>(_find(u"deskIdLabel"_s));
    QCOMPARE(label->text(), u"824 631 908"_s);
    _window->resize(360, 2000);
    _section->resize(360, 2000);
    // Waits until the label is narrower than its text would like to be, the state in which an
    // unadapted label would cut the ID off.
    QTRY_VERIFY(label->width() < label->sizeHint().width());

    // The whole ID is drawn inside the label: ink well away from the right edge, and not shrunk to a speck.
    const QImage image = label->grab().toImage();
    // Start values that any ink replaces: if nothing is drawn, right stays at -1 and the first
    // check below reports it.
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // The ID is light text, so a pixel brighter than 160 counts as ink and left and right
            // close in on its outermost columns.
            if (qGray(image.pixel(x, y)) > 160) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    QVERIFY2(right >= 0, "no text drawn");
    // Text that is cut off would have ink in the last column, width - 1, so that column has to
    // stay clear.
    QVERIFY2(right < image.width() - 1, "the ID runs into the edge");
    QVERIFY2(right - left > image.width() / 2, "the ID is smaller than it needs to be");
}

void TestDesktopsSection::everyControlIsNamedAndReachable()
{
    QStringList expected = {u"View QR"_s,
                            u"Copy ID"_s,
                            u"Show QR code"_s,
                            u"Download QR"_s,
                            u"Share"_s,
                            u"Unattended Access"_s,
                            u"Import QR"_s,
                            u"Import downloaded QR Code image"_s,
                            u"Save to Favorites"_s,
                            u"Remote Desktop"_s,
                            u"SSH Terminal"_s,
                            u"SFTP Files"_s,
                            u"Connect"_s,
                            u"Sort: Name"_s,
                            u"List view"_s,
                            u"Grid view"_s};
    // Each saved device's card: its "more" button and its three actions, named with the device.
    for (const SavedDevice &device : savedDevices()) {
        // Adds four names per device to the 16 above; three saved devices, for example, would make
        // 28.
        for (const QString &action : {u"More options for"_s, u"Connect"_s, u"SSH"_s, u"Files"_s})
            expected << action + u' ' + device.name;
    }
    QStringList names;
    for (QAbstractButton *button : _section->findChildren<QAbstractButton *>()) {
        const QString name = TestSupport::accessibleName(button);
        QVERIFY2(!name.isEmpty(), qPrintable(button->objectName()));
        // Checks the Tab bit alone, so a button that also takes focus by click or wheel passes
        // too.
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(name));
        names << name;
    }
    for (const QString &name : expected)
        QVERIFY2(names.contains(name), qPrintable(name));
    // The loop above finds missing names, and the count finds extra ones: a new button fails here
    // until its name is added to the list.
    QCOMPARE(names.size(), expected.size());
    QCOMPARE(_find(u"qrThumbnail"_s)->toolTip(), u"Click to expand QR Code / Scan with Marlox Mobile App"_s);

    auto *input = qobject_cast<QLineEdit *>(_find(u"dialInput"_s));
    QCOMPARE(input->placeholderText(), u"Enter Desk ID or IP address"_s);
    QVERIFY(!TestSupport::accessibleName(input).isEmpty());
    // No length limit and no character filter: a long address is dialled as typed.
    QCOMPARE(input->maxLength(), std::numeric_limits<int>::max());
    // Longer than QLineEdit's default limit of 32767, at which setText would cut the text, so the
    // field must have had its limit raised.
    const QString longTarget(40000, u'7');
    input->setText(longTarget);
    QCOMPARE(input->text(), longTarget);
    input->clear();
    QVERIFY(!input->validator());

    // The protocol buttons are one exclusive choice, the first chosen at start, and the keyboard picks.
    auto *remote = qobject_cast<QAbstractButton *>(_find(u"protocol:Remote Desktop"_s));
    auto *ssh = qobject_cast<QAbstractButton *>(_find(u"protocol:SSH Terminal"_s));
    QVERIFY(remote->isCheckable() && remote->isChecked());
    QVERIFY(!ssh->isChecked());
    // Space presses the focused button, and the two checks after it show that choosing SSH also
    // releases Remote Desktop.
    ssh->setFocus();
    QTest::keyClick(ssh, Qt::Key_Space);
    QVERIFY(ssh->isChecked());
    QVERIFY(!remote->isChecked());
    QCOMPARE(QAccessible::queryAccessibleInterface(ssh)->state().checked, 1);
}

void TestDesktopsSection::shellHandsOwnIdAndKeepsTypedText()
{
    DeviceIdentity::instance().resetForTests();
    // Load comes before the server is changed, and both come before the shell is built, because
    // the shell takes the ID and the server address from the identity.
    DeviceIdentity::instance().load();
    // A port nobody listens on: the shell only tries to connect.
    DeviceIdentity::instance().updateSignalServer(u"127.0.0.1"_s, 1);
    DesktopShell shell;
    shell.resize(1280, 800);
    shell.show();
    // The shell makes its own section, so this local one is checked and the fixture's _section
    // plays no part.
    auto *section = qobject_cast<DesktopsSection *>(shell.section(Section::Connect));
    QVERIFY(section);
    QCOMPARE(section->displayDeskId(), DeviceIdentity::instance().formattedDeskId());
    QCOMPARE(section->findChild<QLabel *>(u"deskIdLabel"_s)->text(), DeviceIdentity::instance().formattedDeskId());
    // Nine digits and two grouping spaces make 11 characters, as in 824 631 908.
    QCOMPARE(section->displayDeskId().size(), 11);

    auto *input = section->findChild<QLineEdit *>(u"dialInput"_s);
    // Left unfinished on purpose: a partial ID has to survive the switch to another section and
    // back without being completed or cleared.
    QTest::keyClicks(input, u"824 631"_s);
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Terminal (SSH)"_s), Qt::LeftButton);
    QVERIFY(!section->isVisible());
    QTest::mouseClick(shell.findChild<QWidget *>(u"nav:Connect"_s), Qt::LeftButton);
    QVERIFY(section->isVisible());
    QCOMPARE(input->text(), u"824 631"_s);
}

MARLOX_TEST_MAIN(TestDesktopsSection)
#include "tst_desktops_section.moc"
