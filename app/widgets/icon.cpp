#include "icon.h"

#include "theme/app_theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmapCache>

namespace Icons {

void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour, int size)
{
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(AppTheme::iconFont(size));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, name);
}

QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio)
{
    const QString key =
        QStringLiteral("icon:%1:%2:%3:%4").arg(name, colour.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(painter, QRectF(0, 0, size, size), name, colour, size);
    painter.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(const QString &name, const QColor &colour, int size)
{
    QIcon result;
    result.addPixmap(pixmap(name, colour, size, 1.0));
    result.addPixmap(pixmap(name, colour, size, 2.0));
    return result;
}

void setLeadingIcon(QAbstractButton *button, const QString &name, const QColor &colour, int size)
{
    const QSize canvas(size + leadingIconGap, size);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap padded(canvas * ratio);
        padded.setDevicePixelRatio(ratio);
        padded.fill(Qt::transparent);
        QPainter painter(&padded);
        painter.drawPixmap(0, 0, pixmap(name, colour, size, ratio));
        painter.end();
        icon.addPixmap(padded);
    }
    button->setIcon(icon);
    button->setIconSize(canvas);
}

} // namespace Icons

IconView::IconView(const QString &name, const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _colour(colour)
    , _size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(const QString &name)
{
    if (_name == name)
        return;
    _name = name;
    update();
}

void IconView::setColor(const QColor &colour)
{
    if (_colour == colour)
        return;
    _colour = colour;
    update();
}

QSize IconView::sizeHint() const
{
    return {_size, _size};
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Icons::paint(painter, rect(), _name, _colour, _size);
}
