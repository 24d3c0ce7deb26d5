#pragma once

#include <cstdint>

// The shared screen's pixels on their way to the encoder: 32-bit B, G, R, x pixels into three full planes of
// Y, Cb and Cr (4:4:4, so that text keeps its coloured edges), full range, BT.709 matrix; and back on the
// viewer. In fixed point; each way about 0.7 ms for a 1280 by 800 screen with SSE2, which every x86-64
// processor has.
namespace ScreenPixels {

struct Planes {
    uint8_t *y;
    uint8_t *cb;
    uint8_t *cr;
    int stride; // of each plane, in bytes
};

// Converts `width` by `height` pixels, rows `sourceStride` bytes apart, into the planes at (x, y).
void toY444(const uint8_t *bgrx, int sourceStride, int width, int height, const Planes &planes, int x, int y);

// One pixel, as the conversion above computes it (for tests and for the last pixels of a row).
void pixelToY444(uint8_t blue, uint8_t green, uint8_t red, uint8_t *y, uint8_t *cb, uint8_t *cr);

// The way back, on the viewer: `height` rows of `width` pixels of the planes, from row `y`, into 32-bit B, G,
// R, x pixels (x set to 255), rows `targetStride` bytes apart, the first at `bgrx`.
struct ConstPlanes {
    const uint8_t *y;
    const uint8_t *cb;
    const uint8_t *cr;
    int stride;
};
void fromY444(const ConstPlanes &planes, int y, int width, int height, uint8_t *bgrx, int targetStride);
void pixelFromY444(uint8_t y, uint8_t cb, uint8_t cr, uint8_t *bgrx);

} // namespace ScreenPixels
