/*
 * Builds one rounded outline and uses it for the fill, the tint and the edge, so the three layers
 * share their shape.
 */
#include "rounded_panel.h"

#include <QPainter>

RoundedPanel::RoundedPanel(const Look &look, QWidget *parent)
    : QWidget(parent)
    , _look(look)
{}

RoundedPanel::RoundedPanel(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent)
    : RoundedPanel(Look{.fill = fill, .edge = edge, .radius = radius, .edgeWidth = edge.isValid() ? 1.0 : 0.0}, parent)
{}

QPainterPath RoundedPanel::outline(const QRectF &rect, qreal radius, qreal edgeWidth)
{
    // A pen is centred on its path, so half its width is kept free. A 100 by 20 box with an edge
    // of 2 becomes 98 by 18, with corners of at most 9.
    const qreal inset = edgeWidth / 2;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    const qreal corner = qMin(radius, box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, corner, corner);
    return path;
}

QPainterPath RoundedPanel::paint(QPainter &painter, const QRectF &rect, const Look &look)
{
    // The inset follows edgeWidth alone: an invalid edge colour with a width above 0 still shrinks
    // the shape.
    const QPainterPath shape = outline(rect, look.radius, look.edgeWidth);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.fill.isValid())
        painter.fillPath(shape, look.fill);
    if (look.tint.isValid())
        painter.fillPath(shape, look.tint);
    if (look.edge.isValid() && look.edgeWidth > 0) {
        painter.setPen(QPen(look.edge, look.edgeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
    return shape;
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), _look);
}
