#pragma once

// A recording of what a window paints, and its replay: the display list behind the start-up benchmark's
// replay window. FrameRecorder is a paint device that keeps every call that reaches its paint engine (state,
// shapes, text runs with their fonts, images), as QPicture does; FrameReplay reads a saved recording in
// place and issues the same calls to another painter. Text is laid out again from its string and font, so
// its font engines are opened the way the recorded program opened them; images are drawn straight from the
// mapped file. The replay's own work is kept small, so that what it measures is the drawing: every distinct
// pen, brush, font, region and path is read once into a table, commands are fixed-size records that name
// table entries, and strings are used where they lie in the file.
//
// File (native byte order: made and read on one machine): a header of 64 bytes (magic, version, size, and
// the offset and size of each part), the pixels of every distinct image at 64-byte aligned offsets, the
// strings (UTF-16), the tables (QDataStream), then the command stream.

#include <QFile>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;
class RecordingEngine;

namespace FrameRecording {

inline constexpr char magic[4] = {'M', 'X', 'F', 'R'};
inline constexpr quint32 version = 2;

// One record of the command stream: the opcode (one byte), then its operands, raw.
enum class Op : quint8 {
    SystemClip,  // region index (device coordinates; the empty region: none)
    Pen,         // pen index
    Brush,       // brush index
    BrushOrigin, // QPointF
    Background,  // brush index, mode
    Transform,   // nine doubles
    ClipEnabled, // one byte
    ClipRegion,  // region index, operation
    ClipPath,    // path index, operation
    Hints,
    Composition,
    Opacity,     // double
    RectsI,      // count, QRect...
    RectsF,      // count, QRectF...
    LinesI,      // count, QLine...
    LinesF,      // count, QLineF...
    PointsI,     // count, QPoint...
    PointsF,     // count, QPointF...
    EllipseI,    // QRect
    EllipseF,    // QRectF
    Path,        // path index
    PolygonI,    // draw mode, count, QPoint...
    PolygonF,    // draw mode, count, QPointF...
    Pixmap,      // target, image index, source
    TiledPixmap, // target, image index, offset
    Image,       // target, image index, source, conversion flags
    Text,        // baseline, string index, font index
};

} // namespace FrameRecording

// Records what is painted on it. Size, dots per inch and pixel ratio are those of the window it stands for,
// so that fonts and pixmaps resolve as they do there. Painters begun on it one after another are recorded
// one after another. Besides each painter's clip, the device keeps the system clip that QWidget::render
// sets for each widget it paints (the part of the window the widget may touch), which a painter cannot
// set: the replay intersects it with every clip it sets.
class FrameRecorder : public QPaintDevice {
public:
    FrameRecorder(QSize size, int logicalDpiX, int logicalDpiY, qreal devicePixelRatio);
    ~FrameRecorder() override;

    QPaintEngine *paintEngine() const override;
    bool save(const QString &path, QString *error) const;

    // Calls the replay can only approximate (a textured brush, a right-to-left or glyph-only text run): each
    // is replayed in its nearest form and counted here.
    int approximations() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize _size;
    int _dpiX;
    int _dpiY;
    qreal _ratio;
    std::unique_ptr<RecordingEngine> _engine;
};

// A saved recording, mapped from its file.
class FrameReplay {
public:
    bool open(const QString &path, QString *error);
    QSize size() const { return _size; }
    // Issues every recorded call to `painter`, which paints a device of the recording's size, between a
    // save() and a restore().
    void play(QPainter &painter) const;

private:
    QFile _file;
    const uchar *_data = nullptr;
    QSize _size;
    const char *_commands = nullptr;
    qint64 _commandsSize = 0;
    QList<QString> _strings;
    QList<QPen> _pens;
    QList<QBrush> _brushes;
    QList<QFont> _fonts;
    QList<QRegion> _regions;
    QList<QPainterPath> _paths;
    QList<QImage> _images;
};
