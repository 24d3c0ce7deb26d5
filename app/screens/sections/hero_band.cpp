#include "hero_band.h"

#include "theme/app_theme.h"

#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

HeroBand::HeroBand(QWidget *parent)
    : QWidget(parent)
{}

namespace {
constexpr int gapToText = 24;
constexpr int narrowestPicture = 96; // less than this of the globe is not worth drawing
} // namespace

int HeroBand::_contentRight() const
{
    // The right edge of what the band shows: a label as far as its text reaches, any other child as far
    // as its own children do.
    int right = 0;
    for (const QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(child))
            right = qMax(right, label->x() + qMin(label->width(), label->sizeHint().width()));
        else if (!child->childrenRect().isEmpty())
            right = qMax(right, child->x() + child->childrenRect().right() + 1);
    }
    return right;
}

QRect HeroBand::pictureArea() const
{
    const QRect box(width() - 16 - pictureBox.width(), 12, pictureBox.width(), pictureBox.height());
    const int left = qMax(box.left(), _contentRight() + gapToText);
    if (box.right() + 1 - left < narrowestPicture)
        return {};
    return QRect(left, box.top(), box.right() + 1 - left, box.height());
}

void HeroBand::paintEvent(QPaintEvent *)
{
    if (!_loaded) {
        _loaded = true;
        _picture = _load(pictureBox);
    }
    const QRect area = pictureArea();
    if (_picture.isNull() || area.isEmpty())
        return;
    const QRect box(width() - 16 - pictureBox.width(), 12, pictureBox.width(), pictureBox.height());
    const int visibleLeft = area.left() - box.left();
    if (visibleLeft != _fadedFrom) {
        _faded = _fade(_picture, visibleLeft);
        _fadedFrom = visibleLeft;
    }
    QPainter painter(this);
    painter.drawImage(area.topLeft(), _faded, QRect(visibleLeft, 0, area.width(), area.height()));
}

// The picture at its drawn size, aligned to the right of its box, or a null image when it cannot be read.
// It is decoded straight at that size, which is quicker and keeps no full-size copy in memory.
QImage HeroBand::_load(const QSize &box)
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
    return image;
}

// The fade over the visible part (from `visibleLeft` to the right edge): opaque from the right edge over
// 45 % of that width, 70 % at three quarters, clear at its left end. With the whole box visible this is
// the band's usual fade.
QImage HeroBand::_fade(const QImage &picture, int visibleLeft)
{
    QImage image = picture;
    QPainter painter(&image);
    QLinearGradient fade(image.width(), 0, visibleLeft, 0);
    fade.setColorAt(0.0, AppTheme::withOpacity(AppTheme::black, 1.0));
    fade.setColorAt(0.45, AppTheme::withOpacity(AppTheme::black, 1.0));
    fade.setColorAt(0.75, AppTheme::withOpacity(AppTheme::black, 179 / 255.0));
    fade.setColorAt(1.0, AppTheme::withOpacity(AppTheme::black, 0.0));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(image.rect(), fade);
    return image;
}
