/*
 * Lays a glyph and a wrapped text side by side in a rounded panel whose fill and edge are two
 * opacities of the primary colour.
 */
#include "info_box.h"

#include "icon.h"
#include "text_label.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>

InfoBox::InfoBox(const Glyph &glyph, const QString &text, QWidget *parent)
    : RoundedPanel(AppTheme::withOpacity(AppTheme::primary, AppTheme::Tint::fill),
                   AppTheme::withOpacity(AppTheme::primary, AppTheme::Tint::edge), AppTheme::Radius::tile, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppTheme::Padding::infoBox);
    row->setSpacing(AppTheme::Gap::row);
    row->addWidget(new IconView(glyph.name, QColor::fromRgba(AppTheme::accent), glyph.size, this), 0, glyph.alignment);
    QLabel *label = textLabel(text, AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary, this);
    label->setWordWrap(true);
    // The label alone stretches, so it gets the width the glyph leaves and wraps within it.
    row->addWidget(label, 1);
}
