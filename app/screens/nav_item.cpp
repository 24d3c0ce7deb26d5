#include "nav_item.h"

#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/rounded_panel.h"

#include <QPainter>

NavItem::NavItem(const QString &iconName, const QString &label, QWidget *parent)
    : PaintedButton(parent)
    , _iconName(iconName)
{
    setText(label);
    setCheckable(true);
    setAutoExclusive(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NavItem::sizeHint() const
{
    return {188, 40};
}

void NavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    RoundedPanel::Look look{.radius = AppTheme::Radius::tile};
    if (selected)
        look.fill = QColor::fromRgba(AppTheme::navSelected);
    else if (isHovered() || isDown())
        look.tint =
            AppTheme::withOpacity(AppTheme::white, isDown() ? AppTheme::Tint::railPress : AppTheme::Tint::railHover);
    const QPainterPath shape = RoundedPanel::paint(painter, rect(), look);
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);

    const QColor colour = selected ? QColor::fromRgba(AppTheme::white) : QColor::fromRgba(AppTheme::textSecondary);
    const int iconSize = 18;
    const QRect iconRect(14, (height() - iconSize) / 2, iconSize, iconSize);
    painter.drawPixmap(iconRect, Icons::pixmap(_iconName, colour, iconSize, devicePixelRatioF()));

    QFont font = AppTheme::uiFont(13, selected ? QFont::DemiBold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(colour);
    const QRect textRect(iconRect.right() + 1 + 12, 0, width() - iconRect.right() - 1 - 12 - 10, height());
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}
