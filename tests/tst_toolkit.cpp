/*
 * Drives the shared widgets in shown windows with mouse and key events, then checks signals,
 * geometry, grabbed pixels and accessibility data. Qt Test runs init() before and cleanup() after
 * each test function and each data row, so no row sees the window of the one before. A function
 * ending in _data fills the table that the function of the same name reads with QFETCH. Several
 * tests build a ScreenFixture of their own beside that window. Where a control must match Qt, the
 * expected value is measured or drawn by plain Qt classes in the same run, not stored as numbers.
 */
#include "support/screen_fixture.h"
#include "support/test_main.h"
#include "theme/app_theme.h"
#include "widgets/brand_logo.h"
#include "widgets/card.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/icon_button.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"
#include "widgets/qr_view.h"
#include "widgets/scroll_page.h"
#include "widgets/spinner.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"
#include "widgets/toggle_switch.h"

#include <QAccessible>
#include <QLabel>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// The colour of a styled button's top edge, in the middle, where no corner rounding blends it.
QColor topEdge(QWidget *widget)
{
    // grab() renders the widget afresh, so the pixel shows its present style and focus state
    // without waiting for a repaint on screen.
    return widget->grab().toImage().pixelColor(widget->width() / 2, 0);
}

} // namespace

// Notices, modal overlays, the brand mark, the icon font and the shared controls: the pieces every screen builds on.
class TestToolkit : public QObject {
    Q_OBJECT

private:
    // Owns the window and, through Qt's parent links, what the tests put in it. Widgets that a
    // test keeps on its stack with this parent are destroyed when the test returns, before
    // cleanup() deletes the window, so they are not deleted twice.
    std::unique_ptr<QWidget> _window;

    // Builds a 300 by 200 panel whose buttons are the Tab stops the focus tests need. It is
    // returned without a parent; the callers pass it straight to ModalOverlay::open(). Buttons are
    // numbered from 0, so "lower" with 2 gives lower0 and lower1.
    static QWidget *panelWithButtons(const QString &name, int buttons)
    {
        auto *panel = new QWidget;
        panel->setAccessibleName(name);
        panel->setFixedSize(300, 200);
        auto *layout = new QVBoxLayout(panel);
        for (int i = 0; i < buttons; ++i)
            layout->addWidget(new QPushButton(name + QString::number(i), panel));
        return panel;
    }

private slots:
    // The line edit gives the window something to hold the keyboard focus outside an overlay,
    // which the stacking test needs. A failed QVERIFY here makes Qt Test skip the test function
    // itself, so tests may take an exposed window for granted.
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(900, 600);
        auto *layout = new QVBoxLayout(_window.get());
        layout->addWidget(new QLineEdit(_window.get()));
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // Deleting the window also takes down the notices and overlays still open in it, so a test may
    // end while one is showing without affecting the next.
    void cleanup() { _window.reset(); }

    // Shows two notices in a row and checks that the second waits for the first, then gets its
    // full time. The two durations differ, so a notice that ran for the other one's time can be
    // told apart.
    void noticesQueueOneAtATime()
    {
        NoticeHost *host = NoticeHost::forWidget(_window.get());
        QSignalSpy shown(host, &NoticeHost::noticeShown);
        QSignalSpy hidden(host, &NoticeHost::noticeHidden);
        QElapsedTimer clock;
        clock.start();
        // When each notice went, taken as it goes: a wait that notices it later would shorten the next one.
        QList<qint64> goneAt;
        // This runs inside the emission of noticeHidden, as the spy does, so once hidden.size()
        // reaches 1 or 2 below, goneAt already has the entry of the same index.
        connect(host, &NoticeHost::noticeHidden, this, [&] { goneAt << clock.elapsed(); });
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("first"), .durationMs = 400});
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("second"), .durationMs = 300});
        QCOMPARE(host->currentText(), QStringLiteral("first"));
        // The count covers notices still waiting and leaves out the one on show: two were sent,
        // one is displayed, so 1 is left.
        QCOMPARE(host->pendingCount(), 1);
        QVERIFY(host->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(hidden.size(), 1, 2000);
        // The clock started before the first show(), so its reading is never less than the time
        // the notice was up, and the lower bound holds on a slow machine too.
        QVERIFY2(goneAt.at(0) >= 400, qPrintable(QString::number(goneAt.at(0))));
        QCOMPARE(host->currentText(), QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(hidden.size(), 2, 2000);
        // The second notice is timed from the moment the first went: gone at 410 and 720, for
        // example, gives 310, which passes the 300 bound.
        QVERIFY2(goneAt.at(1) - goneAt.at(0) >= 300, qPrintable(QString::number(goneAt.at(1) - goneAt.at(0))));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).at(0).toString(), QStringLiteral("second"));
        QVERIFY(!host->isVisible());
    }

    // Leaves durationMs out so that the default applies. The wait of 5500 ms is longer than the
    // upper bound of 5000, so a notice that goes a little late fails on the bounds with its
    // measured time in the message, not as a bare timeout.
    void defaultNoticeStaysFourSeconds()
    {
        NoticeHost *host = NoticeHost::forWidget(_window.get());
        QSignalSpy hidden(host, &NoticeHost::noticeHidden);
        QElapsedTimer clock;
        clock.start();
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("plain")});
        QTRY_COMPARE_WITH_TIMEOUT(hidden.size(), 1, 5500);
        QVERIFY2(clock.elapsed() >= 4000 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void floatingNoticeIsInsetAtTheBottom()
    {
        NoticeHost *host = NoticeHost::forWidget(_window.get());
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("bar")});
        // QRect::bottom() is top + height - 1, so a 600 pixel high window gives 599. Both sides
        // follow that rule and can be compared directly.
        QCOMPARE(host->geometry().bottom(), _window->rect().bottom());
        QCOMPARE(host->width(), _window->width());
        // A notice sent while the bar is still up would queue behind it and the geometry read next
        // would be the bar's. An empty current text means nothing is showing, so the floating one
        // appears at once.
        QTRY_COMPARE_WITH_TIMEOUT(host->currentText(), QString(), 5500);
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("floating"), .floating = true});
        QVERIFY(host->geometry().bottom() < _window->rect().bottom());
        // The two halves check the left and right insets; with the bottom check above, the notice
        // touches none of those three window edges.
        QVERIFY(host->x() > 0 && host->geometry().right() < _window->rect().right());
    }

    // One row for each setting of dismissOnOutsideClick. The expected result is derived from the
    // flag in the test, so the table has no column for it.
    void clickOutsideClosesOnlyWhereAllowed_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("modal") << false;
    }

    void clickOutsideClosesOnlyWhereAllowed()
    {
        QFETCH(bool, dismissible);
        ModalOverlay::Options options;
        options.dismissOnOutsideClick = dismissible;
        // The spy can only be attached once open() has returned the overlay, which is before any
        // event is sent to it, so no closing by click or key is missed.
        ModalOverlay *overlay = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("p"), 1), options);
        QSignalSpy closed(overlay, &ModalOverlay::closed);
        // The barrier has to cover the whole window, or clicks beside it would reach the widgets
        // below. It also makes overlay coordinates equal to window coordinates: the 300 by 200
        // panel sits in the middle of 900 by 600, so (5, 5) is well out on the barrier.
        QCOMPARE(overlay->geometry(), _window->rect());

        // Inside the panel: never closes.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panel()->geometry().topLeft() + QPoint(5, 5));
        QCOMPARE(closed.size(), 0);
        // On the barrier.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed.size(), dismissible ? 1 : 0);
        // Escape follows the same rule.
        if (!dismissible) {
            // The key goes to whichever widget has the focus, as real typing would, so the overlay
            // must deal with Escape when the focus is on a button in its panel.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCOMPARE(closed.size(), 0);
            // The modal row is still open here, so it is closed by code; the dismissible row was
            // closed by the click, and both then meet the same final check.
            overlay->close();
        }
        QTRY_VERIFY(ModalOverlay::openOverlays(_window.get()).isEmpty());
    }

    // Opens two overlays over a focused field and follows the keyboard focus up and back down:
    // field, lower, upper, lower, field.
    void overlaysStackAndKeepTheKeyboard()
    {
        auto *field = _window->findChild<QLineEdit *>();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        ModalOverlay *lower = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("lower"), 2));
        QTRY_VERIFY(lower->isAncestorOf(QApplication::focusWidget()));
        ModalOverlay *upper = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("upper"), 2));
        // openOverlays() lists from the bottom of the stack to the top, so the order of the two
        // entries matters in this comparison.
        QCOMPARE(ModalOverlay::openOverlays(_window.get()), (QList<ModalOverlay *>{lower, upper}));
        QVERIFY(upper->isTopmost());
        // Both rectangles start from the window's own origin because the overlay fills the window,
        // so their centres can be compared without mapping coordinates.
        QVERIFY(upper->panel()->geometry().center() == _window->rect().center());

        // Tab and Shift+Tab cycle inside the top overlay only.
        for (int i = 0; i < 5; ++i) {
            // The panel has two buttons, so five presses go past the last one more than once and
            // the wrap from last to first is covered. The focus widget is looked up again for each
            // press because the press before moved it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));
        }
        // One step backwards checks that the cycle also holds in the other direction.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));

        // A click on the upper barrier neither closes it nor reaches the lower one.
        QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(ModalOverlay::openOverlays(_window.get()).size(), 2);

        upper->close();
        QCOMPARE(ModalOverlay::openOverlays(_window.get()), QList<ModalOverlay *>{lower});
        // Checked without waiting: the lower overlay must have the focus back by the time close()
        // on the upper one returns.
        QVERIFY(lower->isAncestorOf(QApplication::focusWidget()));
        lower->close();
        // With the last overlay gone the focus returns to the field that had it before the first
        // was opened, so an overlay must remember where the focus came from.
        QTRY_VERIFY(field->hasFocus());
    }

    void overlayFollowsWindowSize()
    {
        ModalOverlay *overlay = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("p"), 1));
        _window->resize(500, 300);
        // The overlay is not in a layout of the test, so it has to follow the resize by itself;
        // the wait leaves time for the window's resize to be delivered.
        QTRY_COMPARE(overlay->geometry(), _window->rect());
        // Bounded by the window less the inset.
        QVERIFY(overlay->panel()->height() <= 300 - 2 * 24);
        QCOMPARE(overlay->panel()->geometry().center(), _window->rect().center());
        overlay->close();
    }

    // Pairs each notice background with the text colour expected on it. The columns hold QRgb, the
    // form the theme constants are streamed in, and the test turns them into QColor where it needs
    // one.
    void noticeTextIsReadableOnItsBackground_data()
    {
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("text");
        QTest::newRow("orange: dark text") << AppTheme::orange << AppTheme::black;
        QTest::newRow("green: dark text") << AppTheme::acceptGreen << AppTheme::black;
        QTest::newRow("blue: white text") << AppTheme::primary << AppTheme::white;
        QTest::newRow("plain: white text") << AppTheme::defaultNotice << AppTheme::white;
        QTest::newRow("dark panel: white text") << AppTheme::dialog << AppTheme::white;
    }

    void noticeTextIsReadableOnItsBackground()
    {
        QFETCH(QRgb, background);
        QFETCH(QRgb, text);
        NoticeHost *host = NoticeHost::forWidget(_window.get());
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("x"),
                                               .background = QColor::fromRgba(background),
                                               .icon = QStringLiteral("info")});
        // The label is found by its object name, so renaming it in the notice host breaks this
        // lookup. The pointer is used again for the second notice below, which relies on the host
        // keeping one label for successive notices.
        const QLabel *label = host->findChild<QLabel *>(QStringLiteral("noticeText"));
        const QColor shown = label->palette().color(QPalette::WindowText);
        QCOMPARE(shown, QColor::fromRgba(text));
        // 4.5 to 1 is the usual minimum contrast for text of normal size. This second check guards
        // the table too: a row whose expected colour is hard to read fails here even if the label
        // uses it.
        QVERIFY2(AppTheme::contrastRatio(shown, QColor::fromRgba(background)) >= 4.5,
                 qPrintable(QString::number(AppTheme::contrastRatio(shown, QColor::fromRgba(background)))));
        // A colour the notice names itself is kept.
        NoticeHost::show(
            _window.get(),
            Notice{.text = QStringLiteral("y"), .textColor = QColor::fromRgba(AppTheme::accent), .durationMs = 1000});
        // The second notice waits until the first has run its default time of about four seconds,
        // which fits inside the five seconds QTRY_COMPARE waits by default.
        QTRY_COMPARE(host->currentText(), QStringLiteral("y"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::accent));
    }

    // Focuses controls by mouse and by Tab and looks for the accent colour. The Tab steps rely on
    // the order of creation, which is Qt's default focus order: first, second, then the toggle.
    void keyboardFocusIsRingedAndAClickIsNot()
    {
        ScreenFixture screen({400, 200});
        auto *layout = new QVBoxLayout(screen.window());
        auto *first = new QPushButton(QStringLiteral("First"), screen.window());
        auto *second = new QPushButton(QStringLiteral("Second"), screen.window());
        auto *toggle = new ToggleSwitch(screen.window());
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(toggle);
        QVERIFY(screen.show());
        const QColor accent = QColor::fromRgba(AppTheme::accent);

        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_VERIFY(first->hasFocus());
        QVERIFY2(topEdge(first) != accent, "a click leaves no ring");

        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(topEdge(second), accent);
        // The ring must also leave the old button once the focus has moved on.
        QVERIFY(topEdge(first) != accent);

        // A painted control draws the same ring, also only for the keyboard.
        const auto ringPixels = [&] {
            // Counts pixels that are exactly the accent colour. Smoothed edge pixels blended with
            // the background do not count, so the number tells whether a ring is there, not how
            // large it is.
            const QImage image = toggle->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixelColor(x, y) == accent;
            return count;
        };
        QTest::keyClick(second, Qt::Key_Tab);
        QTRY_VERIFY(toggle->hasFocus());
        QVERIFY(ringPixels() > 0);
        // The toggle has the focus from the Tab key. Clicking another button first takes it away,
        // so the next click gives the toggle the focus anew, this time by mouse; without this step
        // the keyboard focus would simply stay.
        QTest::mouseClick(first, Qt::LeftButton);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(toggle->hasFocus());
        QCOMPARE(ringPixels(), 0);
    }

    void variantSetAtRunTimeRestyles()
    {
        ScreenFixture screen({300, 120});
        auto *button = new QPushButton(QStringLiteral("End"), screen.window());
        button->resize(120, 40);
        QVERIFY(screen.show());
        // Samples 8 pixels in from the left edge at half height, which is inside the border and to
        // the left of the short centred text, so the pixel is plain background.
        const auto middle = [button] { return button->grab().toImage().pixelColor(8, button->height() / 2); };
        QCOMPARE(middle(), QColor::fromRgba(AppTheme::surface));
        // The button is already shown and styled, and the test does nothing to refresh it, so
        // setVariant() itself must make the new look take effect. The third colour checks that one
        // variant replaces another and not just the default.
        AppTheme::setVariant(button, AppTheme::Variant::danger);
        QCOMPARE(middle(), QColor::fromRgba(AppTheme::danger));
        AppTheme::setVariant(button, AppTheme::Variant::accept);
        QCOMPARE(middle(), QColor::fromRgba(AppTheme::acceptGreen));
    }

    void statusChipShowsItsStateAndCutsLongText()
    {
        ScreenFixture screen({400, 120});
        auto *chip = new StatusChip(StatusChip::Look{}, screen.window());
        chip->setStatus(AppTheme::orange, QStringLiteral("Connecting..."));
        // The chip is in no layout, so it must be given the size for its text by hand.
        chip->adjustSize();
        QVERIFY(screen.show());
        QCOMPARE(chip->text(), QStringLiteral("Connecting..."));
        // The pixel at (4, 4) lies within the dot, clear of its smoothed rim, so it has the exact
        // colour. Without a text colour of its own the label takes the state's colour as well.
        QCOMPARE(chip->dot()->grab().toImage().pixelColor(4, 4), QColor::fromRgba(AppTheme::orange));
        QCOMPARE(chip->label()->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::orange));

        // A text colour of its own; the dot keeps the state's colour.
        chip->setStatus(AppTheme::live, QStringLiteral("Ready to connect"), AppTheme::textSecondary);
        QCOMPARE(chip->dot()->grab().toImage().pixelColor(4, 4), QColor::fromRgba(AppTheme::live));
        QCOMPARE(chip->label()->palette().color(QPalette::WindowText), QColor::fromRgba(AppTheme::textSecondary));

        // Too narrow for its text: cut, never wider than it is given, and still read out whole.
        chip->resize(60, chip->height());
        // The full text needs horizontalAdvance() pixels, so a narrower label cannot be showing
        // all of it.
        QVERIFY(chip->label()->width() < chip->label()->fontMetrics().horizontalAdvance(chip->text()));
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(chip->label());
        // The accessible name must come from the whole text and not from the shortened one on
        // screen.
        QCOMPARE(label->text(QAccessible::Name), QStringLiteral("Ready to connect"));
    }

    void spinnerTurnsOnlyWhileShownOrRunning()
    {
        ScreenFixture screen({200, 200});
        auto *spinner = new Spinner(Spinner::Look{.colour = QColor::fromRgba(AppTheme::accent)}, screen.window());
        QSignalSpy advanced(spinner, &Spinner::advanced);
        QVERIFY(screen.show());
        // wait() returns true as soon as one more step is signalled, so 500 ms is a limit and not
        // a fixed delay.
        QVERIFY(advanced.wait(500));
        spinner->hide();
        // The count is taken directly after hide(), so a step that comes later shows up both in
        // the wait and in the comparison.
        const qsizetype stoppedAt = advanced.size();
        QVERIFY(!advanced.wait(100));
        QCOMPARE(advanced.size(), stoppedAt);
        // Drawn elsewhere as an icon, it turns while told to, hidden or not.
        spinner->setRunning(true);
        // The spinner is still hidden here, so these steps come from setRunning() alone. It has to
        // be switched off again, as hiding no longer stops it while it is told to run.
        QVERIFY(advanced.wait(500));
        QVERIFY(!spinner->icon().isNull());
        spinner->setRunning(false);
        QVERIFY(!spinner->isRunning());
    }

    void sharedControlsSpeakToScreenReaders()
    {
        ScreenFixture screen({400, 300});
        auto *layout = new QVBoxLayout(screen.window());
        auto *copy = new IconButton(QStringLiteral("content_copy"), QStringLiteral("Copy ID"), screen.window());
        auto *card = new Card({.title = QStringLiteral("Preferences")}, screen.window());
        auto *page = new ScrollPage(screen.window());
        layout->addWidget(copy);
        layout->addWidget(card);
        layout->addWidget(page);
        QVERIFY(screen.show());

        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(copy);
        // A screen reader needs a role and a name; the button shows just a glyph, so its name
        // comes from the text passed to the constructor, which also serves as the tool tip.
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Copy ID"));
        QCOMPARE(copy->toolTip(), QStringLiteral("Copy ID"));
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Preferences"));
        // A container is never a Tab stop of its own.
        QCOMPARE(page->focusPolicy(), Qt::NoFocus);
    }

    void brandGlowLiesInsideTheMark()
    {
        ScreenFixture screen({300, 120});
        auto *logo = new BrandLogo(32, screen.window());
        // The logo is placed by hand at (40, 30), so it needs its own size set, and the offset
        // leaves plain window around it for the comparison below.
        logo->adjustSize();
        logo->move(40, 30);
        QVERIFY(screen.show());
        // The tile is recognised by its size among the direct children, 32 by 32 as asked for in
        // the constructor, since the test has no accessor for it.
        QWidget *tile = nullptr;
        for (QWidget *child : logo->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->size() == QSize(32, 32))
                tile = child;
        QVERIFY(tile);
        // The glow's room (its blur to the left, top and bottom, a little more below) is the mark's own.
        const int glow = BrandLogo::glowMargin;
        // A child widget cannot paint outside its parent, so a glow reaching past the logo's
        // rectangle would be cut off. The right side is adjusted by 0 because no room is asked for
        // there.
        QVERIFY(logo->rect().contains(tile->geometry().adjusted(-glow, -glow, 0, glow + BrandLogo::glowOffset)));
        // And it shows: just below the tile the window is tinted towards the cyan accent.
        const QImage window = screen.window()->grab().toImage();
        // The centre of a 32 pixel rectangle is at offset 15, so adding 19 gives 34; the tile's
        // last row is 31, which puts the sample three rows below it, in the glow.
        const QPoint below = logo->mapTo(screen.window(), tile->geometry().center()) + QPoint(0, 16 + 3);
        const QColor tinted = window.pixelColor(below);
        const QColor plain = window.pixelColor(5, 5);
        // Cyan raises green and blue, so both must exceed the plain background. The margin of 8
        // keeps rounding in the blend from passing as a glow.
        QVERIFY2(tinted.green() > plain.green() + 8 && tinted.blue() > plain.blue() + 8,
                 qPrintable(tinted.name() + u" over "_s + plain.name()));
    }

    void brandLogoFallsBackToGradientTile()
    {
        BrandLogo withImage(32, _window.get());
        QVERIFY(withImage.showsImage());
        // The path names an image that does not exist, which forces the fallback that the next
        // checks look at.
        BrandLogo missing(32, _window.get(), QStringLiteral(":/images/no-such-logo.png"));
        QVERIFY(!missing.showsImage());
        // The fallback tile draws the gradient: blue towards the bottom-left, cyan towards the top-right.
        missing.show();
        QWidget *tile = nullptr;
        for (QWidget *child : missing.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->size() == QSize(32, 32))
                tile = child;
        QVERIFY(tile);
        const QImage image = tile->grab().toImage();
        // The two samples mirror each other, each 4 pixels in from the sides of a corner (31 - 4 =
        // 27), so they miss the rounding. Green is what tells cyan from blue, so it must grow from
        // one to the other.
        const QColor bottomLeft = image.pixelColor(4, 27);
        const QColor topRight = image.pixelColor(27, 4);
        QVERIFY2(bottomLeft.blue() > 200 && bottomLeft.green() < topRight.green(),
                 qPrintable(bottomLeft.name() + QLatin1Char(' ') + topRight.name()));
    }

    // The code painted comes from the cache file only when the file holds exactly that text and a whole
    // code; in every other case it is encoded again (the same image as encoding from scratch) and the
    // file is made to hold it for the next run.
    void qrCodeCacheIsUsedOnlyWhenItFits_data()
    {
        QTest::addColumn<QByteArray>("cache"); // the file's content before the view paints ("-" = no file)
        const QString text = u"marlox://desk/connect?id=824631908&device=macOS-Desk"_s;
        const QByteArray utf8 = text.toUtf8();
        // Builds a cache file: text length as four big-endian bytes, the UTF-8 text, the size as
        // four more, then one byte per module. The 52 byte text with size 29 gives 4 + 52 + 4 +
        // 841 = 901 bytes. The module count is passed separately so that a row can make it
        // disagree with the size.
        const auto file = [](const QByteArray &stored, quint32 size, qsizetype modules) {
            QByteArray bytes(8, 0);
            qToBigEndian<quint32>(quint32(stored.size()), bytes.data());
            qToBigEndian<quint32>(size, bytes.data() + 4);
            return bytes.left(4) + stored + bytes.mid(4) + QByteArray(modules, 1);
        };
        QTest::newRow("no file") << QByteArray("-");
        QTest::newRow("empty") << QByteArray();
        // This text is as long as the real one, 52 bytes, and the rest of the file is well formed,
        // so comparing lengths is not enough to reject it.
        QTest::newRow("another text") << file("marlox://desk/connect?id=100200300&device=macOS-Desk", 29, 29 * 29);
        QTest::newRow("too few modules") << file(utf8, 29, 29 * 29 - 1);
        // 25 modules do match a size of 5, so the file is consistent in itself and has to be
        // turned down for the size alone.
        QTest::newRow("size out of range") << file(utf8, 5, 25);
        // The first four bytes read as a text length of 4294967295, far beyond the end of the
        // file, so the length must be checked before anything is read by it.
        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xff not a cache");
    }

    void qrCodeCacheIsUsedOnlyWhenItFits()
    {
        QFETCH(QByteArray, cache);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"cache/qr_code"_s);
        QrView::setCacheFile(path);
        // The cache path is static and outlives this test, so it is put back even when a failed
        // check returns early. The guard is declared after the directory and therefore runs first,
        // before the directory is removed.
        const auto restore = qScopeGuard([] {
            QrView::setCacheFile(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/qr_code"_s);
        });
        // "-" stands for no file, while an empty value does write an empty one. In the "-" row the
        // cache folder is not made either, so the view has to create both.
        if (cache != "-") {
            QVERIFY(QDir().mkpath(dir.filePath(u"cache"_s)));
            // The block ends the life of this QFile, which closes it and writes the bytes out
            // before a view reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(cache);
        }
        const QString text = u"marlox://desk/connect?id=824631908&device=macOS-Desk"_s;
        const QImage expected = QrView::renderImage(text, 58);
        // Makes a new view on each call, so the second painting cannot reuse what the first view
        // held in memory. The conversion gives both images one format, as QImage's comparison
        // takes the format into account.
        const auto painted = [&text, &expected] {
            QrView view(text);
            view.resize(58, 58);
            return view.grab().toImage().convertToFormat(expected.format());
        };
        QCOMPARE(painted(), expected);
        // The file now holds this code, and the next view paints from it without encoding.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray stored = file.readAll();
        file.close();
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(stored.mid(4, utf8.size()), utf8);
        // The size follows the length field and the text: 4 + 52 = 56 is its offset, and the
        // modules start at 60.
        const int size = int(qFromBigEndian<quint32>(stored.constData() + 4 + utf8.size()));
        QCOMPARE(stored.size(), 8 + utf8.size() + size * size);
        // An all-dark square is no code that encoding could give. The text, size and length stay
        // valid, so a view that paints it must have taken the modules from the file.
        stored.replace(8 + utf8.size(), size * size, QByteArray(size * size, 1)); // every module dark
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        const QImage fromCache = painted();
        QCOMPARE(fromCache.pixelColor(29, 29), QColor::fromRgba(AppTheme::dialog));
        QCOMPARE(fromCache.pixelColor(0, 0), QColor::fromRgba(AppTheme::dialog));
    }

    // Icons come from the font built into the program, whatever fonts the machine has: the face Qt uses
    // for the icon font is that copy (same family, same name table), not an installed one.
    void iconFontIsTheBuiltInCopy()
    {
        QFile file(QStringLiteral(":/fonts/MarloxIcons.ttf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Loading the bytes directly goes round the font database, so this face is the built-in
        // one whatever is installed.
        const QRawFont builtIn(file.readAll(), 24);
        QVERIFY(builtIn.isValid());
        const QFont font = AppTheme::iconFont(24);
        QCOMPARE(font.family(), builtIn.familyName());
        // QFont::family() returns what was asked for, while QFontInfo tells which family Qt
        // settled on, so both are checked. The table comparison then tells the copies apart when
        // an installed font has the same family name.
        QCOMPARE(QFontInfo(font).family(), builtIn.familyName());
        QCOMPARE(QRawFont::fromFont(font).fontTable("name"), builtIn.fontTable("name"));
    }

    // A text label measures once, and must come to QLabel's own sizes, or every layout built from it moves.
    void textLabelSizesAreQLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QMargins>("contents");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("minimumWidth");
        QTest::addColumn<bool>("wordWrap");
        const auto left = int(Qt::AlignLeft | Qt::AlignVCenter);
        const QFont ui = AppTheme::uiFont(13);
        QTest::newRow("plain") << u"Saved Devices"_s << AppTheme::uiFont(18, QFont::Bold) << left << QMargins() << 0
                               << 0 << false;
        QTest::newRow("empty") << QString() << ui << left << QMargins() << 0 << 0 << false;
        QTest::newRow("two lines") << u"Desk 824 631 908\nis calling"_s << ui << left << QMargins() << 0 << 0 << false;
        QTest::newRow("tab and markup") << u"<b>a</b>\tb & c"_s << ui << left << QMargins() << 0 << 0 << false;
        QTest::newRow("right to left") << u"\u05e9\u05dc\u05d5\u05dd"_s << ui << left << QMargins() << 0 << 0 << false;
        QTest::newRow("centred") << u"No devices matching search."_s << AppTheme::uiFont(14) << int(Qt::AlignCenter)
                                 << QMargins(0, 28, 0, 28) << 0 << 0 << false;
        // All four sides differ and a label margin is added on top, so a side that is left out or
        // counted twice changes the size.
        QTest::newRow("right, margin") << u"00:12:45"_s << AppTheme::monoFont(14) << int(Qt::AlignRight)
                                       << QMargins(3, 1, 5, 2) << 4 << 0 << false;
        // 120 is more than the short text needs and the 20 of the next row is less, so the minimum
        // width is tried on both sides of the natural width.
        QTest::newRow("minimum width") << u"Fast"_s << AppTheme::uiFont(13, QFont::Bold) << left << QMargins() << 0
                                       << 120 << false;
        QTest::newRow("wider than its minimum")
            << u"End-to-End Encrypted"_s << AppTheme::uiFont(11) << left << QMargins() << 0 << 20 << false;
        QTest::newRow("word wrap (QLabel measures)") << u"Connect to Windows, macOS and Linux. Work Anywhere."_s
                                                     << AppTheme::uiFont(15) << left << QMargins() << 0 << 0 << true;
    }

    void textLabelSizesAreQLabels()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, alignment);
        QFETCH(QMargins, contents);
        QFETCH(int, margin);
        QFETCH(int, minimumWidth);
        QFETCH(bool, wordWrap);
        QLabel reference(_window.get());
        TextLabel label(text, _window.get());
        // TextLabel is compared as plain text, so "<b>" in a row counts as three characters. Left
        // to guess the format, QLabel would read it as markup and measure something else.
        reference.setTextFormat(Qt::PlainText);
        reference.setText(text);
        // The setters are called through QLabel pointers. setText(), setAlignment() and
        // setMargin() are not virtual, so a TextLabel has to notice changes made through its base
        // class and cannot count on versions of its own being called.
        for (QLabel *l : {&reference, static_cast<QLabel *>(&label)}) {
            l->setFont(font);
            l->setAlignment(Qt::Alignment(alignment));
            l->setContentsMargins(contents);
            l->setMargin(margin);
            l->setMinimumWidth(minimumWidth);
            l->setWordWrap(wordWrap);
        }
        QCOMPARE(label.sizeHint(), reference.sizeHint());
        // These calls also make the label measure before the changes below, so a size it kept from
        // here would show up as a mismatch afterwards.
        QCOMPARE(label.minimumSizeHint(), reference.minimumSizeHint());
        // Measured again after each change, as QLabel does.
        for (QLabel *l : {&reference, static_cast<QLabel *>(&label)}) {
            l->setText(text + u" and more"_s);
            l->setFont(AppTheme::uiFont(16, QFont::Bold));
        }
        QCOMPARE(label.sizeHint(), reference.sizeHint());
        QCOMPARE(label.minimumSizeHint(), reference.minimumSizeHint());
        // Here the margins change alone, with text and font untouched, so a label that measures
        // again just for those two would fail. The sides take 7 + 9 = 16 of the width and 0 + 4 =
        // 4 of the height.
        for (QLabel *l : {&reference, static_cast<QLabel *>(&label)})
            l->setContentsMargins(7, 0, 9, 4);
        QCOMPARE(label.sizeHint(), reference.sizeHint());
        QCOMPARE(label.minimumSizeHint(), reference.minimumSizeHint());
    }

    // A label that lays its text out once draws it where QLabel draws it, pixel for pixel: each alignment, a
    // box narrower than the text (clipped as QPainter clips), margins, a tagged label's styled background,
    // and the cases QLabel still draws (disabled, selectable, two lines, a leading space).
    void textLabelPaintsAsQLabel_data()
    {
        // The sizes are explicit because painting depends on the room left over. Odd ones such as
        // 97 by 23 or 251 by 41 can leave half a pixel when text is centred, where the rounding
        // must agree with QLabel's.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("selectable");
        const auto left = int(Qt::AlignLeft | Qt::AlignVCenter);
        const QFont ui = AppTheme::uiFont(13);
        const QFont bold = AppTheme::uiFont(18, QFont::Bold);
        QTest::newRow("left") << u"Saved Devices"_s << bold << left << QSize(200, 30) << 0 << QString() << true
                              << false;
        QTest::newRow("top") << u"Saved Devices"_s << bold << int(Qt::AlignLeft | Qt::AlignTop) << QSize(200, 31) << 0
                             << QString() << true << false;
        QTest::newRow("right") << u"00:12:45"_s << AppTheme::monoFont(14) << int(Qt::AlignRight | Qt::AlignVCenter)
                               << QSize(97, 23) << 0 << QString() << true << false;
        QTest::newRow("centred") << u"No devices matching search."_s << AppTheme::uiFont(14) << int(Qt::AlignCenter)
                                 << QSize(251, 41) << 0 << QString() << true << false;
        QTest::newRow("bottom right") << u"Connect"_s << ui << int(Qt::AlignRight | Qt::AlignBottom) << QSize(99, 40)
                                      << 3 << QString() << true << false;
        QTest::newRow("narrower than its text") << u"Quickly connect to your devices and servers"_s << ui << left
                                                << QSize(90, 20) << 0 << QString() << true << false;
        QTest::newRow("narrower, inside a margin")
            << u"Quickly connect to your devices and servers"_s << ui << int(Qt::AlignRight | Qt::AlignVCenter)
            << QSize(90, 26) << 5 << QString() << true << false;
        QTest::newRow("tagged") << u"Office"_s << AppTheme::uiFont(11) << left << QSize(60, 22) << 0 << u"accent"_s
                                << true << false;
        QTest::newRow("disabled") << u"Saved Devices"_s << bold << left << QSize(200, 30) << 0 << QString() << false
                                  << false;
        QTest::newRow("selectable") << u"824 631 908"_s << AppTheme::monoFont(13, QFont::Bold) << left << QSize(120, 20)
                                    << 0 << QString() << true << true;
        QTest::newRow("two lines") << u"Desk 824 631 908\nis calling"_s << ui << left << QSize(200, 40) << 0
                                   << QString() << true << false;
        QTest::newRow("leading space") << u" Connect"_s << ui << left << QSize(99, 20) << 0 << QString() << true
                                       << false;
    }

    void textLabelPaintsAsQLabel()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(int, alignment);
        QFETCH(QSize, size);
        QFETCH(int, margin);
        QFETCH(QString, tag);
        QFETCH(bool, enabled);
        QFETCH(bool, selectable);
        ScreenFixture screen({400, 200});
        QLabel reference(screen.window());
        reference.setTextFormat(Qt::PlainText);
        reference.setText(text);
        TextLabel label(text, screen.window());
        // Takes part in the comparison only where its text fits on one line: the width of the text
        // plus 1 must be less than the row's width. Rows 90 pixels wide with the long sentence are
        // left out, as an elided label shortens the text there.
        ElidedLabel elided(text, screen.window());
        // What an elided label drew for a text that fits, before it drew from its one layout.
        class ItemTextLabel : public QLabel {
        public:
            using QLabel::QLabel;

        protected:
            // Skips QLabel's own painting and has the style draw the text on a single line, with
            // the label's palette, enabled state and foreground role, so those settings still
            // affect the result.
            void paintEvent(QPaintEvent *) override
            {
                QPainter painter(this);
                style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(),
                                      isEnabled(), text(), foregroundRole());
            }
        } itemText(text, screen.window());
        // All four get the same settings before the screen is shown, so the style sheet sees the
        // tag when it first styles them. They lie on top of each other with no layout, which does
        // no harm because grab() renders one widget at a time.
        for (QLabel *l : {&reference, static_cast<QLabel *>(&label), static_cast<QLabel *>(&elided),
                          static_cast<QLabel *>(&itemText)}) {
            l->setFont(font);
            l->setAlignment(Qt::Alignment(alignment));
            l->setMargin(margin);
            l->setEnabled(enabled);
            if (selectable)
                l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (!tag.isEmpty())
                l->setProperty("tag", tag);
            l->resize(size);
        }
        QVERIFY(screen.show());
        const QImage expected = reference.grab().toImage();
        QCOMPARE(label.grab().toImage(), expected);
        // An elided label that has the room draws its whole text, as it did before.
        if (QFontMetrics(font).horizontalAdvance(text) + 1 < size.width() && !text.contains(u'\n'))
            QCOMPARE(elided.grab().toImage(), itemText.grab().toImage());
    }

    // A glyph icon is drawn when asked for, at the ratio asked for, and must answer as the icon made of its 1x
    // and 2x pixmaps that it replaces: the same pixels, sizes and looks for the disabled and selected modes.
    void glyphIconAnswersAsItsPixmaps_data()
    {
        QTest::addColumn<bool>("leading"); // the glyph with room after it, as a button's leading icon
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("mode");
        QTest::newRow("its size") << false << QSize(18, 18) << 1.0 << int(QIcon::Normal);
        QTest::newRow("larger box") << false << QSize(24, 24) << 1.0 << int(QIcon::Normal);
        QTest::newRow("smaller box") << false << QSize(12, 12) << 1.0 << int(QIcon::Normal);
        QTest::newRow("ratio 2") << false << QSize(18, 18) << 2.0 << int(QIcon::Normal);
        // The reference holds pixmaps for ratios 1 and 2 alone. At 1.25 the box is 22.5 device
        // pixels wide, between their 18 and 36, so QIcon has to answer from one of the two, and
        // the glyph icon must give the same answer.
        QTest::newRow("ratio 1.25") << false << QSize(18, 18) << 1.25 << int(QIcon::Normal);
        QTest::newRow("ratio 1.75") << false << QSize(18, 18) << 1.75 << int(QIcon::Normal);
        QTest::newRow("disabled") << false << QSize(18, 18) << 1.0 << int(QIcon::Disabled);
        QTest::newRow("selected, ratio 2") << false << QSize(18, 18) << 2.0 << int(QIcon::Selected);
        QTest::newRow("leading") << true << QSize(22, 18) << 1.0 << int(QIcon::Normal);
        QTest::newRow("leading, disabled, ratio 2") << true << QSize(22, 18) << 2.0 << int(QIcon::Disabled);
        QTest::newRow("leading, narrower box") << true << QSize(16, 16) << 1.0 << int(QIcon::Normal);
    }

    void glyphIconAnswersAsItsPixmaps()
    {
        QFETCH(bool, leading);
        QFETCH(QSize, requested);
        QFETCH(qreal, ratio);
        QFETCH(int, mode);
        const QString name = QStringLiteral("desktop_windows");
        const QColor colour = QColor::fromRgba(AppTheme::accent);
        QIcon reference;
        // Builds the expected icon from ready-made pixmaps at both ratios, so QIcon's own engine
        // picks, scales and greys them.
        for (const qreal r : {1.0, 2.0}) {
            const QPixmap glyph = Icons::pixmap(name, colour, 18, r);
            if (!leading) {
                reference.addPixmap(glyph);
                continue;
            }
            // The size is in device pixels: at ratio 2 an icon 18 high becomes 36 rows. The ratio
            // is set before the painter starts, so the glyph is drawn in logical units and lands
            // in the left 18, with the gap free after it.
            QPixmap padded(QSize(18 + Icons::leadingIconGap, 18) * r);
            padded.setDevicePixelRatio(r);
            // A new QPixmap has undefined content, so without this the gap would compare at
            // random.
            padded.fill(Qt::transparent);
            QPainter painter(&padded);
            painter.drawPixmap(0, 0, glyph);
            // The painter must let go of the pixmap before the icon takes it.
            painter.end();
            reference.addPixmap(padded);
        }
        QPushButton button(QStringLiteral("Connect"), _window.get());
        Icons::setLeadingIcon(&button, name, colour, 18);
        const QIcon icon = leading ? button.icon() : Icons::icon(name, colour, 18);
        const auto iconMode = QIcon::Mode(mode);
        // Layouts and styles ask for this size before drawing, so an icon that answers differently
        // would shift the text beside it even with the right pixels.
        QCOMPARE(icon.actualSize(requested, iconMode), reference.actualSize(requested, iconMode));
        const QPixmap drawn = icon.pixmap(requested, ratio, iconMode);
        const QPixmap expected = reference.pixmap(requested, ratio, iconMode);
        QCOMPARE(drawn.size(), expected.size());
        QCOMPARE(drawn.devicePixelRatio(), expected.devicePixelRatio());
        // One common format leaves just the pixel values to differ.
        QCOMPARE(drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // A glyph name is drawn as its one icon, never spelt out as a word.
    void iconNameIsOneGlyph_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"desktop_windows", "terminal", "settings", "content_copy", "call_end"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void iconNameIsOneGlyph()
    {
        QFETCH(QString, name);
        // The icon font turns a whole name into one glyph by a ligature, so the name is laid out
        // as ordinary text. The line gets no width, so it is not broken to fit.
        QTextLayout layout(name, AppTheme::iconFont(24));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Without the ligature "terminal" would give eight glyphs, one for each letter; with it
        // there is one run that holds one glyph.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().glyphIndexes().size(), 1);
        QVERIFY(runs.first().glyphIndexes().first() != 0); // not the font's missing-glyph box
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc code is included after it, where
// the full class is known; without it the signals and slots would not link.
MARLOX_TEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
