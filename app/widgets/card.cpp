/*
 * Builds a panel with a vertical layout for the caller's content. The heading constructor runs the
 * plain one first and then adds its row, so whatever the caller adds later lies below the heading.
 */
#include "card.h"

#include "accessible_role.h"
#include "icon.h"
#include "text_label.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

Card::Card(QWidget *parent, qreal radius)
    : RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border), radius, parent)
    , _content(new QVBoxLayout(this))
{
    // The string has to match the class name, so renaming the class means changing it here too.
    AccessibleRole::assign("Card", QAccessible::Grouping);
    _content->setContentsMargins(AppTheme::Padding::card);
    _content->setSpacing(0);
}

Card::Card(const Heading &heading, QWidget *parent, qreal radius)
    : Card(parent, radius)
{
    setAccessibleName(heading.title);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::Gap::row);
    if (!heading.icon.isEmpty())
        row->addWidget(new IconView(heading.icon, QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::tile, this));
    row->addWidget(textLabel(heading.title, AppTheme::uiFont(heading.pixelSize, heading.weight), AppTheme::white, this),
                   1);
    _content->addLayout(row);
}
