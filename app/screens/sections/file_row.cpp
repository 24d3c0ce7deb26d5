#include "file_row.h"

#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>

FileRow::FileRow(const FileEntry &entry, TransferButton::Kind kind, QWidget *parent)
    : RoundedPanel(QColor::fromRgba(AppTheme::sessionBody), QColor(), 6, parent)
{
    setObjectName(QStringLiteral("file:") + entry.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    auto *icon =
        new IconView(entry.icon, QColor::fromRgba(entry.isDir ? AppTheme::amber : AppTheme::textSecondary), 16, this);
    icon->setObjectName(QStringLiteral("fileIcon"));
    row->addWidget(icon);
    row->addSpacing(10);
    auto *name = new ElidedLabel(entry.name, AppTheme::uiFont(12), AppTheme::white, this);
    name->setObjectName(QStringLiteral("fileName"));
    row->addWidget(name, 1);
    row->addSpacing(8);
    QLabel *size = textLabel(entry.size, AppTheme::uiFont(11), AppTheme::textSecondary, this);
    size->setObjectName(QStringLiteral("fileSize"));
    row->addWidget(size);
    row->addSpacing(8);
    _button = new TransferButton(kind, entry.name, this);
    row->addWidget(_button);
}
