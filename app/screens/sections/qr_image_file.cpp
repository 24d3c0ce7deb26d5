/*
 * Draws a text as a QR code, encodes it as PNG in memory and then stores the bytes through a
 * temporary file. Each failing step returns its reason at once, so an empty string means every
 * step succeeded. The disk is touched only after encoding, so a text that does not fit leaves no
 * new folder behind.
 */
#include "qr_image_file.h"

#include "widgets/qr_view.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace QrImageFile {

QString write(const QString &text, const QString &path)
{
    const int modules = QrView::moduleCount(text);
    if (modules == 0)
        return QStringLiteral("the link is too long for a QR code");
    // A code of 33 modules passes 33 * 12 = 396 and 4 * 12 = 48, whole multiples of the module
    // size.
    const QImage image = QrView::renderImage(text, modules * modulePixels, quietModules * modulePixels);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QStringLiteral("the image could not be encoded");

    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (QFileInfo::exists(folder))
            return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder));
        if (!QDir().mkpath(folder))
            return QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
    }
    // No direct-write fallback: where the folder does not allow the temporary file, saving fails rather than
    // leave half an image under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(png) != png.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // Until this rename succeeds an older file at the path keeps its content.
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace QrImageFile
