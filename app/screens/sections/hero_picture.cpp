#include "hero_picture.h"

#include "widgets/raw_image.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

namespace HeroPicture {

// Decoded straight at the drawn size, which is quicker and keeps no full-size copy in memory.
QImage load(const QString &file, const QSize &box)
{
    QImageReader reader(file);
    QSize size = reader.size();
    if (!size.isValid())
        return {};
    // Scaled down to fit (never up) and aligned to the right edge of the box.
    if (size.width() > box.width() || size.height() > box.height())
        size = size.scaled(box, Qt::KeepAspectRatio);
    reader.setScaledSize(size);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRect drawn(box.width() - size.width(), (box.height() - size.height()) / 2, size.width(), size.height());
    painter.drawImage(drawn, picture);
    return image;
}

// Opaque from the right edge over 45 % of the visible width, 70 % at three quarters, clear at its left end.
// With the whole box visible this is the band's usual fade.
QImage fade(const QImage &picture, int visibleLeft)
{
    const auto black = [](qreal opacity) {
        QColor c(Qt::black);
        c.setAlphaF(float(opacity));
        return c;
    };
    QImage image = picture;
    QPainter painter(&image);
    QLinearGradient gradient(image.width(), 0, visibleLeft, 0);
    gradient.setColorAt(0.0, black(1.0));
    gradient.setColorAt(0.45, black(1.0));
    gradient.setColorAt(0.75, black(179 / 255.0));
    gradient.setColorAt(1.0, black(0.0));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage prefaded(const QSize &box)
{
    const QImage picture = RawImage::fromResource(QStringLiteral(":/images/hero_globe_faded.raw"));
    return picture.size() == box ? picture : QImage();
}

} // namespace HeroPicture
