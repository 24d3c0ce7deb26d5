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

TransferButton::TransferButton(Kind kind, const QString &fileName, QWidget *parent)
    : PaintedButton(parent)
    , _kind(kind)
{
    setText(kind == Kind::Send ? QStringLiteral("Send") : QStringLiteral("Get"));
    setAccessibleName(text() + QLatin1Char(' ') + fileName);
    setFont(AppTheme::uiFont(AppTheme::FontSize::tiny, AppTheme::Weight::semiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TransferButton::sizeHint() const
{
    return {paddingX + fontMetrics().horizontalAdvance(text()) + arrowGap + arrowSize + paddingX, buttonHeight};
}

void TransferButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool send = _kind == Kind::Send;
    const QRgb tint = send ? AppTheme::primary : AppTheme::live;
    const QColor textColour = QColor::fromRgba(send ? AppTheme::accent : AppTheme::live);
    const qreal fill = send ? 0.20 : 0.15;
    const QPainterPath box = RoundedPanel::paint(painter, rect(),
                                                 {.fill = AppTheme::withOpacity(tint, isDown()      ? fill + 0.15
                                                                                      : isHovered() ? fill + 0.08
                                                                                                    : fill),
                                                  .edge = AppTheme::withOpacity(tint, 0.40),
                                                  .radius = AppTheme::Radius::smallButton});
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, box);

    // Send, then its arrow; or the arrow, then Get.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int arrowTop = (buttonHeight - arrowSize) / 2;
    const int textLeft = send ? paddingX : paddingX + arrowSize + arrowGap;
    const int arrowLeft = send ? paddingX + textWidth + arrowGap : paddingX;
    painter.drawPixmap(QRect(arrowLeft, arrowTop, arrowSize, arrowSize),
                       Icons::pixmap(send ? QStringLiteral("arrow_forward") : QStringLiteral("arrow_back"), textColour,
                                     arrowSize, devicePixelRatioF()));
    painter.setFont(font());
    painter.setPen(textColour);
    painter.drawText(QRect(textLeft, 0, textWidth + 1, this->height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
