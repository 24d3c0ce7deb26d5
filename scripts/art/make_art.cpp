// Draws the brand mark and the hero picture: our own art, made from gradients and arcs.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

// Every measure is a fraction of the size, so the mark keeps its proportions from 16 to 512
// pixels; at 128 the stroke is about 14 pixels wide.
static QImage logo(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // y grows downwards, so the gradient runs from the bottom left corner to the top right.
    QLinearGradient bg(0, size, size, 0);
    bg.setColorAt(0, QColor(0x00, 0x66, 0xFF));
    bg.setColorAt(1, QColor(0x00, 0xE5, 0xFF));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), size * 0.25, size * 0.25);
    p.fillPath(tile, bg);
    // Two interlocking chevrons: one desk reaching another.
    QPen pen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const qreal s = size;
    QPainterPath m;
    m.moveTo(s * 0.22, s * 0.72);
    m.lineTo(s * 0.22, s * 0.30);
    m.lineTo(s * 0.50, s * 0.58);
    m.lineTo(s * 0.78, s * 0.30);
    m.lineTo(s * 0.78, s * 0.72);
    p.drawPath(m);
    // Without this the dot would also get the thick white outline of the stroke above.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(s * 0.50, s * 0.80), s * 0.06, s * 0.06);
    return image;
}

// Paints back to front on an opaque image: background, glow, globe, links, then nodes.
static QImage hero(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x06, 0x0A, 0x14));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At 760 by 370 the centre is about (471, 229) and the radius 203.5, so the globe reaches
    // below the bottom edge and is cut off there.
    const QPointF c(w * 0.62, h * 0.62);
    const qreal r = h * 0.55;
    QRadialGradient glow(c, r * 1.4);
    glow.setColorAt(0, QColor(0x00, 0x66, 0xFF, 120));
    // Alpha 0 at the rim lets the glow fade out; beyond 1.4 radii the fill adds nothing.
    glow.setColorAt(1, QColor(0x06, 0x0A, 0x14, 0));
    p.fillRect(image.rect(), glow);
    // A wire globe: meridians as ellipses, parallels as horizontal chords.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        // Turning a meridian by 15 degrees a step narrows it by the cosine: step 0 is the full
        // circle, step 4 half as wide, step 6 practically a vertical line.
        const qreal rx = r * qCos(qDegreesToRadians(i * 15.0));
        p.setPen(QPen(QColor(0x00, 0xE5, 0xFF, 90 - i * 8), 1.4));
        p.drawEllipse(c, rx, r);
    }
    for (int i = -3; i <= 3; ++i) {
        const qreal y = c.y() + i * r / 4;
        // Half the chord at this height, by Pythagoras: for i = 3 the offset is 0.75 r and the
        // half width about 0.66 r. The ellipse is drawn flat, at 0.12 of that.
        const qreal half = qSqrt(qMax<qreal>(0, r * r - (y - c.y()) * (y - c.y())));
        p.setPen(QPen(QColor(0x00, 0xE5, 0xFF, 70), 1.2));
        p.drawEllipse(QPointF(c.x(), y), half, half * 0.12);
    }
    // A few links between points on the sphere.
    const QPointF nodes[] = {{c.x() - r * 0.6, c.y() - r * 0.3},
                             {c.x() + r * 0.2, c.y() - r * 0.7},
                             {c.x() + r * 0.7, c.y() + r * 0.1},
                             {c.x() - r * 0.1, c.y() + r * 0.5}};
    p.setPen(QPen(QColor(0x00, 0xF0, 0x76, 150), 1.6));
    for (int i = 0; i < 4; ++i) {
        QPainterPath arc;
        // The modulo joins the last node back to the first, closing the loop.
        const QPointF a = nodes[i], b = nodes[(i + 1) % 4];
        arc.moveTo(a);
        // The control point lies 0.35 r above the chord's midpoint, which lifts the middle of the
        // curve by half of that.
        arc.quadTo((a + b) / 2 + QPointF(0, -r * 0.35), b);
        p.drawPath(arc);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0xE5, 0xFF));
    for (const QPointF &n : nodes)
        p.drawEllipse(n, 4, 4);
    return image;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = logo(128).save(dir + QStringLiteral("/marlox_logo.png"));
    // The save stands before "&& ok" so that it runs even after an earlier failure; one failed
    // picture still makes the exit status 1.
    ok = hero(760, 370).save(dir + QStringLiteral("/hero_globe_bg.jpg"), "JPG", 85) && ok;
    // The application icon in the sizes of the desktop's icon theme, each drawn at its size, not scaled.
    if (argc > 3) {
        const QString icons = QString::fromLocal8Bit(argv[2]);
        const QString name = QString::fromLocal8Bit(argv[3]);
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QString folder = QStringLiteral("%1/%2x%2/apps").arg(icons).arg(size);
            // The folder has to exist before the save, which does not create it. Size 16 goes to
            // 16x16/apps under the icon folder.
            ok = QDir().mkpath(folder) && logo(size).save(folder + u'/' + name + QStringLiteral(".png")) && ok;
        }
    }
    return ok ? 0 : 1;
}
