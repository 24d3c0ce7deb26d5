#pragma once

#include "app_export.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The client's one look: a dark theme on a near-black blue with a blue primary and a cyan accent. Screens
// draw from these named colours rather than new literals.
namespace AppTheme {

constexpr QRgb windowBackground = 0xFF060A14;
constexpr QRgb rail = 0xFF050811;
constexpr QRgb surface = 0xFF0B1220; // cards, panels, header bars, input fields
constexpr QRgb dialog = 0xFF0F172A;  // dialog backgrounds, the live-session box
constexpr QRgb sessionBody = 0xFF030712;
constexpr QRgb border = 0xFF152238;
constexpr QRgb primary = 0xFF0066FF;
constexpr QRgb navSelected = 0xFF0B4FB3;
constexpr QRgb accent = 0xFF00E5FF; // cyan: icons, desk IDs, durations
constexpr QRgb live = 0xFF00F076;   // green: connected, live
constexpr QRgb acceptGreen = 0xFF10B981;
constexpr QRgb danger = 0xFFEF4444; // red: end session, errors
constexpr QRgb redAccent = 0xFFFF5252;
constexpr QRgb textSecondary = 0xFF94A3B8;
constexpr QRgb textTertiary = 0xFF5A6980;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb error = 0xFFCF6679;
constexpr QRgb background = 0xFF121212;
constexpr QRgb defaultNotice = 0xFF323232;

// "#rrggbb" or "rgba(r,g,b,a)" for style sheets.
QString css(QRgb colour);
QString css(QRgb colour, qreal opacity);
QColor withOpacity(QRgb colour, qreal opacity);

struct Theme {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// Colours one widget through its palette (cheap, unlike a style sheet of its own): its text, or its
// filled background.
MARLOX_APP_EXPORT void setTextColor(QWidget *widget, QRgb colour);
MARLOX_APP_EXPORT void setBackground(QWidget *widget, QRgb colour);

// Builds the dark theme: palette, Inter when installed (the default face otherwise), one style sheet.
MARLOX_APP_EXPORT Theme darkTheme();

// Installs the theme on the application; the only place a theme is applied.
MARLOX_APP_EXPORT void apply(QApplication &app);

// Font of the Material Icons glyphs, by pixel size.
MARLOX_APP_EXPORT QFont iconFont(int pixelSize);
// A monospaced face for desk IDs and durations.
MARLOX_APP_EXPORT QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The UI face at a pixel size and weight.
MARLOX_APP_EXPORT QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace AppTheme
