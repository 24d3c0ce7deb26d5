#include "qr_view.h"

#include "theme/app_theme.h"

#include <QPainter>

#include <cmath>

#include <qrcodegen/qrcodegen.hpp>

QrView::QrView(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setText(text);
}

void QrView::setText(const QString &text)
{
    if (text == _text && _code.size > 0)
        return;
    _text = text;
    _code = _encode(text);
    update();
}

QSize QrView::sizeHint() const
{
    return {48, 48};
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
