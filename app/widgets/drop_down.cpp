#include "drop_down.h"

#include "icon.h"
#include "theme/app_theme.h"

#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int chevronSize = 18;

} // namespace

DropDown::DropDown(QWidget *parent)
    : QComboBox(parent)
{
    AppTheme::setVariant(this, AppTheme::Variant::bare);
    setFont(AppTheme::uiFont(13));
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
    const QRect box(width() - chevronSize - 4, (height() - chevronSize) / 2, chevronSize, chevronSize);
    painter.drawPixmap(box, Icons::pixmap(QStringLiteral("expand_more"), QColor::fromRgba(AppTheme::textSecondary),
                                          chevronSize, devicePixelRatioF()));
}
