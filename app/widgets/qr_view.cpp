#include "qr_view.h"

#include "theme/app_theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <optional>

#include <qrcodegen/qrcodegen.hpp>

QrView::QrView(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setText(text);
}

void QrView::setText(const QString &text)
{
    if (text == _text && _encoded)
        return;
    _text = text;
    _encoded = false;
    update();
}

namespace {

std::optional<QString> &chosenCacheFile()
{
    static std::optional<QString> path;
    return path;
}

} // namespace

void QrView::setCacheFile(const QString &path)
{
    chosenCacheFile() = path;
}

QString QrView::cacheFile()
{
    // Looked up each time: the home folder may change (tests give each case its own).
    return chosenCacheFile().value_or(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                      QStringLiteral("/qr_code"));
}

// The file holds the text's length and UTF-8 bytes, the code's size, then one byte per module.
QrView::Code QrView::_cachedEncode(const QString &text)
{
    const QString path = cacheFile();
    const QByteArray utf8 = text.toUtf8();
    if (path.isEmpty())
        return _encode(text);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.read(1 << 16);
        const auto number = [&bytes](qsizetype at) {
            return at + 4 <= bytes.size() ? qFromBigEndian<quint32>(bytes.constData() + at) : quint32(-1);
        };
        const quint32 length = number(0);
        if (length == quint32(utf8.size()) && bytes.mid(4, length) == utf8) {
            const quint32 size = number(4 + length);
            const qsizetype modules = qsizetype(size) * size;
            if (size >= 21 && size <= 177 && bytes.size() == 8 + length + modules) {
                Code code;
                code.size = int(size);
                code.dark.reserve(modules);
                for (qsizetype i = 8 + length; i < bytes.size(); ++i)
                    code.dark.append(bytes.at(i) != 0);
                return code;
            }
        }
    }
    // Not there, another text, or damaged: encoded again and kept for the next run. A cache that cannot
    // be written only costs the next run the encoding.
    const Code code = _encode(text);
    if (code.size > 0) {
        QByteArray bytes(8 + utf8.size() + code.dark.size(), Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(utf8.size()), bytes.data());
        memcpy(bytes.data() + 4, utf8.constData(), size_t(utf8.size()));
        qToBigEndian<quint32>(quint32(code.size), bytes.data() + 4 + utf8.size());
        for (qsizetype i = 0; i < code.dark.size(); ++i)
            bytes[8 + utf8.size() + i] = code.dark.at(i) ? 1 : 0;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
            out.commit();
    }
    return code;
}

QSize QrView::sizeHint() const
{
    return {AppTheme::Qr::thumbnail, AppTheme::Qr::thumbnail};
}

QrView::Code QrView::_encode(const QString &text)
{
    Code code;
    try {
        // Level L exactly: the library would otherwise raise the level when the version has room.
        const QByteArray utf8 = text.toUtf8();
        const auto segments = qrcodegen::QrSegment::makeSegments(utf8.constData());
        const qrcodegen::QrCode qr =
            qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false);
        code.size = qr.getSize();
        code.dark.reserve(code.size * code.size);
        for (int y = 0; y < code.size; ++y) {
            for (int x = 0; x < code.size; ++x)
                code.dark.append(qr.getModule(x, y));
        }
    } catch (const qrcodegen::data_too_long &) {
        // Too long for any version: the square stays white.
        code = Code{};
    }
    return code;
}

void QrView::_paint(QPainter &painter, const QRect &square, const Code &code)
{
    painter.fillRect(square, QColor::fromRgba(AppTheme::white));
    if (code.size == 0)
        return;
    // Module edges rounded to whole pixels, so neighbouring modules meet without seams or overlaps.
    const double step = double(square.width()) / code.size;
    auto edge = [&](int origin, int i) { return origin + int(std::lround(i * step)); };
    // The ink shares its value with the dialog background.
    const QColor ink = QColor::fromRgba(AppTheme::dialog);
    for (int y = 0; y < code.size; ++y) {
        const int top = edge(square.top(), y);
        const int bottom = edge(square.top(), y + 1);
        for (int x = 0; x < code.size; ++x) {
            if (!code.dark.at(y * code.size + x))
                continue;
            const int left = edge(square.left(), x);
            const int right = edge(square.left(), x + 1);
            painter.fillRect(QRect(left, top, right - left, bottom - top), ink);
        }
    }
}

void QrView::paintEvent(QPaintEvent *)
{
    if (!_encoded) {
        _code = _cachedEncode(_text);
        _encoded = true;
    }
    QPainter painter(this);
    const int side = qMin(width(), height());
    QRect square(0, 0, side, side);
    square.moveCenter(rect().center());
    _paint(painter, square, _code);
}

int QrView::moduleCount(const QString &text)
{
    return _encode(text).size;
}

QImage QrView::renderImage(const QString &text, int pixelSize, int border)
{
    const int side = pixelSize + 2 * qMax(0, border);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromRgba(AppTheme::white));
    QPainter painter(&image);
    _paint(painter, QRect(qMax(0, border), qMax(0, border), pixelSize, pixelSize), _encode(text));
    painter.end();
    return image;
}
