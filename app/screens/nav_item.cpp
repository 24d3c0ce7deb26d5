/*
 * Paints a checkable row by hand: background first, then the focus ring, the icon and the label,
 * with colours and font weight chosen from the checked, pressed and hovered state at each paint.
 */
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
    // Checking one item unchecks the others under the same parent, and a click on the checked one
    // leaves it checked.
    setAutoExclusive(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NavItem::sizeHint() const
{
    return {AppTheme::Rail::itemWidth, AppTheme::Rail::itemHeight};
}

void NavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    RoundedPanel::Look look{.radius = AppTheme::Radius::tile};
    // A selected row keeps its fill and shows no hover or press tint; on the others, pressed wins
    // over hovered.
    if (selected)
        look.fill = QColor::fromRgba(AppTheme::navSelected);
    else if (isHovered() || isDown())
        look.tint =
            AppTheme::withOpacity(AppTheme::white, isDown() ? AppTheme::Tint::railPress : AppTheme::Tint::railHover);
    const QPainterPath shape = RoundedPanel::paint(painter, rect(), look);
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);

    const QColor colour = selected ? QColor::fromRgba(AppTheme::white) : QColor::fromRgba(AppTheme::textSecondary);
    const int iconSize = AppTheme::IconSize::row;
    const QRect iconRect(AppTheme::Rail::itemIconLeft, (height() - iconSize) / 2, iconSize, iconSize);
    painter.drawPixmap(iconRect, Icons::pixmap(_iconName, colour, iconSize, devicePixelRatioF()));

    QFont font =
        AppTheme::uiFont(AppTheme::FontSize::body, selected ? AppTheme::Weight::semiBold : AppTheme::Weight::medium);
    painter.setFont(font);
    painter.setPen(colour);
    // QRect::right() is the last column inside the rectangle, hence the 1: an icon at 12, 20 wide,
    // ends at 31, and the gap starts at 32.
    const int textLeft = iconRect.right() + 1 + AppTheme::Gap::group;
    const QRect textRect(textLeft, 0, width() - textLeft - AppTheme::Rail::itemTextRight, height());
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}
