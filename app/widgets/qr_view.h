#pragma once

#include "app_export.h"

#include <QImage>
#include <QList>
#include <QWidget>

class QPainter;

// A QR code of one text: error-correction level L, the smallest version that holds the text, square dark
// modules on white, and no quiet zone inside the painted square (whoever places it gives the border).
class MARLOX_APP_EXPORT QrView : public QWidget {
    Q_OBJECT

public:
    explicit QrView(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    QSize sizeHint() const override;

    // Where the last code painted is kept between runs (the desk ID's code, usually), so that a start
    // does not compute it again; "" keeps nothing on disk. The user's cache folder by default.
    static void setCacheFile(const QString &path);
    static QString cacheFile();

    // The same code as an image of `pixelSize` square plus `border` white pixels on every side.
    static QImage renderImage(const QString &text, int pixelSize, int border = 0);
    // Modules along one side of the code of `text` (0 when no version holds it), for images whose modules
    // are whole pixels.
    static int moduleCount(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Code {
        int size = 0;
        QList<bool> dark; // row by row
    };
    static Code _encode(const QString &text);
    // The code of the text, from the cache file when it holds that text; otherwise encoded and kept there.
    static Code _cachedEncode(const QString &text);
    static void _paint(QPainter &painter, const QRect &square, const Code &code);

    QString _text;
    Code _code;
    bool _encoded = false; // _code is the code of _text: encoded when first painted
};
