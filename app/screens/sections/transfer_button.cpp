/*
 * Measures and paints a small button made of a word and an arrow, either as a widget or straight
 * into a rectangle of another painter. The static sizeFor() and paint() hold all the geometry and
 * need no widget; sizeHint() and paintEvent() pass them the widget's kind and state. Both take the
 * word and font from the same helpers, so the measured size fits what is drawn.
 */
#include "transfer_button.h"

#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/rounded_panel.h"

#include <QPainter>

namespace {

constexpr int arrowSize = AppTheme::IconSize::arrow;
constexpr int arrowGap = AppTheme::TransferButton::arrowGap;
constexpr int paddingX = AppTheme::TransferButton::paddingX;
constexpr int buttonHeight = AppTheme::TransferButton::height;

} // namespace

// The accessible name is built from text(), so the text is set first. Painting takes its word and
// font from word() and buttonFont(), not from the widget, so a change to either must be made in
// both places.
TransferButton::TransferButton(Kind kind, const QString &fileName, QWidget *parent)
    : PaintedButton(parent)
    , _kind(kind)
{
    setText(kind == Kind::Send ? QStringLiteral("Send") : QStringLiteral("Get"));
    setAccessibleName(text() + QLatin1Char(' ') + fileName);
    setFont(AppTheme::uiFont(AppTheme::FontSize::tiny, AppTheme::Weight::semiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

QString word(TransferButton::Kind kind)
{
    return kind == TransferButton::Kind::Send ? QStringLiteral("Send") : QStringLiteral("Get");
}

QFont buttonFont()
{
    return AppTheme::uiFont(AppTheme::FontSize::tiny, AppTheme::Weight::semiBold);
}

} // namespace

QSize TransferButton::sizeFor(Kind kind)
{
    return {paddingX + QFontMetrics(buttonFont()).horizontalAdvance(word(kind)) + arrowGap + arrowSize + paddingX,
            buttonHeight};
}

QSize TransferButton::sizeHint() const
{
    return sizeFor(_kind);
}

QPainterPath TransferButton::paint(QPainter &painter, const QRect &rect, Kind kind, bool hovered, bool down)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool send = kind == Kind::Send;
    const QRgb tint = send ? AppTheme::primary : AppTheme::live;
    const QColor textColour = QColor::fromRgba(send ? AppTheme::accent : AppTheme::live);
    // The tint gets stronger with use, and pressed wins over hovered: Send goes from 0.20 to 0.28
    // to 0.35, Get from 0.15 to 0.23 to 0.30.
    const qreal fill = send ? 0.20 : 0.15;
    const QPainterPath box = RoundedPanel::paint(painter, rect,
                                                 {.fill = AppTheme::withOpacity(tint, down      ? fill + 0.15
                                                                                      : hovered ? fill + 0.08
                                                                                                : fill),
                                                  .edge = AppTheme::withOpacity(tint, 0.40),
                                                  .radius = AppTheme::Radius::smallButton});
    // Send, then its arrow; or the arrow, then Get.
    const QString text = word(kind);
    const QFontMetrics metrics(buttonFont());
    const int textWidth = metrics.horizontalAdvance(text);
    const int arrowTop = rect.top() + (rect.height() - arrowSize) / 2;
    // The same parts as in sizeFor(), in the order of the kind. If the padding were 8, the word
    // 24, the gap 4 and the arrow 12, Send would have its word at 8 and its arrow at 36, Get its
    // arrow at 8 and its word at 24; both end 8 short of a width of 56.
    const int textLeft = rect.left() + (send ? paddingX : paddingX + arrowSize + arrowGap);
    const int arrowLeft = rect.left() + (send ? paddingX + textWidth + arrowGap : paddingX);
    painter.drawPixmap(QRect(arrowLeft, arrowTop, arrowSize, arrowSize),
                       Icons::pixmap(send ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"), textColour,
                                     arrowSize, painter.device() ? painter.device()->devicePixelRatioF() : 1.0));
    painter.setFont(buttonFont());
    painter.setPen(textColour);
    // The extra pixel is slack, so that rounding in the measured width does not clip the last
    // letter.
    painter.drawText(QRect(textLeft, rect.top(), textWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
    return box;
}

void TransferButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Set here as well because paint() restores the painter's state before it returns, and the
    // focus ring is drawn after that.
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = paint(painter, rect(), _kind, isHovered(), isDown());
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, box);
}
