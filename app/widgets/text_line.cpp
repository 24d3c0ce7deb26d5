#include "text_line.h"

#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace TextLine {

std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, const QPaintDevice *device)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.isRightToLeft())
        return nullptr;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Line breaks, tabs and length variants, which QPainter's text layout treats on its own.
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator ||
            u == QChar::ParagraphSeparator)
            return nullptr;
    }
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    layout->setCacheEnabled(true);
    QTextOption option = layout->textOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // 16,777,216 pixels, far wider than ordinary text, so that the whole text stays on this line;
    // no second one is created.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    // A line gap QPainter counts its own way.
    if (line.leading() != 0)
        return nullptr;
    return layout;
}

QSize boundingSize(const QTextLayout &layout)
{
    const QTextLine line = layout.lineAt(0);
    return {qCeil(line.naturalTextWidth()), qCeil(line.ascent() + line.descent())};
}

void draw(QPainter &painter, const QTextLayout &layout, const QRectF &r, int flags)
{
    const QTextLine line = layout.lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    qreal yoff = 0;
    qreal xoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    if (flags & Qt::AlignRight)
        xoff = r.width() - width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const QRectF bounds(r.x() + xoff, r.y() + yoff, width, height);
    // A centred line wider than its box sticks out on both sides: 120 in a box of 100 starts at
    // -10.
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(bounds);
    if (clip) {
        painter.save();
        // Intersecting keeps a clip the caller has already set in force.
        painter.setClipRect(r, Qt::IntersectClip);
    }
    // The line is placed by its advance; the box above, by its width.
    const qreal advance = line.horizontalAdvance();
    xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - advance) / 2;
    line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        painter.restore();
}

} // namespace TextLine
