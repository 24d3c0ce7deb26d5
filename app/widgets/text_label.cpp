#include "text_label.h"

#include "text_line.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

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
    return _measuresOnce() && !(textInteractionFlags() & document);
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
        _layout = TextLine::layOut(inputs.text, inputs.font, this);
        if (_layout)
            box = TextLine::boundingSize(*_layout);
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
    // As QStyle::drawItemText: the pen of the label's text role, then the text where QPainter would draw it.
    const QPen saved = painter.pen();
    painter.setPen(QPen(palette().brush(foregroundRole()), saved.widthF()));
    TextLine::draw(painter, *_layout, box, flags);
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
