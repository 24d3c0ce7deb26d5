/*
 * Turns painting into a file for playback: drawing calls become a byte stream of commands, while
 * pens, brushes, fonts, strings, regions, paths and images go into tables that the commands refer
 * to by index. FrameRecorder is the paint device and hands its RecordingEngine to the painter,
 * which reports state changes and drawing calls to it. Both go into one stream, so its order is
 * the painting order, and an index means something only with the tables of the same engine. save()
 * then writes pixels, strings, tables and commands behind a fixed header.
 */
#include "frame_recording.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QHash>
#include <QPaintEngine>
#include <QPixmap>
#include <QSaveFile>
#include <QTextItem>
#include <QTransform>

#include <cstring>
#include <optional>
#include <type_traits>

using FrameRecording::Op;

namespace {

// Distinct values in the order first met; each is kept once and named by its index.
template <typename T> class Table {
public:
    qint32 indexOf(const T &value)
    {
        // The key is the value's QDataStream form, so T needs stream output but no hash or
        // equality of its own. Two values are the same entry when they serialise to the same
        // bytes.
        QByteArray key;
        QDataStream out(&key, QIODevice::WriteOnly);
        out << value;
        auto found = _index.constFind(key);
        if (found != _index.constEnd())
            return *found;
        // The size before the append is the new index: the first value gets 0, the next different
        // one 1, and the first met again returns 0. Entries must keep their places, because
        // commands already written refer to them.
        const qint32 index = qint32(values.size());
        values.append(value);
        _index.insert(key, index);
        return index;
    }

    QList<T> values;

private:
    QHash<QByteArray, qint32> _index;
};

} // namespace

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine()
        : QPaintEngine(AllFeatures)
    {}

    bool begin(QPaintDevice *) override
    {
        // Forgetting the clip makes the first record of a painting session state it again, even if
        // it has not changed. Commands and tables are not cleared, so a second session on the same
        // device adds to the first.
        _systemClip.reset();
        return true;
    }

    bool end() override { return true; }

    void updateState(const QPaintEngineState &state) override
    {
        // The painter hands a clip over at once, with whatever else changed since its last call: the clip comes
        // last, after the transform and the render hints it was set under (anti-aliased or not).
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen) {
            if (state.pen().brush().style() == Qt::TexturePattern)
                ++approximations;
            put(Op::Pen, pens.indexOf(state.pen()));
        }
        if (flags & DirtyBrush) {
            if (state.brush().style() == Qt::TexturePattern)
                ++approximations;
            put(Op::Brush, brushes.indexOf(state.brush()));
        }
        if (flags & DirtyBrushOrigin)
            put(Op::BrushOrigin, state.brushOrigin());
        // Brush and mode share one record, so a change of either writes both.
        if (flags & (DirtyBackground | DirtyBackgroundMode))
            put(Op::Background, brushes.indexOf(state.backgroundBrush()), qint32(state.backgroundMode()));
        if (flags & DirtyTransform) {
            const QTransform t = state.transform();
            // All nine elements are kept, so projective transforms survive. The array reaches
            // putRaw() by reference, which makes sizeof 72 bytes and not the size of a pointer.
            const double m[9] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
            put(Op::Transform, m);
        }
        if (flags & DirtyHints)
            put(Op::Hints, quint32(state.renderHints()));
        if (flags & DirtyCompositionMode)
            put(Op::Composition, qint32(state.compositionMode()));
        if (flags & DirtyOpacity)
            put(Op::Opacity, double(state.opacity()));
        if (flags & DirtyClipEnabled)
            put(Op::ClipEnabled, quint8(state.isClipEnabled()));
        if (flags & DirtyClipRegion)
            put(Op::ClipRegion, regions.indexOf(state.clipRegion()), qint32(state.clipOperation()));
        if (flags & DirtyClipPath)
            put(Op::ClipPath, paths.indexOf(state.clipPath()), qint32(state.clipOperation()));
    }

    void drawRects(const QRect *rects, int count) override { putAll(Op::RectsI, rects, count); }
    void drawRects(const QRectF *rects, int count) override { putAll(Op::RectsF, rects, count); }
    void drawLines(const QLine *lines, int count) override { putAll(Op::LinesI, lines, count); }
    void drawLines(const QLineF *lines, int count) override { putAll(Op::LinesF, lines, count); }
    void drawPoints(const QPoint *points, int count) override { putAll(Op::PointsI, points, count); }
    void drawPoints(const QPointF *points, int count) override { putAll(Op::PointsF, points, count); }
    void drawEllipse(const QRect &rect) override { put(Op::EllipseI, rect); }
    void drawEllipse(const QRectF &rect) override { put(Op::EllipseF, rect); }
    void drawPath(const QPainterPath &path) override { put(Op::Path, paths.indexOf(path)); }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        // put() writes any clip change, the op and the mode; the putAll() without an op then adds
        // count and points to the same record. Nothing may be written between the two calls.
        put(Op::PolygonI, qint32(mode));
        putAll(points, count);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        put(Op::PolygonF, qint32(mode));
        putAll(points, count);
    }

    void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override
    {
        // imageIndex() only touches the image table, never the command stream, so it can run while
        // the operands are being gathered.
        put(Op::Pixmap, target, imageIndex(pixmap.toImage()), source);
    }
    void drawTiledPixmap(const QRectF &target, const QPixmap &pixmap, const QPointF &offset) override
    {
        put(Op::TiledPixmap, target, imageIndex(pixmap.toImage()), offset);
    }
    void drawImage(const QRectF &target, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override
    {
        put(Op::Image, target, imageIndex(image), source, quint32(flags));
    }

    void drawTextItem(const QPointF &baseline, const QTextItem &item) override
    {
        // The painter draws underlines and the like itself, around the run.
        QFont font = item.font();
        // Cleared on a copy of the font; left set, these lines would be recorded twice, with the
        // text and as the painter's own drawing.
        font.setUnderline(false);
        font.setOverline(false);
        font.setStrikeOut(false);
        // Right-to-left runs are laid out again left to right; a run without characters (a glyph run) is lost.
        if ((item.renderFlags() & QTextItem::RightToLeft) || item.text().isEmpty())
            ++approximations;
        put(Op::Text, baseline, strings.indexOf(item.text()), fonts.indexOf(font));
    }

    Type type() const override { return User; }

    QByteArray commands;
    Table<QString> strings;
    Table<QPen> pens;
    Table<QBrush> brushes;
    Table<QFont> fonts;
    Table<QRegion> regions;
    Table<QPainterPath> paths;
    QList<QImage> images;
    // Counts occurrences, not distinct values: the same textured brush set three times adds three.
    int approximations = 0;

private:
    template <typename T> void putRaw(const T &value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        // Operands are packed in native byte order without padding, so they may lie unaligned: a
        // pen record is 1 + 4 = 5 bytes. The operand's type fixes its width in the stream, which
        // is why callers cast to types such as qint32 and quint8.
        commands.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    // Every record comes after the system clip it was made under.
    void syncSystemClip()
    {
        // No dirty flag announces a change of the system clip, so it is compared before each
        // record. The optional is empty after begin(), which forces the first one out.
        const QRegion clip = systemClip();
        if (_systemClip && *_systemClip == clip)
            return;
        _systemClip = clip;
        putRaw(quint8(Op::SystemClip));
        putRaw(regions.indexOf(clip));
    }
    template <typename... T> void put(Op op, const T &...operands)
    {
        syncSystemClip();
        putRaw(quint8(op));
        (putRaw(operands), ...);
    }
    template <typename T> void putAll(const T *items, int count)
    {
        // The count comes first so that a reader knows where the record ends. Two QRects give 1 +
        // 4 + 2 * 16 = 37 bytes with the op.
        putRaw(qint32(count));
        commands.append(reinterpret_cast<const char *>(items), qsizetype(sizeof(T)) * count);
    }
    template <typename T> void putAll(Op op, const T *items, int count)
    {
        syncSystemClip();
        putRaw(quint8(op));
        putAll(items, count);
    }

    // Images are told apart by their content: a pixmap painted again in place keeps its cache key.
    qint32 imageIndex(const QImage &image)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        QByteArray key = hash.result();
        // Append keeps the digest at the front of the key; plain WriteOnly would start writing
        // over it.
        QDataStream out(&key, QIODevice::Append);
        // Equal bytes can still be different pictures: 8x2 and 4x4 images at 32 bits per pixel
        // both hold 64 bytes. Format, size, ratio and colour table tell them apart.
        out << qint32(image.format()) << image.size() << image.devicePixelRatio() << image.colorTable();
        auto found = _imageIndex.constFind(key);
        if (found != _imageIndex.constEnd())
            return *found;
        const qint32 index = qint32(images.size());
        images.append(image);
        _imageIndex.insert(key, index);
        return index;
    }

    QHash<QByteArray, qint32> _imageIndex;
    std::optional<QRegion> _systemClip;
};

FrameRecorder::FrameRecorder(QSize size, int logicalDpiX, int logicalDpiY, qreal devicePixelRatio)
    : _size(size)
    , _dpiX(logicalDpiX)
    , _dpiY(logicalDpiY)
    , _ratio(devicePixelRatio)
    , _engine(std::make_unique<RecordingEngine>())
{}

FrameRecorder::~FrameRecorder() = default;

QPaintEngine *FrameRecorder::paintEngine() const
{
    return _engine.get();
}

int FrameRecorder::approximations() const
{
    return _engine->approximations;
}

int FrameRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return _size.width();
    case PdmHeight:
        return _size.height();
    case PdmWidthMM:
        // Pixels to millimetres through the resolution: 1280 pixels at 96 dpi give 338.67, rounded
        // to 339. The resolution must not be 0.
        return qRound(_size.width() * 25.4 / _dpiX);
    case PdmHeightMM:
        return qRound(_size.height() * 25.4 / _dpiY);
    case PdmNumColors:
        return 0;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return _dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return _dpiY;
    case PdmDevicePixelRatio:
        return qRound(_ratio);
    case PdmDevicePixelRatioScaled:
        // The scaled metric carries the fraction that the whole-number one loses: a ratio of 1.5
        // is reported as 2 above, but here as 1.5 times Qt's fixed scale.
        return qRound(_ratio * devicePixelRatioFScale());
    }
    return 0;
}

bool FrameRecorder::save(const QString &path, QString *error) const
{
    constexpr qint64 headerSize = 64;
    // Rounds up to a multiple of 64 and leaves exact multiples alone: 64 stays 64, 65 becomes 128.
    const auto aligned = [](qint64 at) { return (at + 63) & ~qint64(63); };
    QByteArray body; // everything after the header
    // Offsets count from the start of the file, header included. The body is captured by
    // reference, so each call gives the current end.
    const auto at = [&] { return headerSize + body.size(); };

    QList<qint64> imageOffsets;
    for (const QImage &image : std::as_const(_engine->images)) {
        body.resize(aligned(at()) - headerSize, '\0');
        imageOffsets.append(at());
        body.append(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    }
    // Strings: UTF-16, each at an even offset.
    body.resize(aligned(at()) - headerSize, '\0');
    QList<qint64> stringOffsets;
    for (const QString &text : std::as_const(_engine->strings.values)) {
        stringOffsets.append(at());
        body.append(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    }
    const qint64 tablesAt = at();
    {
        QByteArray tables;
        QDataStream out(&tables, QIODevice::WriteOnly);
        out << qint32(stringOffsets.size());
        for (qsizetype i = 0; i < stringOffsets.size(); ++i)
            out << stringOffsets[i] << qint32(_engine->strings.values[i].size());
        // QList streams its own length first, while strings and images need the explicit counts
        // because their entries are written field by field.
        out << _engine->pens.values << _engine->brushes.values << _engine->fonts.values << _engine->regions.values
            << _engine->paths.values;
        out << qint32(_engine->images.size());
        for (qsizetype i = 0; i < _engine->images.size(); ++i) {
            const QImage &image = _engine->images[i];
            out << qint32(image.format()) << qint32(image.width()) << qint32(image.height())
                << qint64(image.bytesPerLine()) << double(image.devicePixelRatio()) << imageOffsets[i]
                << image.colorTable();
        }
        body.append(tables);
    }
    const qint64 commandsAt = at();
    body.append(_engine->commands);

    QByteArray header(headerSize, '\0');
    // Seven 8-byte fields after the first 8 bytes fill the 64-byte header exactly; another field
    // needs a larger headerSize, or the copy below runs past the buffer.
    const qint64 fields[] = {
        qint64(FrameRecording::version), _size.width(), _size.height(), tablesAt, commandsAt - tablesAt, commandsAt,
        qint64(_engine->commands.size())};
    std::memcpy(header.data(), FrameRecording::magic, 4);
    std::memcpy(header.data() + 8, fields, sizeof fields);
    // QSaveFile replaces the target only on commit(), so a failed write leaves an existing
    // recording as it was. The caller must pass a valid error pointer, which is written only on
    // failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() || file.write(body) != body.size() ||
        !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
