#include "row_button.h"

#include "theme/app_theme.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>

RowButton::RowButton(QWidget *parent)
    : PaintedButton(parent)
{}

void RowButton::childEvent(QChildEvent *event)
{
    // Clicks anywhere on the row belong to the row, not to the labels and icons inside it.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    PaintedButton::childEvent(event);
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (isDown() || isHovered())
        painter.fillPath(shape, AppTheme::withOpacity(AppTheme::white, isDown() ? 0.08 : 0.04));
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);
}
