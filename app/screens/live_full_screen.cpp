/*
 * Moves a content widget into a full-screen window and lays an exit button over it. The
 * constructor takes the content, shows the window and reveals the button; a single-shot timer
 * hides the button again, and an event filter on the whole application brings it back. The window
 * does not close itself: F11 and the button only emit exitRequested. The content has to be fetched
 * with takeContent before the window is destroyed, or it is destroyed along with it as a child.
 */
#include "live_full_screen.h"

#include "theme/app_theme.h"
#include "widgets/icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

LiveFullScreen::LiveFullScreen(QWidget *content, QWidget *owner)
    : QWidget(owner, Qt::Window)
    , _content(content)
    , _exit(new QPushButton(QStringLiteral("Exit full screen"), this))
    , _hide(new QTimer(this))
{
    setObjectName(QStringLiteral("liveFullScreen"));
    setWindowTitle(owner ? owner->window()->windowTitle() : QString());
    setAccessibleName(QStringLiteral("Full screen live view"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(AppTheme::sessionBody));
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    column->addWidget(content);
    // setParent hid the content, so it has to be shown again.
    content->show();

    _exit->setObjectName(QStringLiteral("exitFullScreenButton"));
    _exit->setToolTip(QStringLiteral("Exit full screen (F11)"));
    Icons::setLeadingIcon(_exit, QStringLiteral("fullscreen_exit"), QColor::fromRgba(AppTheme::white), 16);
    AppTheme::setVariant(_exit, AppTheme::Variant::secondary);
    _exit->setCursor(Qt::PointingHandCursor);
    connect(_exit, &QPushButton::clicked, this, &LiveFullScreen::exitRequested);
    _hide->setSingleShot(true);
    _hide->setInterval(revealMs);
    // Out of sight once its time is up, unless the keyboard is on it.
    connect(_hide, &QTimer::timeout, this, [this] {
        if (!_exit->hasFocus())
            _exit->hide();
    });
    // Mouse moves are delivered to the widget under the pointer, often one inside the content, so
    // they are watched at the application.
    qApp->installEventFilter(this);
    // The whole screen the dialog is on; a window manager would size a full-screen window so, and without
    // one the window asks for it itself.
    if (QScreen *screen = owner ? owner->screen() : nullptr)
        setGeometry(screen->geometry());
    showFullScreen();
    _reveal();
    content->setFocus(Qt::OtherFocusReason);
}

LiveFullScreen::~LiveFullScreen()
{
    qApp->removeEventFilter(this);
}

QWidget *LiveFullScreen::takeContent()
{
    // _content is null if the content was destroyed meanwhile or already taken; the caller then
    // gets null.
    QWidget *content = _content;
    if (content) {
        layout()->removeWidget(content);
        content->setParent(nullptr);
    }
    _content = nullptr;
    return content;
}

void LiveFullScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11) {
        emit exitRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LiveFullScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

bool LiveFullScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer at the top edge of this window, wherever it is over the content, shows the button.
    if (event->type() == QEvent::MouseMove && isActiveWindow()) {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (mapFromGlobal(move->globalPosition().toPoint()).y() <= 2)
            _reveal();
    } else if (watched == _exit && event->type() == QEvent::FocusOut) {
        // The timer is single-shot and may have run out while the button had the focus, so it
        // starts over once the focus leaves.
        _hide->start();
    }
    return QWidget::eventFilter(watched, event);
}

void LiveFullScreen::_reveal()
{
    _exit->show();
    _exit->raise();
    _place();
    _hide->start();
}

void LiveFullScreen::_place()
{
    _exit->adjustSize();
    // Centred by hand, since the button is not in the layout: a window 1920 wide and a button 160
    // wide give x = 880.
    _exit->move((width() - _exit->width()) / 2, 12);
}
