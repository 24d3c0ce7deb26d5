#include "icon.h"

#include "theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

namespace {

void drawGlyph(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour, int size)
{
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(AppTheme::iconFont(size));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, name);
}

// A glyph on a canvas of its own (the glyph's square, or that square with room after it), drawn when a pixmap
// is asked for, at the pixel ratio asked for: a window on a screen of ratio 1 never draws the glyph at 2x.
// It answers as an icon made of the 1x and 2x pixmaps would: the pixmap of the ratio asked for, made
// smaller to fit a smaller size, and the style's own look for the disabled and selected modes.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(const QString &name, const QColor &colour, int size, const QSize &canvas)
        : _name(name)
        , _colour(colour)
        , _size(size)
        , _canvas(canvas)
    {}

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return _fitted(_canvas, size); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The pixmaps drawn are those of ratio 1 and 2; a ratio in between takes the nearer one.
        const qreal ratio = scale > 1.5 ? 2.0 : 1.0;
        QPixmap drawn = _drawn(ratio);
        const QSize actual = _fitted(drawn.size(), size);
        if (drawn.size() == actual && mode == QIcon::Normal)
            return drawn;
        const QString key = QStringLiteral("glyphicon:%1:%2:%3x%4:%5:%6")
                                .arg(drawn.cacheKey())
                                .arg(int(mode))
                                .arg(actual.width())
                                .arg(actual.height())
                                .arg(QGuiApplication::palette().cacheKey())
                                .arg(ratio);
        QPixmap result;
        if (QPixmapCache::find(key, &result))
            return result;
        result = drawn.size() == actual ? drawn : drawn.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, result, &option);
            if (!generated.isNull())
                result = generated;
        }
        QPixmapCache::insert(key, result);
        return result;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {_canvas}; }
    QString key() const override { return QStringLiteral("MarloxGlyphIcon"); }
    QIconEngine *clone() const override { return new GlyphIconEngine(_name, _colour, _size, _canvas); }

private:
    // The size of a pixmap drawn to fit `bound`: its own, or made smaller, keeping its shape.
    static QSize _fitted(QSize size, const QSize &bound)
    {
        if (!size.isNull() && (size.width() > bound.width() || size.height() > bound.height()))
            size.scale(bound, Qt::KeepAspectRatio);
        return size;
    }

    QPixmap _drawn(qreal ratio) const
    {
        QPixmap glyph = Icons::pixmap(_name, _colour, _size, ratio);
        if (_canvas == QSize(_size, _size))
            return glyph;
        const QString key =
            QStringLiteral("glyphcanvas:%1:%2x%3").arg(glyph.cacheKey()).arg(_canvas.width()).arg(_canvas.height());
        QPixmap padded;
        if (QPixmapCache::find(key, &padded))
            return padded;
        padded = QPixmap(_canvas * ratio);
        padded.setDevicePixelRatio(ratio);
        padded.fill(Qt::transparent);
        QPainter painter(&padded);
        painter.drawPixmap(0, 0, glyph);
        painter.end();
        QPixmapCache::insert(key, padded);
        return padded;
    }

    QString _name;
    QColor _colour;
    int _size;
    QSize _canvas;
};

} // namespace

namespace Icons {

QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio)
{
    const QString key =
        QStringLiteral("icon:%1:%2:%3:%4").arg(name, colour.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    drawGlyph(painter, QRectF(0, 0, size, size), name, colour, size);
    painter.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon icon(const QString &name, const QColor &colour, int size)
{
    return QIcon(new GlyphIconEngine(name, colour, size, QSize(size, size)));
}

void setLeadingIcon(QAbstractButton *button, const QString &name, const QColor &colour, int size)
{
    const QSize canvas(size + leadingIconGap, size);
    button->setIcon(QIcon(new GlyphIconEngine(name, colour, size, canvas)));
    button->setIconSize(canvas);
}

} // namespace Icons

IconView::IconView(const QString &name, const QColor &colour, int size, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _colour(colour)
    , _size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(const QString &name)
{
    if (_name == name)
        return;
    _name = name;
    update();
}

void IconView::setColor(const QColor &colour)
{
    if (_colour == colour)
        return;
    _colour = colour;
    update();
}

QSize IconView::sizeHint() const
{
    return {_size, _size};
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawGlyph(painter, rect(), _name, _colour, _size);
}
