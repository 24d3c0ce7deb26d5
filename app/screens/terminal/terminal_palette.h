#pragma once

#include "theme/app_theme.h"

#include <QRgb>

#include <array>

// The live terminal's colours: the sixteen a program names by number (the eight of ANSI and their bright
// twins), in the theme's tones, then xterm's colour cube and grey ramp for 16 to 255; the default text on
// the console's near-black, the cursor in the accent.
namespace TerminalPalette {

inline constexpr std::array<QRgb, 16> basic = {
    0xFF1E293B, 0xFFEF4444, 0xFF10B981, 0xFFF59E0B, 0xFF3B82F6, 0xFFA855F7, 0xFF06B6D4, 0xFFCBD5E1,
    0xFF64748B, 0xFFF87171, 0xFF34D399, 0xFFFCD34D, 0xFF60A5FA, 0xFFC084FC, 0xFF22D3EE, 0xFFF8FAFC,
};
inline constexpr QRgb foreground = 0xFFE2E8F0;
inline constexpr QRgb background = AppTheme::sessionBody;
inline constexpr QRgb cursor = AppTheme::accent;
inline constexpr QRgb selection = 0xFF1D4ED8;

// Colour `index` of the 256.
constexpr QRgb indexed(int index)
{
    if (index < 16)
        return basic[size_t(index)];
    if (index < 232) {
        const int cube = index - 16;
        const auto level = [](int step) { return step == 0 ? 0 : 55 + step * 40; };
        return qRgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    const int grey = 8 + (index - 232) * 10;
    return qRgb(grey, grey, grey);
}

} // namespace TerminalPalette
