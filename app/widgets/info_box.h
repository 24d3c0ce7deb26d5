#pragma once

#include "app_export.h"
#include "rounded_panel.h"

// A line of help in a box tinted with the primary blue: a cyan glyph, then the wrapped text.
class MARLOX_APP_EXPORT InfoBox : public RoundedPanel {
    Q_OBJECT

public:
    struct Glyph {
        QString name;
        int size;
        Qt::Alignment alignment = Qt::AlignVCenter; // beside the text: centred, or at its first line's top
    };

    InfoBox(const Glyph &glyph, const QString &text, QWidget *parent = nullptr);
};
