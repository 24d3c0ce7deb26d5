#include "rounded_panel.h"

#include <QPainter>

RoundedPanel::RoundedPanel(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent)
    : QWidget(parent)
    , _fill(fill)
    , _edge(edge)
    , _radius(radius)
{}

void RoundedPanel::setColors(const QColor &fill, const QColor &edge)
{
    if (fill == _fill && edge == _edge)
        return;
    _fill = fill;
    _edge = edge;
    update();
}

void RoundedPanel::setEdgeWidth(qreal width)
{
    _edgeWidth = width;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = _edge.isValid() ? _edgeWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = qMin(_radius, box.height() / 2);
    painter.setPen(_edge.isValid() ? QPen(_edge, _edgeWidth) : QPen(Qt::NoPen));
    painter.setBrush(_fill);
    painter.drawRoundedRect(box, radius, radius);
}
