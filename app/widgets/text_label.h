#pragma once

#include "app_export.h"

#include <QFont>
#include <QLabel>
#include <QRgb>

// A label in one face and colour that shows its text as plain text, whatever it holds: names and reasons
// from other desks are never read as markup.
MARLOX_APP_EXPORT QLabel *textLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent);
