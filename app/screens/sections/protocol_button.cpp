/*
 * Paints a checkable button with an icon, a title and a subtitle, either on one line or with the
 * subtitle below. The measuring methods let a container find out what fits and then choose the
 * form through setOneLine(). Measuring and painting rely on the same paddings, fonts and
 * roomFor(), so a change to one has to be made in the other, or texts reported as whole would be
 * cut.
 */
#include "protocol_button.h"

#include "models/session_protocol.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

ProtocolButton::ProtocolButton(const SessionProtocol &protocol, QWidget *parent)
    : PaintedButton(parent)
    , _icon(protocol.icon)
    , _subtitle(protocol.subtitle)
{
    setText(protocol.title);
    setAccessibleName(protocol.title);
    setAccessibleDescription(_subtitle);
    setCheckable(true);
    // One of a group: screen readers hear a radio button.
    setAutoExclusive(true);
    // The layout ignores the hint's width and shares out what there is, down to the minimum below.
    // The height is fixed at the hint's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(AppTheme::Size::protocolButtonMinimum);
}

namespace {
constexpr int pad = AppTheme::ProtocolButton::padding;
constexpr int glyphSize = AppTheme::ProtocolButton::glyph;
constexpr int iconGap = AppTheme::ProtocolButton::iconGap;
constexpr int subtitleGap = AppTheme::ProtocolButton::subtitleGap;

// The room a text needs to be drawn whole: eliding treats a box exactly as wide as the advance as too small.
int roomFor(const QFontMetrics &metrics, const QString &text)
{
    return metrics.horizontalAdvance(text) + 2;
}
} // namespace

QSize ProtocolButton::sizeHint() const
{
    // Only the height has an effect, given the size policy.
    return {150, _oneLine ? 44 : 60};
}

// The left edge counts from the button's own left side. It is a lower limit: a subtitle still
// starts after its title if that ends further right.
void ProtocolButton::setOneLine(bool oneLine, int subtitleLeft)
{
    if (oneLine == _oneLine && subtitleLeft == _subtitleLeft)
        return;
    _oneLine = oneLine;
    _subtitleLeft = subtitleLeft;
    // The form changes the height of the hint, so the layout has to ask again. The repaint is
    // requested separately, because a new left edge alone leaves the size as it was.
    updateGeometry();
    update();
}

// Always measured in bold, so the answer does not change with the selection. With text starting at
// 40, a title 80 wide and a gap of 10 it is 40 + 82 + 10 = 132. The largest value in a group can
// serve as the common edge for setOneLine().
int ProtocolButton::subtitleLeftAfterTitle() const
{
    return _textLeft() +
           roomFor(QFontMetrics(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::bold)), text()) +
           subtitleGap;
}

QFont ProtocolButton::_titleFont() const
{
    return AppTheme::uiFont(AppTheme::FontSize::caption,
                            isChecked() ? AppTheme::Weight::bold : AppTheme::Weight::semiBold);
}

int ProtocolButton::_textLeft() const
{
    return pad + glyphSize + iconGap;
}

int ProtocolButton::widthForWholeTitle() const
{
    // Measured in the bold face of the chosen state, so that choosing never cuts a title.
    const int title =
        roomFor(QFontMetrics(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::bold)), text());
    const int subtitle = roomFor(QFontMetrics(AppTheme::uiFont(AppTheme::FontSize::small)), _subtitle);
    // For the two-line form, where the subtitle starts under the icon and counts as well. With a
    // padding of 12, text from 40, a title of 82 and a subtitle of 120, the rows need 134 and 144,
    // so the answer is 144.
    return qMax(_textLeft() + title + pad, pad + subtitle + pad);
}

// On one line the subtitle has to fit too; on two lines only the title is tested. The title is
// measured in its present weight, so the answer can change when the button is chosen.
bool ProtocolButton::showsWholeTitle() const
{
    const int title = roomFor(QFontMetrics(_titleFont()), text());
    if (_oneLine)
        return qMax(_textLeft() + title + subtitleGap, _subtitleLeft) +
                   roomFor(QFontMetrics(AppTheme::uiFont(AppTheme::FontSize::small)), _subtitle) + pad <=
               width();
    return _textLeft() + title + pad <= width();
}

void ProtocolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // Filled blue when chosen; otherwise dark with a thin edge, blue under the mouse.
    const QPainterPath shape = RoundedPanel::paint(
        painter, rect(),
        selected ? RoundedPanel::Look{.fill = QColor::fromRgba(AppTheme::primary), .radius = AppTheme::Radius::tile}
                 : RoundedPanel::Look{.fill = QColor::fromRgba(AppTheme::windowBackground),
                                      .edge = QColor::fromRgba(isHovered() ? AppTheme::primary : AppTheme::border),
                                      .radius = AppTheme::Radius::tile});
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);

    const QColor white = QColor::fromRgba(AppTheme::white);
    const QColor iconColour = selected ? white : QColor::fromRgba(AppTheme::accent);
    const QColor subtitleColour =
        selected ? AppTheme::withOpacity(AppTheme::white, 0.8) : QColor::fromRgba(AppTheme::textSecondary);
    const QFont titleFont = _titleFont();
    const QFont subtitleFont = AppTheme::uiFont(AppTheme::FontSize::small);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int textLeft = _textLeft();
    // Never negative, even when the button is narrower than its icon and paddings.
    const int textWidth = qMax(0, width() - textLeft - pad);

    if (_oneLine) {
        // Icon, title and subtitle on one line.
        const QRect iconRect(pad, (height() - glyphSize) / 2, glyphSize, glyphSize);
        painter.drawPixmap(iconRect, Icons::pixmap(_icon, iconColour, glyphSize, devicePixelRatioF()));
        // The title takes only what it needs and leaves the rest to the subtitle. When room is
        // short the subtitle gives way first: at width 150, with text from 40 and a padding of 12,
        // a title needing 120 gets 98 and the subtitle nothing.
        const int titleWidth = qMin(textWidth, roomFor(titleMetrics, text()));
        painter.setFont(titleFont);
        painter.setPen(white);
        painter.drawText(QRect(textLeft, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(text(), Qt::ElideRight, titleWidth));
        const int subtitleLeft = qMax(textLeft + titleWidth + subtitleGap, _subtitleLeft);
        const int subtitleWidth = qMax(0, width() - subtitleLeft - pad);
        painter.setFont(subtitleFont);
        painter.setPen(subtitleColour);
        painter.drawText(QRect(subtitleLeft, 0, subtitleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, subtitleWidth));
        return;
    }

    // Both rows are centred as one block: heights of 16 and 14 with a gap of 2 make 32, which
    // starts at 14 in a button 60 high. The icon is centred on the title's row, not on the block.
    const int block = titleMetrics.height() + AppTheme::Gap::stacked + subtitleMetrics.height();
    const int top = (height() - block) / 2;
    const QRect iconRect(pad, top + (titleMetrics.height() - glyphSize) / 2, glyphSize, glyphSize);
    painter.drawPixmap(iconRect, Icons::pixmap(_icon, iconColour, glyphSize, devicePixelRatioF()));
    painter.setFont(titleFont);
    painter.setPen(white);
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(subtitleColour);
    const int subtitleWidth = qMax(0, width() - 2 * pad);
    painter.drawText(
        QRect(pad, top + titleMetrics.height() + AppTheme::Gap::stacked, subtitleWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, subtitleWidth));
}
