#include "drop_down.h"

#include "icon.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QWheelEvent>

DropDown::DropDown(QWidget *parent)
    : QComboBox(parent)
{
    AppTheme::setVariant(this, AppTheme::Variant::bare);
    setFont(AppTheme::uiFont(AppTheme::FontSize::body));
    setCursor(Qt::PointingHandCursor);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void DropDown::wheelEvent(QWheelEvent *event)
{
    // Not taken: the event goes on to the page under it.
    event->ignore();
}

void DropDown::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    // The sheet keeps room for the arrow on the right; the chevron is drawn there from the icon font.
    QPainter painter(this);
    using AppTheme::Chip::chevron;
    const QRect box(width() - chevron - AppTheme::Chip::chevronInset, (height() - chevron) / 2, chevron, chevron);
    painter.drawPixmap(box, Icons::pixmap(QStringLiteral("expand_more"), QColor::fromRgba(AppTheme::textSecondary),
                                          chevron, devicePixelRatioF()));
}
