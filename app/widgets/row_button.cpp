/*
 * Paints a row as a tint that follows the button's state, with a focus ring on the same outline,
 * and lets mouse events pass through the row's children.
 */
#include "row_button.h"

#include "rounded_panel.h"
#include "theme/app_theme.h"

#include <QChildEvent>
#include <QPainter>

RowButton::RowButton(QWidget *parent)
    : PaintedButton(parent)
{}

// Flagging the direct children is enough, since the attribute covers their descendants too.
void RowButton::childEvent(QChildEvent *event)
{
    // Clicks anywhere on the row belong to the row, not to the labels and icons inside it.
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    PaintedButton::childEvent(event);
}

QColor RowButton::_tint() const
{
    // The invalid colour makes RoundedPanel::paint() skip the tint, so an idle row shows what lies
    // behind it.
    if (!isDown() && !isHovered())
        return {};
    return AppTheme::withOpacity(AppTheme::white, isDown() ? AppTheme::Tint::press : AppTheme::Tint::hover);
}

void RowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPainterPath shape =
        RoundedPanel::paint(painter, rect(), {.radius = AppTheme::Radius::tile, .tint = _tint()});
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);
}
