#pragma once

#include "app_export.h"
#include "rounded_panel.h"

class IconView;

// A glyph centred on a tinted circle or rounded square: the emblem on top of a dialog's body, the small
// tile before a title. Decorative: screen readers skip it.
class MARLOX_APP_EXPORT IconBadge : public RoundedPanel {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor edge;       // none when invalid
        qreal radius = -1; // -1: a circle
    };

    IconBadge(const QString &glyph, const QColor &glyphColour, int glyphSize, int size, const Look &look,
              QWidget *parent = nullptr);
    // The usual look: the glyph's own colour at 12 % as the fill, no edge, a circle.
    IconBadge(const QString &glyph, QRgb colour, int glyphSize, int size, QWidget *parent = nullptr);

    IconView *glyph() const { return _glyph; }

private:
    IconView *_glyph;
};
