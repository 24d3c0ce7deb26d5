#include "support/test_main.h"
#include "theme/app_theme.h"
#include "widgets/brand_logo.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QTextLayout>
#include <QVBoxLayout>

// Notices, modal overlays, the brand mark and the icon font: the pieces every screen builds on.
class TestToolkit : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> _window;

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
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(900, 600);
        auto *layout = new QVBoxLayout(_window.get());
        layout->addWidget(new QLineEdit(_window.get()));
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup() { _window.reset(); }

    void noticesQueueOneAtATime()
    {
        NoticeHost *host = NoticeHost::forWidget(_window.get());
        QSignalSpy shown(host, &NoticeHost::noticeShown);
        QSignalSpy hidden(host, &NoticeHost::noticeHidden);
        QElapsedTimer clock;
        clock.start();
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("first"), .durationMs = 400});
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("second"), .durationMs = 300});
        QCOMPARE(host->currentText(), QStringLiteral("first"));
        QCOMPARE(host->pendingCount(), 1);
        QVERIFY(host->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(hidden.size(), 1, 2000);
        const qint64 firstGone = clock.elapsed();
        QVERIFY2(firstGone >= 400, qPrintable(QString::number(firstGone)));
        QCOMPARE(host->currentText(), QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(hidden.size(), 2, 2000);
        QVERIFY(clock.elapsed() - firstGone >= 300);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).at(0).toString(), QStringLiteral("second"));
        QVERIFY(!host->isVisible());
    }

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
        QCOMPARE(host->geometry().bottom(), _window->rect().bottom());
        QCOMPARE(host->width(), _window->width());
        QTRY_COMPARE_WITH_TIMEOUT(host->currentText(), QString(), 5500);
        NoticeHost::show(_window.get(), Notice{.text = QStringLiteral("floating"), .floating = true});
        QVERIFY(host->geometry().bottom() < _window->rect().bottom());
        QVERIFY(host->x() > 0 && host->geometry().right() < _window->rect().right());
    }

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
        ModalOverlay *overlay = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("p"), 1), options);
        QSignalSpy closed(overlay, &ModalOverlay::closed);
        QCOMPARE(overlay->geometry(), _window->rect());

        // Inside the panel: never closes.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->panel()->geometry().topLeft() + QPoint(5, 5));
        QCOMPARE(closed.size(), 0);
        // On the barrier.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(closed.size(), dismissible ? 1 : 0);
        // Escape follows the same rule.
        if (!dismissible) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCOMPARE(closed.size(), 0);
            overlay->close();
        }
        QTRY_VERIFY(ModalOverlay::openOverlays(_window.get()).isEmpty());
    }

    void overlaysStackAndKeepTheKeyboard()
    {
        auto *field = _window->findChild<QLineEdit *>();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        ModalOverlay *lower = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("lower"), 2));
        QTRY_VERIFY(lower->isAncestorOf(QApplication::focusWidget()));
        ModalOverlay *upper = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("upper"), 2));
        QCOMPARE(ModalOverlay::openOverlays(_window.get()), (QList<ModalOverlay *>{lower, upper}));
        QVERIFY(upper->isTopmost());
        QVERIFY(upper->panel()->geometry().center() == _window->rect().center());

        // Tab and Shift+Tab cycle inside the top overlay only.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(upper->isAncestorOf(QApplication::focusWidget()));

        // A click on the upper barrier neither closes it nor reaches the lower one.
        QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(ModalOverlay::openOverlays(_window.get()).size(), 2);

        upper->close();
        QCOMPARE(ModalOverlay::openOverlays(_window.get()), QList<ModalOverlay *>{lower});
        QVERIFY(lower->isAncestorOf(QApplication::focusWidget()));
        lower->close();
        QTRY_VERIFY(field->hasFocus());
    }

    void overlayFollowsWindowSize()
    {
        ModalOverlay *overlay = ModalOverlay::open(_window.get(), panelWithButtons(QStringLiteral("p"), 1));
        _window->resize(500, 300);
        QTRY_COMPARE(overlay->geometry(), _window->rect());
        // Bounded by the window less the inset.
        QVERIFY(overlay->panel()->height() <= 300 - 2 * 24);
        QCOMPARE(overlay->panel()->geometry().center(), _window->rect().center());
        overlay->close();
    }

    void brandLogoFallsBackToGradientTile()
    {
        BrandLogo withImage(32, _window.get());
        QVERIFY(withImage.showsImage());
        BrandLogo missing(32, _window.get(), QStringLiteral(":/images/no-such-logo.png"));
        QVERIFY(!missing.showsImage());
        // The fallback tile draws the gradient: blue towards the bottom-left, cyan towards the top-right.
        missing.show();
        const QImage image = missing.grab().toImage();
        const QColor bottomLeft = image.pixelColor(4, 27 + (image.height() - 32) / 2);
        const QColor topRight = image.pixelColor(27, 4 + (image.height() - 32) / 2);
        QVERIFY2(bottomLeft.blue() > 200 && bottomLeft.green() < topRight.green(),
                 qPrintable(bottomLeft.name() + QLatin1Char(' ') + topRight.name()));
    }

    // Icons come from the font built into the program, whatever fonts the machine has: the face Qt uses
    // for the icon font is that copy (same family, same name table), not an installed one.
    void iconFontIsTheBuiltInCopy()
    {
        QFile file(QStringLiteral(":/fonts/MarloxIcons.ttf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRawFont builtIn(file.readAll(), 24);
        QVERIFY(builtIn.isValid());
        const QFont font = AppTheme::iconFont(24);
        QCOMPARE(font.family(), builtIn.familyName());
        QCOMPARE(QFontInfo(font).family(), builtIn.familyName());
        QCOMPARE(QRawFont::fromFont(font).fontTable("name"), builtIn.fontTable("name"));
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
        QTextLayout layout(name, AppTheme::iconFont(24));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().glyphIndexes().size(), 1);
        QVERIFY(runs.first().glyphIndexes().first() != 0); // not the font's missing-glyph box
    }
};

MARLOX_TEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
