/*
 * Dresses a plain push button as a chip through its icon, variant, cursor and font; its behaviour
 * stays that of QPushButton.
 */
#include "chip_button.h"

#include "icon.h"
#include "theme/app_theme.h"

ChipButton::ChipButton(const QString &icon, const QString &text, QWidget *parent)
    : QPushButton(Icons::icon(icon, QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::small), text, parent)
{
    AppTheme::setVariant(this, AppTheme::Variant::chip);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::medium));
}
