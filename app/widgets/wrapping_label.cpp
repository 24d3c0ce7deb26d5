/*
 * Breaks a label's text into lines with a QTextLayout of its own, in place of QLabel's wrapping.
 * heightForWidth(), widestLine() and paintEvent() all go through _layOut(), so the height reported
 * for a width is that of the lines painted at that width. No layout is kept between calls: each
 * one starts from the present text and font.
 */
#include "wrapping_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

WrappingLabel::WrappingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

qreal WrappingLabel::_layOut(QTextLayout &layout, qreal width) const
{
    // Lines start at the left whatever alignment() says; paintEvent() reads only its vertical
    // part.
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // As a painter places word-wrapped lines: each below the one before, a leading apart.
    const qreal leading = fontMetrics().leading();
    // Starts at minus one leading, so that the leading added before the first line cancels out.
    // Three lines of 16 with a leading of 2 end at 52.
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label would make the width negative.
        line.setLineWidth(qMax<qreal>(0, width));
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return qMax<qreal>(0, height);
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    QTextLayout layout(text(), font());
    return qCeil(_layOut(layout, width - m.left() - m.right())) + m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    // The text on one line, or as wide as a word-wrapping label would like to be, whichever is narrower.
    const QSize wrapped = QLabel::sizeHint();
    // Only the width comes from QLabel; the height is measured here, as breaks inside words can
    // add lines.
    return {wrapped.width(), heightForWidth(wrapped.width())};
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // About four average characters. The minimum height belongs to this narrow width, so it can be
    // more than a wider label needs.
    const int narrow = fontMetrics().averageCharWidth() * 4 + m.left() + m.right();
    return {narrow, heightForWidth(narrow)};
}

qreal WrappingLabel::widestLine() const
{
    QTextLayout layout(text(), font());
    _layOut(layout, contentsRect().width());
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = qMax(widest, layout.lineAt(i).naturalTextWidth());
    return widest;
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    QTextLayout layout(text(), font());
    const qreal height = _layOut(layout, area.width());
    qreal top = 0;
    // Text taller than the label gives a negative top: 60 in 40 starts at -10 when centred, losing
    // both ends, and at -20 at the bottom, losing its beginning.
    if (alignment() & Qt::AlignVCenter)
        top = (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top = area.height() - height;
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.x(), area.y() + top));
}
