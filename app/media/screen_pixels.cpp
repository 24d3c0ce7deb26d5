/*
 * Converts between 32-bit pixels and three full planes of Y, Cb and Cr, in integer arithmetic with
 * coefficients scaled by a power of two. Both directions have the same shape: with SSE2 a vector
 * loop takes 4 or 8 pixels at a time and a scalar loop finishes the row; without SSE2 the scalar
 * loop does all of it. Both loops use the same coefficients, rounding and clamping, so a pixel's
 * value does not depend on its place in the row. A change to one has to go into the other.
 */
#include "screen_pixels.h"

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ScreenPixels {

namespace {

// BT.709 in 15 bits: each row sums to 32768 (Y) or 0 (Cb, Cr), so white stays 255 and grey has no colour.
constexpr int yR = 6967, yG = 23436, yB = 2365;
// The coefficients have to fit a signed 16-bit word, the size in which pmaddwd takes them.
constexpr int cbR = -3754, cbG = -12630, cbB = 16384;
constexpr int crR = 16384, crG = -14882, crB = -1502;
constexpr int half = 1 << 14;
constexpr int chromaOffset = (128 << 15) + half;

// Rounding can go one past the top: pure blue gives Cb = (16384 * 255 + 4210688) >> 15 = 256,
// which must become 255 and not wrap to 0.
uint8_t clamped(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : uint8_t(value);
}

} // namespace

void pixelToY444(uint8_t blue, uint8_t green, uint8_t red, uint8_t *y, uint8_t *cb, uint8_t *cr)
{
    *y = clamped((yR * red + yG * green + yB * blue + half) >> 15);
    *cb = clamped((cbR * red + cbG * green + cbB * blue + chromaOffset) >> 15);
    *cr = clamped((crR * red + crG * green + crB * blue + chromaOffset) >> 15);
}

// The three planes share one stride and get the same offset, while the source is read from its own
// first row, so an area captured by itself can go to its place in a whole picture.
void toY444(const uint8_t *bgrx, int sourceStride, int width, int height, const Planes &planes, int x, int y)
{
#ifdef __SSE2__
    // Each pixel's B, G, R, x as four 16-bit values; pmaddwd with (cB, cG, cR, 0) gives B*cB + G*cG and R*cR,
    // which one more addition joins.
    const __m128i zero = _mm_setzero_si128();
    // _mm_set_epi16 takes the highest word first, so in memory order this is B, G, R, x; the 0
    // keeps the unused byte out of the sum.
    const __m128i coefficientsY = _mm_set_epi16(0, yR, yG, yB, 0, yR, yG, yB);
    const __m128i coefficientsCb = _mm_set_epi16(0, cbR, cbG, cbB, 0, cbR, cbG, cbB);
    const __m128i coefficientsCr = _mm_set_epi16(0, crR, crG, crB, 0, crR, crG, crB);
    const __m128i roundY = _mm_set1_epi32(half);
    const __m128i roundChroma = _mm_set1_epi32(chromaOffset);
    // low holds pixels 0 and 1, high pixels 2 and 3, each as a B and G sum followed by an R
    // product. The shuffles gather the four sums and the four products in pixel order; the float
    // casts only relabel the bits.
    const auto sumPairs = [](__m128i low, __m128i high) {
        const __m128 a = _mm_castsi128_ps(low);
        const __m128 b = _mm_castsi128_ps(high);
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    };
    // The two saturating packs clamp as clamped() does: 256 becomes 255, a negative value 0. The
    // low 32 bits then hold the four results in pixel order.
    const auto fourBytes = [](__m128i values) {
        const __m128i words = _mm_packs_epi32(values, values);
        const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        return packed;
    };
#endif
    for (int row = 0; row < height; ++row) {
        const uint8_t *pixel = bgrx + std::size_t(row) * std::size_t(sourceStride);
        const std::size_t start = std::size_t(y + row) * std::size_t(planes.stride) + std::size_t(x);
        uint8_t *rowY = planes.y + start;
        uint8_t *rowCb = planes.cb + start;
        uint8_t *rowCr = planes.cr + start;
        int column = 0;
#ifdef __SSE2__
        // The load reads 16 bytes, hence the test for four whole pixels; a width of 1366 leaves
        // two for the scalar loop.
        for (; column + 4 <= width; column += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixel + 4 * column));
            const __m128i low = _mm_unpacklo_epi8(four, zero);
            const __m128i high = _mm_unpackhi_epi8(four, zero);
            const __m128i valueY = _mm_srai_epi32(
                _mm_add_epi32(sumPairs(_mm_madd_epi16(low, coefficientsY), _mm_madd_epi16(high, coefficientsY)),
                              roundY),
                15);
            const __m128i valueCb = _mm_srai_epi32(
                _mm_add_epi32(sumPairs(_mm_madd_epi16(low, coefficientsCb), _mm_madd_epi16(high, coefficientsCb)),
                              roundChroma),
                15);
            const __m128i valueCr = _mm_srai_epi32(
                _mm_add_epi32(sumPairs(_mm_madd_epi16(low, coefficientsCr), _mm_madd_epi16(high, coefficientsCr)),
                              roundChroma),
                15);
            const int bytesY = fourBytes(valueY);
            const int bytesCb = fourBytes(valueCb);
            const int bytesCr = fourBytes(valueCr);
            std::memcpy(rowY + column, &bytesY, 4);
            std::memcpy(rowCb + column, &bytesCb, 4);
            std::memcpy(rowCr + column, &bytesCr, 4);
        }
#endif
        for (; column < width; ++column) {
            const uint8_t *bytes = pixel + 4 * column;
            pixelToY444(bytes[0], bytes[1], bytes[2], rowY + column, rowCb + column, rowCr + column);
        }
    }
}

namespace {

// The inverse matrix in 14 bits.
constexpr int rCr = 25802;              // 1.5748
constexpr int gCb = -3069, gCr = -7670; // -0.1873, -0.4681
// The largest coefficient, and the reason for 14 bits: in 15 it would be about 60804, beyond a
// signed 16-bit word.
constexpr int bCb = 30402;              // 1.8556
constexpr int one = 1 << 14;

} // namespace

// Grey (cb and cr 128) gives y back in all three channels. For y 100, cb 128 and cr 138, red is
// (1646592 + 258020) >> 14 = 116, green 95 and blue 100.
void pixelFromY444(uint8_t y, uint8_t cb, uint8_t cr, uint8_t *bgrx)
{
    const int luma = y * one + (one >> 1);
    const int blue = cb - 128;
    const int red = cr - 128;
    bgrx[0] = clamped((luma + bCb * blue) >> 14);
    bgrx[1] = clamped((luma + gCb * blue + gCr * red) >> 14);
    bgrx[2] = clamped((luma + rCr * red) >> 14);
    bgrx[3] = 255;
}

void fromY444(const ConstPlanes &planes, int y, int width, int height, uint8_t *bgrx, int targetStride)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(128);
    const __m128i lumaAndRed = _mm_set_epi16(rCr, one, rCr, one, rCr, one, rCr, one);
    const __m128i lumaAndBlue = _mm_set_epi16(bCb, one, bCb, one, bCb, one, bCb, one);
    const __m128i blueAndRed = _mm_set_epi16(gCr, gCb, gCr, gCb, gCr, gCb, gCr, gCb);
    const __m128i round = _mm_set1_epi32(one >> 1);
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    // Four pixels' channel from (a, b) pairs and their coefficients, in 32 bits, rounded and scaled back.
    const auto channel = [&](__m128i pairs, __m128i coefficients) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, coefficients), round), 14);
    };
#endif
    for (int row = 0; row < height; ++row) {
        // The row offset applies to the planes alone; a caller that fills part of a picture moves
        // the target itself, as ScreenCanvas::take() does for each band.
        const std::size_t at = std::size_t(y + row) * std::size_t(planes.stride);
        const uint8_t *rowY = planes.y + at;
        const uint8_t *rowCb = planes.cb + at;
        const uint8_t *rowCr = planes.cr + at;
        uint8_t *out = bgrx + std::size_t(row) * std::size_t(targetStride);
        int column = 0;
#ifdef __SSE2__
        // Each load takes exactly 8 bytes of a plane, so no row is read past its width.
        for (; column + 8 <= width; column += 8) {
            const __m128i luma =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(rowY + column)), zero);
            const __m128i blue = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(rowCb + column)), zero), offset);
            const __m128i red = _mm_sub_epi16(
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(rowCr + column)), zero), offset);
            const __m128i lumaRedLow = _mm_unpacklo_epi16(luma, red);
            const __m128i lumaRedHigh = _mm_unpackhi_epi16(luma, red);
            const __m128i lumaBlueLow = _mm_unpacklo_epi16(luma, blue);
            const __m128i lumaBlueHigh = _mm_unpackhi_epi16(luma, blue);
            const __m128i chromaLow = _mm_unpacklo_epi16(blue, red);
            const __m128i chromaHigh = _mm_unpackhi_epi16(blue, red);
            // Green: Y * one + Cb * gCb + Cr * gCr, the luma part as a pair with a zero.
            const __m128i lumaZeroLow = _mm_unpacklo_epi16(luma, zero);
            const __m128i lumaZeroHigh = _mm_unpackhi_epi16(luma, zero);
            // pmaddwd joins two products and green has three, so luma is scaled by a shift of 14
            // instead, which equals multiplying by one.
            const __m128i greenLow = _mm_srai_epi32(
                _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(chromaLow, blueAndRed), _mm_slli_epi32(lumaZeroLow, 14)),
                              round),
                14);
            const __m128i greenHigh = _mm_srai_epi32(
                _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(chromaHigh, blueAndRed), _mm_slli_epi32(lumaZeroHigh, 14)),
                              round),
                14);
            // Values may still lie below 0 or above 255 here, but they fit 16 bits; the unsigned
            // packs below clamp them.
            const __m128i r16 = _mm_packs_epi32(channel(lumaRedLow, lumaAndRed), channel(lumaRedHigh, lumaAndRed));
            const __m128i g16 = _mm_packs_epi32(greenLow, greenHigh);
            const __m128i b16 = _mm_packs_epi32(channel(lumaBlueLow, lumaAndBlue), channel(lumaBlueHigh, lumaAndBlue));
            const __m128i r8 = _mm_packus_epi16(r16, r16);
            const __m128i g8 = _mm_packus_epi16(g16, g16);
            const __m128i b8 = _mm_packus_epi16(b16, b16);
            // Bytes pair up as B, G and as R, 255; interleaving these pairs as 16-bit words gives
            // B, G, R, 255 for each pixel, 32 bytes for the eight.
            const __m128i blueGreen = _mm_unpacklo_epi8(b8, g8);
            const __m128i redOpaque = _mm_unpacklo_epi8(r8, opaque);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * column), _mm_unpacklo_epi16(blueGreen, redOpaque));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * column + 16),
                             _mm_unpackhi_epi16(blueGreen, redOpaque));
        }
#endif
        for (; column < width; ++column)
            pixelFromY444(rowY[column], rowCb[column], rowCr[column], out + 4 * column);
    }
}

} // namespace ScreenPixels
