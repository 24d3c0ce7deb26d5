#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The hero band's globe as painted: the picture scaled into its box and faded out to the left. Built from
// QtGui alone, so that the build can run it ahead of time (see hero_band.cpp); the program and the build
// then compute the same pixels.
namespace HeroPicture {

// The picture at its drawn size, aligned to the right of its box, or a null image when it cannot be read.
QImage load(const QString &file, const QSize &box);
// The fade over the visible part (from `visibleLeft` to the right edge).
QImage fade(const QImage &picture, int visibleLeft);

// The picture with the fade over its whole box, made by the build in the raw layout below and stored
// uncompressed in the resources, so that the usual first frame neither decodes nor fades. Null when the
// resource is missing or does not fit the box.
QImage prefaded(const QSize &box);

} // namespace HeroPicture
