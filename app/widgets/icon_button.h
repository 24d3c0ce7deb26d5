#pragma once

#include "app_export.h"
#include "theme/design.h"

#include <QToolButton>

// A button that shows only an icon. Its tooltip says what it does and is also its accessible name, so a
// screen reader never hears the glyph's name.
class MARLOX_APP_EXPORT IconButton : public QToolButton {
    Q_OBJECT

public:
    IconButton(const QString &icon, const QString &tooltip, QWidget *parent = nullptr,
               int iconSize = AppTheme::IconSize::medium);

    // A new glyph in the same size (a star that fills in, for example).
    void setGlyph(const QString &icon, const QColor &colour);

private:
    int _iconSize;
};
