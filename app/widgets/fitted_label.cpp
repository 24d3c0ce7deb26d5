/*
 * Draws one line of text at the largest size it finds for the present width, starting from a full
 * size. The fit is worked out anew on each paint, while the size hints are measured at full size,
 * so shrinking the type does not change the height asked for.
 */
#include "fitted_label.h"

#include <QPainter>

FittedLabel::FittedLabel(const QFont &face, int fullPixelSize, qreal spacing, QWidget *parent)
    : QLabel(parent)
    , _face(face)
    , _fullPixelSize(fullPixelSize)
    , _spacing(spacing)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont FittedLabel::_font(int pixelSize) const
{
    QFont font = _face;
    font.setPixelSize(pixelSize);
    // Spacing is absolute pixels, so it is multiplied anew for each size: 0.05 at 40 px gives 2
    // px.
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize * _spacing);
    return font;
}

QFont FittedLabel::fittedFont() const
{
    constexpr int smallest = 6;
    QFont font = _font(_fullPixelSize);
    const int natural = QFontMetrics(font).horizontalAdvance(text());
    const int room = contentsRect().width();
    if (natural > room && natural > 0) {
        // First guess by proportion: 40 px type 400 wide in a room of 300 gives 30 px.
        const int px = qMax(smallest, int(_fullPixelSize * double(room) / natural));
        font = _font(px);
        // Letter spacing and hinting do not scale exactly: step down until it fits.
        for (int p = px; p > smallest && QFontMetrics(font).horizontalAdvance(text()) > room; --p)
            font = _font(p - 1);
    }
    return font;
}

QSize FittedLabel::sizeHint() const
{
    const QFontMetrics metrics(_font(_fullPixelSize));
    return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

QSize FittedLabel::minimumSizeHint() const
{
    return {24, QFontMetrics(_font(_fullPixelSize)).height()};
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}
