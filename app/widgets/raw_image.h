#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures the build decodes ahead of time and stores uncompressed in the resources, so that the first frame
// reads them in place instead of decoding them. The raw layout: width and height as 32-bit big-endian
// numbers, then the rows of premultiplied ARGB32. Built from QtGui alone, so that build steps can use it.
namespace RawImage {

// The picture in the resource at `path`, or a null image when it is missing, compressed or damaged.
QImage fromResource(const QString &path);
// The image in the raw layout.
QByteArray encode(const QImage &image);

} // namespace RawImage
