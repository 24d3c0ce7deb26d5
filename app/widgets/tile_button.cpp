#include "tile_button.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

TileButton::TileButton(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent)
    : RowButton(parent)
    , _fill(fill)
    , _edge(edge)
    , _radius(radius)
{}

void TileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    painter.fillPath(shape, _fill);
    if (isDown() || isHovered())
        painter.fillPath(shape, AppTheme::withOpacity(AppTheme::white, isDown() ? 0.08 : 0.04));
    if (_edge.isValid()) {
        painter.setPen(QPen(_edge, 1));
        painter.drawPath(shape);
    }
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);
}
