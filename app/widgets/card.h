#pragma once

#include "app_export.h"
#include "rounded_panel.h"

class QVBoxLayout;

// A card of the theme: the surface colour with a thin border and rounded corners, optionally opened by a
// heading (a cyan icon and a title). Screen readers hear a group named after the heading (or the name
// given). Content goes into content().
class MARLOX_APP_EXPORT Card : public RoundedPanel {
    Q_OBJECT

public:
    struct Heading {
        QString title;
        QString icon;                                    // Material glyph before the title; none when empty
        int pixelSize = AppTheme::FontSize::cardHeading; // of the title
        int weight = AppTheme::Weight::semiBold;
    };

    explicit Card(QWidget *parent = nullptr, qreal radius = AppTheme::Radius::card);
    Card(const Heading &heading, QWidget *parent = nullptr, qreal radius = AppTheme::Radius::card);

    QVBoxLayout *content() const { return _content; }

private:
    QVBoxLayout *_content;
};
