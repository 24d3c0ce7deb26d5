#pragma once

#include "live/screen_share.h"
#include "media/gst_ref.h"

#include <gst/video/video.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The viewer's pictures of the other desk's screen, made from the decoded 4:4:4 video on the streaming
// thread. Only the bands of rows that differ from the picture before are converted to 32-bit pixels, and
// each picture says which parts changed, so that the window repaints only those. The pixels live in a few
// buffers that the window holds while it paints one; a buffer is written again only once nobody holds it.
class ScreenCanvas {
public:
    ScreenCanvas();
    ~ScreenCanvas();
    ScreenCanvas(const ScreenCanvas &) = delete;
    ScreenCanvas &operator=(const ScreenCanvas &) = delete;

    // The picture for a decoded sample (Y444), or nothing when nothing changed or every buffer is held
    // (the changes then go with the next picture). Takes over the sample.
    std::optional<ScreenFrame> take(GstSample *sample);

    static constexpr int buffers = 3;

private:
    struct Buffer {
        std::shared_ptr<std::vector<uint8_t>> pixels;
        uint64_t version = 0; // the picture it holds; 0: none yet
    };
    struct Decoded;

    uint64_t _changedSince(uint64_t version) const;
    void _release();

    std::unique_ptr<Decoded> _previous;
    int _width = 0;
    int _height = 0;
    int _bandHeight = 16;
    int _bands = 0;
    uint64_t _version = 0;
    // The bands each recent picture changed, by version (a ring).
    std::array<uint64_t, 32> _history{};
    uint64_t _unsent = 0; // bands changed since the last picture that went out
    std::array<Buffer, buffers> _buffers;
};
