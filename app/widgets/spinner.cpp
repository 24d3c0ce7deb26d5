/*
 * Turns an arc by a fixed step on each timer tick, repaints and emits advanced(). The timer runs
 * while the widget is shown or setRunning(true) holds it on, so a hidden spinner can still supply
 * frames through icon().
 */
#include "spinner.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(const Look &look, QWidget *parent)
    : QWidget(parent)
    , _look(look)
    , _timer(new QTimer(this))
{
    setFixedSize(look.diameter, look.diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _timer->setInterval(look.stepMs);
    connect(_timer, &QTimer::timeout, this, [this] {
        // Wraps at a full turn: from 350 a step of 30 gives 20.
        _angle = (_angle + _look.stepDegrees) % 360;
        update();
        emit advanced();
    });
}

void Spinner::setRunning(bool running)
{
    _forced = running;
    if (running) {
        _angle = 0;
        _timer->start();
    } else if (!isVisible()) {
        // A visible spinner keeps turning here; with _forced cleared, hideEvent() stops it later.
        _timer->stop();
    }
}

bool Spinner::isRunning() const
{
    return _timer->isActive();
}

void Spinner::showEvent(QShowEvent *)
{
    _timer->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    if (!_forced)
        _timer->stop();
}

QIcon Spinner::icon() const
{
    QIcon icon;
    // A diameter of 24 gives pixmaps of 24 and 48 pixels, both painted in the same 24-unit
    // coordinates.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pm(QSize(_look.diameter, _look.diameter) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        _paint(painter, QRectF(0, 0, _look.diameter, _look.diameter));
        painter.end();
        // Shown on a disabled (busy) button too: keep the arc's own colour rather than greyed.
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
    }
    return icon;
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _paint(painter, QRectF(rect()));
}

void Spinner::_paint(QPainter &painter, const QRectF &square) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen lies outside the ring's path, and one more unit leaves room for smoothed edges.
    const qreal inset = _look.penWidth / 2 + 1;
    const QRectF ring = square.adjusted(inset, inset, -inset, -inset);
    if (_look.track) {
        painter.setPen(QPen(AppTheme::withOpacity(_look.colour.rgba(), 0.15), _look.penWidth));
        painter.drawEllipse(ring);
    }
    painter.setPen(QPen(_look.colour, _look.penWidth, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts sixteenths of a degree anticlockwise from three o'clock, so the minus turns
    // the arc clockwise: 90 becomes -1440, six o'clock.
    painter.drawArc(ring, -_angle * 16, _look.arcDegrees * 16);
}
