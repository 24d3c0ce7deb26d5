#include "text_label.h"

#include "theme/app_theme.h"

#include <QStyle>

TextLabel::TextLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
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
    const QRect box = fontMetrics().boundingRect(0, 0, width, 2000, flags, inputs.text);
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

QLabel *textLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent)
{
    auto *label = new TextLabel(text, parent);
    label->setFont(font);
    AppTheme::setTextColor(label, colour);
    return label;
}
