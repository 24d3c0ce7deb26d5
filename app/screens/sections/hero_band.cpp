#include "hero_band.h"

#include "theme/app_theme.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

HeroBand::HeroBand(QWidget *parent)
    : QWidget(parent)
{}

void HeroBand::paintEvent(QPaintEvent *)
{
    if (!_loaded) {
        _loaded = true;
        _faded = _fade(pictureBox);
    }
    if (_faded.isNull())
        return;
    const QRect target(width() - 16 - pictureBox.width(), 12, pictureBox.width(), pictureBox.height());
    QPainter painter(this);
    painter.drawImage(target.topLeft(), _faded);
}

// The picture at its drawn size with the fade applied, or a null image when it cannot be read. It is
// decoded straight at that size, which is quicker and keeps no full-size copy in memory.
QImage HeroBand::_fade(const QSize &box)
{
    QImageReader reader(QStringLiteral(":/images/hero_globe_bg.jpg"));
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
    // Opaque from the right edge over 45 % of the width, 70 % at three quarters, clear at the left.
    QLinearGradient fade(box.width(), 0, 0, 0);
    fade.setColorAt(0.0, AppTheme::withOpacity(AppTheme::black, 1.0));
    fade.setColorAt(0.45, AppTheme::withOpacity(AppTheme::black, 1.0));
    fade.setColorAt(0.75, AppTheme::withOpacity(AppTheme::black, 179 / 255.0));
    fade.setColorAt(1.0, AppTheme::withOpacity(AppTheme::black, 0.0));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(image.rect(), fade);
    return image;
}
