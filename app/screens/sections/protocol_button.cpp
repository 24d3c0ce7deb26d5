#include "protocol_button.h"

#include "models/session_protocol.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"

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
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(60);
}

QSize ProtocolButton::sizeHint() const
{
    return {150, 60};
}

void ProtocolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (selected) {
        painter.fillPath(shape, QColor::fromRgba(AppTheme::primary));
    } else {
        painter.fillPath(shape, QColor::fromRgba(AppTheme::windowBackground));
        painter.setPen(QPen(QColor::fromRgba(isHovered() ? AppTheme::primary : AppTheme::border), 1));
        painter.drawPath(shape);
    }
    if (AppTheme::showsFocusRing(this))
        AppTheme::paintFocusRing(painter, shape);

    const int pad = 10;
    const int iconSize = 16;
    const QColor white = QColor::fromRgba(AppTheme::white);
    const QColor iconColour = selected ? white : QColor::fromRgba(AppTheme::accent);
    const QFont titleFont = AppTheme::uiFont(12, selected ? QFont::Bold : QFont::DemiBold);
    const QFont subtitleFont = AppTheme::uiFont(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = (height() - block) / 2;

    const QRect iconRect(pad, top + (titleMetrics.height() - iconSize) / 2, iconSize, iconSize);
    painter.drawPixmap(iconRect, Icons::pixmap(_icon, iconColour, iconSize, devicePixelRatioF()));
    const int textLeft = iconRect.right() + 1 + 6;
    const int textWidth = qMax(0, width() - textLeft - pad);
    painter.setFont(titleFont);
    painter.setPen(white);
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(selected ? AppTheme::withOpacity(AppTheme::white, 0.8) : QColor::fromRgba(AppTheme::textSecondary));
    const int subtitleWidth = qMax(0, width() - 2 * pad);
    painter.drawText(QRect(pad, top + titleMetrics.height() + 2, subtitleWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, subtitleWidth));
}
