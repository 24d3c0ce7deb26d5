/*
 * Maps a recorded frame's file, turns its tables into Qt objects and issues the recorded calls to
 * a painter. open() has to succeed before play(): it checks the header, fills the lists that the
 * commands index and notes where the command stream lies. play() walks that stream with a Reader,
 * which hands out operands in file order, and passes clip and transform records to a Clip, which
 * rebuilds the painter's clip from its own state. Strings and images refer to the mapping held by
 * _file, so the replay object has to outlive their use.
 */
#include "frame_recording.h"

#include <QDataStream>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QVarLengthArray>

#include <array>
#include <cstring>
#include <type_traits>

using FrameRecording::Op;

namespace {

// Reads the raw operands of the command stream.
class Reader {
public:
    Reader(const char *data, qint64 size)
        : _at(data)
        , _end(data + size)
    {}

    bool atEnd() const { return _at >= _end; }
    bool failed() const { return _failed; }

    template <typename T> T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        // Running short jumps to the end, so the caller gets a default value and the loop in
        // play() stops after the current record.
        if (_end - _at < qint64(sizeof value)) {
            _failed = true;
            _at = _end;
            return value;
        }
        // Operands follow one-byte opcodes without padding, so one may start at any address;
        // copying avoids a misaligned read.
        std::memcpy(&value, _at, sizeof value);
        _at += sizeof value;
        return value;
    }

    template <typename T> QVarLengthArray<T, 16> takeAll()
    {
        const qint32 count = take<qint32>();
        // Up to 16 items fit inside the array object itself, without a heap allocation.
        QVarLengthArray<T, 16> items;
        // The count is checked against the bytes left before the array grows: three QRect of 16
        // bytes need 48, so with 40 left the read fails and the list comes back empty.
        if (count < 0 || _end - _at < qint64(sizeof(T)) * count) {
            _failed = true;
            _at = _end;
            return items;
        }
        items.resize(count);
        std::memcpy(items.data(), _at, sizeof(T) * size_t(count));
        _at += sizeof(T) * size_t(count);
        return items;
    }

private:
    const char *_at;
    const char *_end;
    bool _failed = false;
};

// The painter's clip as recorded, within the device's system clip, which no painter can set: each change
// sets the system clip (device coordinates) and intersects every recorded clip with it, under the transform
// it was set with.
class Clip {
public:
    explicit Clip(QPainter &painter)
        : _painter(painter)
    {}

    void setSystem(const QRegion &region)
    {
        _system = region;
        apply();
    }
    void setTransform(const QTransform &transform)
    {
        // Each clip step keeps the transform it was set with, so a new transform does not move the
        // clip and no rebuild is needed.
        _transform = transform;
        _painter.setTransform(transform);
    }
    void setEnabled(bool enabled)
    {
        // The steps are kept for when clipping is enabled again; until then the system clip alone
        // applies.
        _enabled = enabled;
        apply();
    }
    void set(const QRegion *region, const QPainterPath *path, Qt::ClipOperation op)
    {
        // The steps are the chain since the last replacement: replace A, then intersect B holds A
        // and B, and a following replace C holds C alone. NoClip empties the chain and adds
        // nothing.
        if (op != Qt::IntersectClip)
            _steps.clear();
        if (op != Qt::NoClip)
            _steps.append({region, path, _transform});
        _enabled = op != Qt::NoClip;
        apply();
    }

private:
    struct Step {
        // Not owned: region or path points into the replay's tables or at the empty fallbacks in
        // play(), and is read again on each rebuild, so it must outlive the Clip's use. The other
        // pointer is null.
        const QRegion *region;
        const QPainterPath *path;
        QTransform transform;
    };

    // Rebuilds the whole clip from the stored state. With a system clip of 100 by 50 at the origin
    // and a recorded 40 by 40 rectangle at x 80, y 0, set under a translation of 10 to the right,
    // the rectangle covers device x 90 to 130, and the intersection leaves x 90 to 100 at height
    // 40.
    void apply()
    {
        bool clipped = !_system.isEmpty();
        if (clipped) {
            // The system region is in device coordinates, so it is set under the identity
            // transform. It replaces the clip left by the previous rebuild.
            _painter.setTransform(QTransform());
            _painter.setClipRegion(_system);
        } else {
            _painter.setClipping(false);
        }
        if (_enabled) {
            for (const Step &step : std::as_const(_steps)) {
                _painter.setTransform(step.transform);
                // Without a system clip the first step has to replace, so that nothing of the
                // former clip remains; later steps narrow the result.
                const Qt::ClipOperation op = clipped ? Qt::IntersectClip : Qt::ReplaceClip;
                if (step.path)
                    _painter.setClipPath(*step.path, op);
                else
                    _painter.setClipRegion(*step.region, op);
                clipped = true;
            }
        }
        // The steps above leave their own transform on the painter; drawing needs the current one
        // back.
        _painter.setTransform(_transform);
    }

    QPainter &_painter;
    QRegion _system;
    bool _enabled = false;
    QList<Step> _steps;
    QTransform _transform;
};

// Maps the recorded polygon mode to the painter call with the same fill rule. Polyline mode leaves
// the shape open and unfilled, and a mode outside the four cases draws nothing.
template <typename Point> void drawPolygon(QPainter &painter, const QVarLengthArray<Point, 16> &points, qint32 mode)
{
    const int count = int(points.size());
    switch (QPaintEngine::PolygonDrawMode(mode)) {
    case QPaintEngine::PolylineMode:
        painter.drawPolyline(points.constData(), count);
        break;
    case QPaintEngine::ConvexMode:
        painter.drawConvexPolygon(points.constData(), count);
        break;
    case QPaintEngine::OddEvenMode:
        painter.drawPolygon(points.constData(), count, Qt::OddEvenFill);
        break;
    case QPaintEngine::WindingMode:
        painter.drawPolygon(points.constData(), count, Qt::WindingFill);
        break;
    }
}

} // namespace

bool FrameReplay::open(const QString &path, QString *error)
{
    _file.setFileName(path);
    if (!_file.open(QIODevice::ReadOnly)) {
        *error = _file.errorString();
        return false;
    }
    const qint64 fileSize = _file.size();
    constexpr qint64 headerSize = 64;
    // A file shorter than the header is not mapped, so the magic below is compared only when its
    // bytes exist.
    _data = fileSize >= headerSize ? _file.map(0, fileSize) : nullptr;
    if (!_data || std::memcmp(_data, FrameRecording::magic, 4) != 0) {
        *error = QStringLiteral("not a frame recording");
        return false;
    }
    qint64 fields[7];
    // Seven 64-bit fields from byte 8 fill the header exactly: 8 + 7 * 8 = 64. Their order has to
    // match the binding below.
    std::memcpy(fields, _data + 8, sizeof fields);
    const auto [version, width, height, tablesAt, tablesSize, commandsAt, commandsSize] = fields;
    // The commands must follow the tables directly: tables at 4096 with size 1000 put the commands
    // at 5096, and 500 bytes of commands then need a file of at least 5596 bytes.
    if (version != FrameRecording::version || tablesAt < headerSize || tablesSize < 0 ||
        commandsAt != tablesAt + tablesSize || commandsSize < 0 || commandsAt + commandsSize > fileSize) {
        *error = QStringLiteral("a frame recording of another version, or cut short");
        return false;
    }
    _size = QSize(int(width), int(height));
    _commands = reinterpret_cast<const char *>(_data) + commandsAt;
    _commandsSize = commandsSize;

    // The stream reads the mapped tables without copying them; the order of reads below is the
    // table format.
    QDataStream in(QByteArray::fromRawData(reinterpret_cast<const char *>(_data) + tablesAt, qsizetype(tablesSize)));
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count; ++i) {
        qint64 offset = 0;
        qint32 length = 0;
        in >> offset >> length;
        // Strings must end before the tables begin. Length counts UTF-16 units, hence the factor
        // of two.
        if (offset < headerSize || length < 0 || offset + 2 * qint64(length) > tablesAt) {
            *error = QStringLiteral("a string of the recording lies outside its file");
            return false;
        }
        // The string borrows the mapped characters, so it is valid only while the file stays
        // mapped.
        _strings.append(QString::fromRawData(reinterpret_cast<const QChar *>(_data + offset), length));
    }
    in >> _pens >> _brushes >> _fonts >> _regions >> _paths >> count;
    for (qint32 i = 0; i < count; ++i) {
        qint32 format = 0, w = 0, h = 0;
        qint64 bytesPerLine = 0, offset = 0;
        double ratio = 1;
        QList<QRgb> colours;
        in >> format >> w >> h >> bytesPerLine >> ratio >> offset >> colours;
        // Pixels, too, must lie between header and tables: 50 lines of 400 bytes at offset 64 end
        // at 20064, so the tables may start no earlier.
        if (offset < headerSize || bytesPerLine < 0 || h < 0 || offset + bytesPerLine * h > tablesAt) {
            *error = QStringLiteral("an image of the recording lies outside its file");
            return false;
        }
        QImage image(_data + offset, w, h, bytesPerLine, QImage::Format(format));
        image.setColorTable(colours);
        image.setDevicePixelRatio(ratio);
        _images.append(image);
    }
    // Stream errors are sticky, so one check after the last read covers all the tables.
    if (in.status() != QDataStream::Ok) {
        *error = QStringLiteral("the recording's tables cannot be read");
        return false;
    }
    return true;
}

void FrameReplay::play(QPainter &painter) const
{
    painter.save();
    Reader in(_commands, _commandsSize);
    Clip clip(painter);
    const QRegion none;
    const QPainterPath empty;
    while (!in.atEnd()) {
        const auto op = Op(in.take<quint8>());
        switch (op) {
        case Op::SystemClip:
            clip.setSystem(_regions.value(in.take<qint32>()));
            break;
        case Op::Pen:
            // value() gives a default-constructed entry for an index outside the table, here and
            // in the other lookups that use it.
            painter.setPen(_pens.value(in.take<qint32>()));
            break;
        case Op::Brush:
            painter.setBrush(_brushes.value(in.take<qint32>()));
            break;
        case Op::BrushOrigin:
            painter.setBrushOrigin(in.take<QPointF>());
            break;
        case Op::Background: {
            painter.setBackground(_brushes.value(in.take<qint32>()));
            painter.setBackgroundMode(Qt::BGMode(in.take<qint32>()));
            break;
        }
        case Op::Transform: {
            // The doubles are in QTransform's row order, so m[6] and m[7] are the translation.
            const auto m = in.take<std::array<double, 9>>();
            clip.setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]));
            break;
        }
        case Op::ClipEnabled:
            clip.setEnabled(in.take<quint8>() != 0);
            break;
        case Op::ClipRegion: {
            const qint32 index = in.take<qint32>();
            // Clip keeps the address, so this must be a reference to the table entry itself;
            // value() would return a temporary that is gone by the next rebuild.
            const QRegion &region = index >= 0 && index < _regions.size() ? _regions[index] : none;
            clip.set(&region, nullptr, Qt::ClipOperation(in.take<qint32>()));
            break;
        }
        case Op::ClipPath: {
            const qint32 index = in.take<qint32>();
            const QPainterPath &path = index >= 0 && index < _paths.size() ? _paths[index] : empty;
            clip.set(nullptr, &path, Qt::ClipOperation(in.take<qint32>()));
            break;
        }
        case Op::Hints:
            // Setting hints only adds to those already on, so the old ones are cleared first: with
            // 1 on and 2 recorded, the painter would otherwise end up with 3.
            painter.setRenderHints(QPainter::RenderHints(0xffff), false);
            painter.setRenderHints(QPainter::RenderHints(int(in.take<quint32>())), true);
            break;
        case Op::Composition:
            painter.setCompositionMode(QPainter::CompositionMode(in.take<qint32>()));
            break;
        case Op::Opacity:
            painter.setOpacity(in.take<double>());
            break;
        case Op::RectsI: {
            const auto rects = in.takeAll<QRect>();
            painter.drawRects(rects.constData(), int(rects.size()));
            break;
        }
        case Op::RectsF: {
            const auto rects = in.takeAll<QRectF>();
            painter.drawRects(rects.constData(), int(rects.size()));
            break;
        }
        case Op::LinesI: {
            const auto lines = in.takeAll<QLine>();
            painter.drawLines(lines.constData(), int(lines.size()));
            break;
        }
        case Op::LinesF: {
            const auto lines = in.takeAll<QLineF>();
            painter.drawLines(lines.constData(), int(lines.size()));
            break;
        }
        case Op::PointsI: {
            const auto points = in.takeAll<QPoint>();
            painter.drawPoints(points.constData(), int(points.size()));
            break;
        }
        case Op::PointsF: {
            const auto points = in.takeAll<QPointF>();
            painter.drawPoints(points.constData(), int(points.size()));
            break;
        }
        case Op::EllipseI:
            painter.drawEllipse(in.take<QRect>());
            break;
        case Op::EllipseF:
            painter.drawEllipse(in.take<QRectF>());
            break;
        case Op::Path:
            painter.drawPath(_paths.value(in.take<qint32>()));
            break;
        case Op::PolygonI: {
            // Mode is read in its own statement because the evaluation order of function arguments
            // is unspecified, and it precedes the points in the stream.
            const auto mode = in.take<qint32>();
            drawPolygon(painter, in.takeAll<QPoint>(), mode);
            break;
        }
        case Op::PolygonF: {
            const auto mode = in.take<qint32>();
            drawPolygon(painter, in.takeAll<QPointF>(), mode);
            break;
        }
        case Op::Pixmap: {
            const auto target = in.take<QRectF>();
            const QImage &image = _images.value(in.take<qint32>());
            const auto source = in.take<QRectF>();
            // A one-bit pixmap is drawn in the pen's colour; any other pixmap is its image.
            if (image.depth() == 1)
                painter.drawPixmap(target, QPixmap::fromImage(image), source);
            else
                painter.drawImage(target, image, source);
            break;
        }
        case Op::TiledPixmap: {
            const auto target = in.take<QRectF>();
            const QImage &image = _images.value(in.take<qint32>());
            painter.drawTiledPixmap(target, QPixmap::fromImage(image), in.take<QPointF>());
            break;
        }
        case Op::Image: {
            const auto target = in.take<QRectF>();
            const QImage &image = _images.value(in.take<qint32>());
            const auto source = in.take<QRectF>();
            painter.drawImage(target, image, source, Qt::ImageConversionFlags(int(in.take<quint32>())));
            break;
        }
        case Op::Text: {
            const auto baseline = in.take<QPointF>();
            const QString &text = _strings.value(in.take<qint32>());
            // Each text record names its own font, so no font state is carried between records.
            painter.setFont(_fonts.value(in.take<qint32>()));
            painter.drawText(baseline, text);
            break;
        }
        default:
            // Records carry no length, so the start of the next one cannot be found after an
            // unknown opcode. The painter's state is restored on this exit as well.
            qWarning("FrameReplay: unknown record %d; the rest of the recording is skipped", int(op));
            painter.restore();
            return;
        }
    }
    if (in.failed())
        qWarning("FrameReplay: the recording is cut short");
    painter.restore();
}
