/*
 * Turns decoded Y444 samples into 32-bit pictures, converting only what changed. take() cuts the
 * picture into at most 64 bands of rows, compares them with the sample kept from the call before,
 * and gives each picture that differs a version, whose band mask goes into a ring. A free pixel
 * buffer may lag several versions, so _changedSince() collects the bands it has to catch up on.
 * _unsent separately gathers the bands to report with the next frame that goes out.
 */
#include "screen_canvas.h"

#include "media/screen_pixels.h"

#include <QRect>

#include <cstring>

// Keeps a sample and the mapping of its planes together: they are read during its own call to
// take() and, as _previous, when the next sample is compared with it.
struct ScreenCanvas::Decoded {
    GstSample *sample = nullptr;
    GstVideoFrame frame{};
    ~Decoded()
    {
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
};

ScreenCanvas::ScreenCanvas() = default;
ScreenCanvas::~ScreenCanvas() = default;

// Version 0, or one that lies 32 or more pictures back, gives all bands, as the ring is not relied
// on for such a gap. Otherwise the masks after it are joined: from version 5 to 7, those of 6 and
// 7.
uint64_t ScreenCanvas::_changedSince(uint64_t version) const
{
    // Shifting a 64-bit value by 64 is undefined, so a full set of 64 bands gets its mask without
    // a shift.
    const uint64_t all = _bands >= 64 ? ~uint64_t(0) : (uint64_t(1) << _bands) - 1;
    if (version == 0 || _version - version >= _history.size())
        return all;
    uint64_t bands = 0;
    for (uint64_t v = version + 1; v <= _version; ++v)
        bands |= _history[v % _history.size()];
    return bands;
}

std::optional<ScreenFrame> ScreenCanvas::take(GstSample *sample)
{
    auto decoded = std::make_unique<Decoded>();
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_Y444 ||
        !gst_video_frame_map(&decoded->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        gst_sample_unref(sample);
        return std::nullopt;
    }
    decoded->sample = sample;
    const int width = GST_VIDEO_FRAME_WIDTH(&decoded->frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&decoded->frame);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&decoded->frame, 0);
    // Without a previous picture the test must stop before its stride is read. A new stride counts
    // as a new size, because the comparison steps through both pictures with one stride.
    const bool resized = width != _width || height != _height || !_previous ||
                         stride != GST_VIDEO_FRAME_PLANE_STRIDE(&_previous->frame, 0);
    if (resized) {
        _width = width;
        _height = height;
        // At most 64 bands, so that a mask of them fits in 64 bits.
        _bandHeight = std::max(16, (height + 63) / 64);
        // 1080 rows give bands of 17 rows and 64 of them, the last with only 9 rows.
        _bands = (height + _bandHeight - 1) / _bandHeight;
        for (Buffer &buffer : _buffers)
            buffer = Buffer{};
    }
    // The bands whose rows differ from the picture before, in any plane.
    uint64_t changed = 0;
    for (int band = 0; band < _bands; ++band) {
        const int first = band * _bandHeight;
        const int rows = std::min(_bandHeight, height - first);
        bool differs = resized;
        for (int plane = 0; plane < 3 && !differs; ++plane) {
            const auto *now = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&decoded->frame, plane));
            const auto *before = static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&_previous->frame, plane));
            for (int row = first; row < first + rows && !differs; ++row)
                differs = std::memcmp(now + std::size_t(row) * std::size_t(stride),
                                      before + std::size_t(row) * std::size_t(stride), std::size_t(width)) != 0;
        }
        if (differs)
            changed |= uint64_t(1) << band;
    }
    _previous = std::move(decoded);
    if (!changed)
        return std::nullopt;
    ++_version;
    _history[_version % _history.size()] = changed;
    _unsent |= changed;

    // A buffer nobody else holds, the one with the newest picture first (the least to convert).
    Buffer *free = nullptr;
    for (Buffer &buffer : _buffers) {
        if ((!buffer.pixels || buffer.pixels.use_count() == 1) && (!free || buffer.version > free->version))
            free = &buffer;
    }
    if (!free)
        return std::nullopt;
    const int pixelStride = width * 4;
    if (!free->pixels)
        free->pixels = std::make_shared<std::vector<uint8_t>>(std::size_t(pixelStride) * std::size_t(height));
    const ScreenPixels::ConstPlanes planes{
        static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&_previous->frame, 0)),
        static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&_previous->frame, 1)),
        static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&_previous->frame, 2)), stride};
    // The buffer's own lag decides here, not just this picture's changes: if it holds version 5
    // and band 2 changed in 6 and band 9 in 7, both are converted.
    const uint64_t stale = _changedSince(free->version);
    for (int band = 0; band < _bands; ++band) {
        if (!(stale & (uint64_t(1) << band)))
            continue;
        const int first = band * _bandHeight;
        const int rows = std::min(_bandHeight, height - first);
        ScreenPixels::fromY444(planes, first, width, rows, free->pixels->data() + std::size_t(first) * pixelStride,
                               pixelStride);
    }
    free->version = _version;

    ScreenFrame frame{free->pixels, free->pixels->data(), width, height, pixelStride, {}};
    // The changed bands as runs of rows across the whole width.
    for (int band = 0; band < _bands;) {
        if (!(_unsent & (uint64_t(1) << band))) {
            ++band;
            continue;
        }
        const int start = band;
        while (band < _bands && (_unsent & (uint64_t(1) << band)))
            ++band;
        const int top = start * _bandHeight;
        frame.changed.append(QRect(0, top, width, std::min(height, band * _bandHeight) - top));
    }
    _unsent = 0;
    return frame;
}
