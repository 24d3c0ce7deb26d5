#include "remote_screen_view.h"

#include "live/input_wire.h"
#include "screens/remote_desktop/key_symbols.h"
#include "theme/app_theme.h"
#include "widgets/accessible_role.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

int xButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    case Qt::BackButton:
        return 8;
    case Qt::ForwardButton:
        return 9;
    default:
        return 0;
    }
}

bool isChordKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Alt;
}

} // namespace

RemoteScreenView::RemoteScreenView(const QString &targetName, Send send, QWidget *parent)
    : QWidget(parent)
    , _targetName(targetName)
    , _send(std::move(send))
    , _hintTimer(new QTimer(this))
{
    _hintTimer->setSingleShot(true);
    _hintTimer->setInterval(hintMs);
    connect(_hintTimer, &QTimer::timeout, this, [this] {
        _hintShown = false;
        update();
    });
    AccessibleRole::assign("RemoteScreenView", QAccessible::Graphic);
    setObjectName(QStringLiteral("remoteScreen"));
    setAccessibleName(QStringLiteral("Screen of ") + targetName);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 100);
    _describe();
}

QString RemoteScreenView::releaseHint()
{
    return QStringLiteral("Your keys go to the other desk. Press Ctrl+Alt to take them back.");
}

void RemoteScreenView::setFrame(const ScreenFrame &frame)
{
    if (frame.isNull())
        return;
    const QSize before = _picture.size();
    _frame = frame;
    // The decoded pixels, read in place: the frame keeps them alive.
    _picture = QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB32);
    if (_picture.size() != before || frame.changed.isEmpty()) {
        update();
        return;
    }
    // Only what changed is painted again, scaled to where it shows (a pixel more around it for the
    // smoothing).
    const QRect picture = pictureRect();
    const qreal scaleX = qreal(picture.width()) / _picture.width();
    const qreal scaleY = qreal(picture.height()) / _picture.height();
    for (const QRect &changed : frame.changed) {
        const QRectF shown(picture.x() + changed.x() * scaleX, picture.y() + changed.y() * scaleY,
                           changed.width() * scaleX, changed.height() * scaleY);
        update(shown.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

QRect RemoteScreenView::pictureRect() const
{
    if (_picture.isNull())
        return {};
    const QSize fitted = _picture.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void RemoteScreenView::setControlAllowed(bool allowed)
{
    if (_controlAllowed == allowed)
        return;
    _controlAllowed = allowed;
    _describe();
    update();
}

void RemoteScreenView::_describe()
{
    QString description = _controlAllowed ? QStringLiteral("Click to use the other desk's mouse and keyboard.")
                                          : QStringLiteral("The other desk does not allow control.");
    if (_grabbing)
        description = releaseHint();
    setAccessibleDescription(description);
}

void RemoteScreenView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect picture = pictureRect();
    // The bars beside the picture take the live view box's own colour.
    const QColor background = QColor::fromRgba(AppTheme::dialog);
    if (picture.isNull()) {
        painter.fillRect(event->rect(), background);
        return;
    }
    // The bars, then the picture: pixel for pixel when it fits, smoothly scaled when not.
    const QRegion bars = QRegion(rect()) - picture;
    for (const QRect &bar : bars)
        painter.fillRect(bar, background);
    if (picture.size() == _picture.size()) {
        painter.drawImage(picture.topLeft(), _picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture, _picture);
    }
    if (showsHint()) {
        // How to leave, on a dark pill at the foot of the picture.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(AppTheme::uiFont(12, QFont::Medium));
        const QString text = releaseHint();
        const int textWidth = painter.fontMetrics().horizontalAdvance(text);
        const QRect pill(picture.center().x() - textWidth / 2 - 12, picture.bottom() - 40, textWidth + 24, 28);
        QPainterPath shape;
        shape.addRoundedRect(pill, 14, 14);
        painter.fillPath(shape, AppTheme::withOpacity(AppTheme::black, 0.72));
        painter.setPen(QColor::fromRgba(AppTheme::white));
        painter.drawText(pill, Qt::AlignCenter, text);
    }
}

QPoint RemoteScreenView::_toPicture(const QPointF &position) const
{
    const QRect picture = pictureRect();
    if (picture.isEmpty())
        return {};
    const qreal x = (position.x() - picture.x()) * _picture.width() / picture.width();
    const qreal y = (position.y() - picture.y()) * _picture.height() / picture.height();
    return QPoint(qBound(0, int(x), _picture.width() - 1), qBound(0, int(y), _picture.height() - 1));
}

bool RemoteScreenView::_sending() const
{
    // The view is its window's focus: a click that gave it the focus counts at once, before the window
    // manager has made the window active.
    return _controlAllowed && !_picture.isNull() && (hasFocus() || window()->focusWidget() == this);
}

void RemoteScreenView::mouseMoveEvent(QMouseEvent *event)
{
    if (!_sending())
        return;
    const QPoint at = _toPicture(event->position());
    _send(InputWire::pointer(at.x(), at.y(), _picture.width(), _picture.height()));
}

void RemoteScreenView::_button(QMouseEvent *event, bool down)
{
    const int button = xButton(event->button());
    if (!_sending() || !button)
        return;
    const QPoint at = _toPicture(event->position());
    _send(InputWire::button(button, down, at.x(), at.y(), _picture.width(), _picture.height()));
}

void RemoteScreenView::mousePressEvent(QMouseEvent *event)
{
    // The first click gives the view the focus and is the other desk's click too.
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        activateWindow();
    }
    _button(event, true);
}

void RemoteScreenView::mouseReleaseEvent(QMouseEvent *event)
{
    _button(event, false);
}

void RemoteScreenView::wheelEvent(QWheelEvent *event)
{
    if (!_sending())
        return;
    const QPoint at = _toPicture(event->position());
    _send(InputWire::pointer(at.x(), at.y(), _picture.width(), _picture.height()));
    const QPoint turn = event->angleDelta();
    _send(InputWire::wheel(qBound(-InputWire::maxWheel, turn.x(), InputWire::maxWheel),
                           qBound(-InputWire::maxWheel, turn.y(), InputWire::maxWheel)));
}

void RemoteScreenView::keyPressEvent(QKeyEvent *event)
{
    // F11 is the full-screen toggle of the live view, not a key of the other desk.
    if (event->key() == Qt::Key_F11) {
        event->ignore();
        return;
    }
    if (isChordKey(event->key())) {
        if (!event->isAutoRepeat() && !_chordHeld.contains(event->key()))
            _chordHeld << event->key();
        _chordArmed = _chordHeld.size() == 2;
    } else {
        _chordArmed = false;
        _chordHeld.clear();
    }
    if (_controlAllowed) {
        const KeySymbols::Key key = KeySymbols::of(event);
        if (key.keysym)
            _send(InputWire::key(key.keysym, key.code, true));
    }
    event->accept();
}

void RemoteScreenView::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11) {
        event->ignore();
        return;
    }
    // A held key repeats as presses alone.
    if (event->isAutoRepeat())
        return;
    if (_controlAllowed) {
        const KeySymbols::Key key = KeySymbols::of(event);
        if (key.keysym)
            _send(InputWire::key(key.keysym, key.code, false));
    }
    _chordHeld.removeAll(event->key());
    if (_chordArmed && _chordHeld.isEmpty()) {
        // Ctrl+Alt, pressed together and let go: the keyboard comes back, and Tab moves on from here.
        _chordArmed = false;
        _grab(false);
        focusNextChild();
    }
    event->accept();
}

void RemoteScreenView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    _grab(true);
}

void RemoteScreenView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _grab(false);
}

bool RemoteScreenView::focusNextPrevChild(bool next)
{
    // While the keyboard is grabbed, Tab is the other desk's.
    if (_grabbing)
        return false;
    return QWidget::focusNextPrevChild(next);
}

void RemoteScreenView::_grab(bool on)
{
    if (_grabbing == on)
        return;
    _grabbing = on;
    _hintShown = on;
    if (on) {
        grabKeyboard();
        _hintTimer->start();
    } else {
        releaseKeyboard();
        // Nothing the viewer held down stays down over there.
        _chordHeld.clear();
        _chordArmed = false;
        _send(InputWire::release());
    }
    _describe();
    update();
    emit grabChanged(on);
}
