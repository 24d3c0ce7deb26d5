/*
 * Fills a strip of fixed hairline height, as wide as its layout allows, with the theme's border
 * colour.
 */
#include "divider.h"

#include "theme/app_theme.h"

#include <QPainter>

Divider::Divider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(int(AppTheme::Border::hairline));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(AppTheme::border));
}
