/*
 * Draws one line of text, either from the layout the base label already holds or, when that does
 * not fit, from a copy cut at the right.
 */
#include "elided_label.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : TextLabel(text, parent)
{
    // The layout ignores the text's own width, so a long text cannot widen the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

ElidedLabel::ElidedLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent)
    : ElidedLabel(text, parent)
{
    setFont(font);
    AppTheme::setTextColor(this, colour);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, TextLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // A text that fits (with room to spare against rounding) is drawn from the label's one layout.
    const qreal width = laidOutWidth();
    const int flags = int(alignment()) | Qt::TextSingleLine;
    // A negative width rules the quick path out. A text 99.6 wide in a box of 100 makes 100.1 and
    // is elided instead.
    if (width >= 0 && width + 0.5 <= area.width() && drawLaidOutText(painter, area, flags))
        return;
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), shown, foregroundRole());
}
