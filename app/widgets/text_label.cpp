#include "text_label.h"

#include "theme/app_theme.h"

#include <QtMath>

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// Characters QPainter's text layout treats on its own (line breaks, tabs, length variants): a text with any
// of them is laid out by QLabel.
bool plainLine(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.isRightToLeft())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator ||
            u == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

TextLabel::TextLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

TextLabel::~TextLabel() = default;

bool TextLabel::_laysOutOnce() const
{
    // Selectable text is drawn by QLabel's text document.
    constexpr Qt::TextInteractionFlags document =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return _measuresOnce() && !(textInteractionFlags() & document) && plainLine(text());
}

bool TextLabel::_measuresOnce() const
{
    return !text().isEmpty() && textFormat() == Qt::PlainText && !wordWrap() && indent() < 0 && frameWidth() == 0 &&
           !buddy() && pixmap().isNull();
}

QSize TextLabel::_measured() const
{
    // QLabel's measure of a text that does not wrap: the box of its lines, whatever the width offered, so
    // its preferred and its smallest size are one and the same.
    const Inputs inputs{.text = text(),
                        .font = font(),
                        .contents = contentsMargins(),
                        .minimum = minimumSize(),
                        .alignment = alignment(),
                        .margin = margin()};
    if (_inputs == inputs)
        return _size;
    const int extra = 2 * inputs.margin;
    const QSize contents(inputs.contents.left() + inputs.contents.right(),
                         inputs.contents.top() + inputs.contents.bottom());
    const int width = (inputs.minimum.width() > 0 ? inputs.minimum.width() : 2000) - extra - contents.width();
    const Qt::Alignment direction =
        QStyle::visualAlignment(inputs.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, inputs.alignment);
    const int flags = int(direction & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    QSize box;
    _layout.reset();
    if (_laysOutOnce()) {
        // The one line, laid out as QPainter lays out a line of text in a box: its measure here, and what
        // every paint draws.
        _layout = std::make_unique<QTextLayout>(inputs.text, inputs.font, this);
        _layout->setCacheEnabled(true);
        QTextOption option = _layout->textOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        _layout->setTextOption(option);
        _layout->beginLayout();
        QTextLine line = _layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        _layout->endLayout();
        if (line.leading() == 0) {
            // The box QFontMetrics::boundingRect gives, at whole pixels.
            box = QSize(qCeil(line.naturalTextWidth()), qCeil(line.ascent() + line.descent()));
        } else {
            // A face with a line gap: QPainter adds it between lines its own way.
            _layout.reset();
        }
    }
    if (!_layout)
        box = fontMetrics().boundingRect(0, 0, width, 2000, flags, inputs.text).size();
    _size = (QSize(box.width() + extra, box.height() + extra) + contents).expandedTo(inputs.minimum);
    _inputs = inputs;
    return _size;
}

QSize TextLabel::sizeHint() const
{
    if (!_measuresOnce())
        return QLabel::sizeHint();
    ensurePolished();
    return _measured();
}

QSize TextLabel::minimumSizeHint() const
{
    if (!_measuresOnce())
        return QLabel::minimumSizeHint();
    ensurePolished();
    return _measured();
}

qreal TextLabel::laidOutWidth() const
{
    if (!_laysOutOnce())
        return -1;
    _measured();
    return _layout ? _layout->lineAt(0).naturalTextWidth() : -1;
}

bool TextLabel::drawLaidOutText(QPainter &painter, const QRect &box, int flags) const
{
    if (!isEnabled() || laidOutWidth() < 0)
        return false;
    // As QStyle::drawItemText: the pen of the label's text role, then the text placed in the box as
    // QPainter::drawText(box, flags, text) places a single line.
    const QPen saved = painter.pen();
    painter.setPen(QPen(palette().brush(foregroundRole()), saved.widthF()));
    const QTextLine line = _layout->lineAt(0);
    const QRectF r(box);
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
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    const qreal advance = line.horizontalAdvance();
    xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - advance) / 2;
    line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        painter.restore();
    painter.setPen(saved);
    return true;
}

void TextLabel::paintEvent(QPaintEvent *event)
{
    if (laidOutWidth() < 0 || !isEnabled()) {
        QLabel::paintEvent(event);
        return;
    }
    // What QLabel paints for plain text without a frame, an indent or a buddy, from the one layout.
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect box = contentsRect().adjusted(m, m, -m, -m);
    const int flags = int(QStyle::visualAlignment(Qt::LeftToRight, alignment())) | Qt::TextForceLeftToRight;
    drawLaidOutText(painter, box, flags);
}

QLabel *textLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent)
{
    auto *label = new TextLabel(text, parent);
    label->setFont(font);
    AppTheme::setTextColor(label, colour);
    return label;
}
