/*
 * Puts a glyph in the middle of a rounded panel of fixed size; the shorter constructor only works
 * out a look from the glyph's colour and passes it on.
 */
#include "icon_badge.h"

#include "icon.h"
#include "theme/app_theme.h"

#include <QVBoxLayout>

IconBadge::IconBadge(const QString &glyph, const QColor &glyphColour, int glyphSize, int size, const Look &look,
                     QWidget *parent)
    : RoundedPanel(look.fill, look.edge, look.radius < 0 ? size / 2.0 : look.radius, parent)
    , _glyph(new IconView(glyph, glyphColour, glyphSize, this))
{
    setFixedSize(size, size);
    // Clicks pass through to the widget the badge sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_glyph, 0, Qt::AlignCenter);
}

// The radius of -1 becomes half the size: 20 for a badge of 40.
IconBadge::IconBadge(const QString &glyph, QRgb colour, int glyphSize, int size, QWidget *parent)
    : IconBadge(glyph, QColor::fromRgba(colour), glyphSize, size,
                Look{AppTheme::withOpacity(colour, AppTheme::Tint::badge), {}, -1}, parent)
{}
