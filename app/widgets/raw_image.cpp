/*
 * Writes pictures as a header with packed rows, and reads them back after checking the header
 * against the resource's size.
 */
#include "raw_image.h"

#include <QResource>
#include <QtEndian>

#include <cstring>

namespace RawImage {

QImage fromResource(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression || resource.size() < 8)
        return {};
    const auto *data = resource.data();
    const int width = int(qFromBigEndian<quint32>(data));
    const int height = int(qFromBigEndian<quint32>(data + 4));
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    // A 2 by 3 picture has rows of 8 bytes, so its resource must be exactly 8 + 24 = 32 bytes
    // long.
    if (width <= 0 || height <= 0 || resource.size() != 8 + bytesPerLine * height)
        return {};
    const uchar *pixels = data + 8;
    // Read in place where the rows are aligned as QImage needs; copied otherwise.
    const QImage inPlace(pixels, width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    // The image read in place borrows the resource's bytes, so the resource must stay registered
    // while that image is in use.
    return reinterpret_cast<quintptr>(pixels) % 4 == 0 ? inPlace : inPlace.copy();
}

QByteArray encode(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qsizetype bytesPerLine = qsizetype(argb.width()) * 4;
    QByteArray raw(8 + bytesPerLine * argb.height(), Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(argb.width()), raw.data());
    qToBigEndian<quint32>(quint32(argb.height()), raw.data() + 4);
    // Row by row, because the source image's rows may lie further apart than width * 4.
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(raw.data() + 8 + y * bytesPerLine, argb.constScanLine(y), size_t(bytesPerLine));
    return raw;
}

} // namespace RawImage
