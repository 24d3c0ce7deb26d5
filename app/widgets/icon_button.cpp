/*
 * Shows a glyph as a tool button's icon, with one text serving as both tooltip and accessible
 * name.
 */
#include "icon_button.h"

#include "icon.h"
#include "theme/app_theme.h"

IconButton::IconButton(const QString &icon, const QString &tooltip, QWidget *parent, int iconSize)
    : QToolButton(parent)
    , _iconSize(iconSize)
{
    setGlyph(icon, QColor::fromRgba(AppTheme::textSecondary));
    setIconSize(QSize(iconSize, iconSize));
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void IconButton::setGlyph(const QString &icon, const QColor &colour)
{
    // Drawn at the size given on construction, which is also the button's icon size.
    setIcon(Icons::icon(icon, colour, _iconSize));
}
