/*
 * Paints a button as one rounded box, with the fill, edge and radius fixed at construction and a
 * tint asked for at each paint.
 */
#include "tile_button.h"

#include "rounded_panel.h"
#include "theme/app_theme.h"

#include <QPainter>

TileButton::TileButton(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent)
    : RowButton(parent)
    , _fill(fill)
    , _edge(edge)
    , _radius(radius)
{}

void TileButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPainterPath shape =
        RoundedPanel::paint(painter, rect(), {.fill = _fill, .edge = _edge, .radius = _radius, .tint = _tint()});
    // Drawn last, along the path that painting the panel returned.
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);
}
