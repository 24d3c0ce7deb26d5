#include "hero_band.h"

#include "hero_picture.h"

#include <QLabel>
#include <QPainter>

HeroBand::HeroBand(QWidget *parent)
    : QWidget(parent)
{}

namespace {
using AppTheme::Hero::gapToText;
using AppTheme::Hero::narrowestPicture;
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
    const QRect box(width() - AppTheme::Hero::pictureRight - pictureBox.width(), AppTheme::Hero::pictureTop,
                    pictureBox.width(), pictureBox.height());
    const int left = qMax(box.left(), _contentRight() + gapToText);
    if (box.right() + 1 - left < narrowestPicture)
        return {};
    return QRect(left, box.top(), box.right() + 1 - left, box.height());
}

void HeroBand::paintEvent(QPaintEvent *)
{
    const QRect area = pictureArea();
    if (area.isEmpty())
        return;
    const QRect box(width() - AppTheme::Hero::pictureRight - pictureBox.width(), AppTheme::Hero::pictureTop,
                    pictureBox.width(), pictureBox.height());
    const int visibleLeft = area.left() - box.left();
    if (visibleLeft != _fadedFrom) {
        // The whole box, as in most windows: the build faded it already. A part of it: faded here.
        _faded = visibleLeft == 0 ? HeroPicture::prefaded(pictureBox) : QImage();
        if (_faded.isNull()) {
            if (!_loaded) {
                _loaded = true;
                _picture = HeroPicture::load(QStringLiteral(":/images/hero_globe_bg.jpg"), pictureBox);
            }
            if (!_picture.isNull())
                _faded = HeroPicture::fade(_picture, visibleLeft);
        }
        _fadedFrom = visibleLeft;
    }
    if (_faded.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(area.topLeft(), _faded, QRect(visibleLeft, 0, area.width(), area.height()));
}
