/*
 * Lines up a file's icon, name, size and transfer button in one row, all filled once from the
 * entry; the button gets the kind and the file name, and is kept in _button.
 */
#include "file_row.h"

#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>

FileRow::FileRow(const FileEntry &entry, TransferButton::Kind kind, QWidget *parent)
    : RoundedPanel(QColor::fromRgba(AppTheme::sessionBody), QColor(), AppTheme::Radius::control, parent)
{
    setObjectName(QStringLiteral("file:") + entry.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppTheme::Padding::fileRow);
    // The gaps are added one by one because the one after the icon differs from the others.
    row->setSpacing(0);
    auto *icon = new IconView(entry.icon, QColor::fromRgba(entry.isDir ? AppTheme::amber : AppTheme::textSecondary),
                              AppTheme::IconSize::small, this);
    icon->setObjectName(QStringLiteral("fileIcon"));
    row->addWidget(icon);
    row->addSpacing(AppTheme::Gap::row);
    auto *name = new ElidedLabel(entry.name, AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::white, this);
    name->setObjectName(QStringLiteral("fileName"));
    // Only the name stretches, so a long one is elided while the size and the button keep their
    // full width.
    row->addWidget(name, 1);
    row->addSpacing(AppTheme::Gap::related);
    QLabel *size = textLabel(entry.size, AppTheme::uiFont(AppTheme::FontSize::small), AppTheme::textSecondary, this);
    size->setObjectName(QStringLiteral("fileSize"));
    row->addWidget(size);
    row->addSpacing(AppTheme::Gap::related);
    _button = new TransferButton(kind, entry.name, this);
    row->addWidget(_button);
}
