#pragma once

#include "app_export.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QVariant>

class QApplication;
class QPainter;
class QPainterPath;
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
constexpr QRgb amber = 0xFFFFC107;       // the primary amber of the Material palette: folders, tables, favourite stars
constexpr QRgb windowsBlue = 0xFF00ADEF; // the OS icon of a Windows machine
constexpr QRgb linuxOrange = 0xFFE95420; // the OS icon of every other machine
constexpr QRgb error = 0xFFCF6679;
constexpr QRgb background = 0xFF121212;
constexpr QRgb defaultNotice = 0xFF323232;
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;

// The bullet (U+2022) that stands for each character of a masked field, and for a password in a placeholder.
inline constexpr char16_t maskBullet = 0x2022;

// "#rrggbb" or "rgba(r,g,b,a)" for style sheets.
MARLOX_APP_EXPORT QString css(QRgb colour);
MARLOX_APP_EXPORT QString css(QRgb colour, qreal opacity);
MARLOX_APP_EXPORT QColor withOpacity(QRgb colour, qreal opacity);
// The contrast ratio of two opaque colours (1 to 21), as the WCAG define it.
MARLOX_APP_EXPORT qreal contrastRatio(const QColor &a, const QColor &b);
// White, unless it is below 4.5:1 on the background (small text); then black.
MARLOX_APP_EXPORT QColor readableTextOn(const QColor &background);

struct Theme {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// Colours one widget's text through its palette (cheap, unlike a style sheet of its own).
MARLOX_APP_EXPORT void setTextColor(QWidget *widget, QRgb colour);

// Style variants of the one style sheet, chosen by the dynamic property "variant" (buttons, fields) or
// "tag" (small tinted labels). Setting one at run time re-polishes the widget, so the sheet applies at once.
namespace Variant {
inline constexpr char primary[] = "primary";             // filled blue
inline constexpr char danger[] = "danger";               // filled red: end a session
inline constexpr char accept[] = "accept";               // filled green: accept a call
inline constexpr char dangerOutline[] = "dangerOutline"; // red text and edge: decline
inline constexpr char outline[] = "outline";             // dark, thin edge, cyan text and icon
inline constexpr char secondary[] = "secondary";         // dark with a thin edge, roomier: "Close"
inline constexpr char link[] = "link";                   // cyan text, no box until hovered
inline constexpr char chip[] = "chip";                   // a rounded pill with an icon
inline constexpr char gradient[] = "gradient";           // blue to green: the main call to action
inline constexpr char square[] = "square";               // an icon in a square box beside a field
inline constexpr char tile[] = "tile";                   // white tile under a QR code
inline constexpr char inset[] = "inset";                 // a field darker than the card it sits on
inline constexpr char bare[] = "bare";                   // a field or drop-down with no box of its own
inline constexpr char filterChip[] = "filterChip";       // checkable: dark with a thin edge, blue when checked
inline constexpr char outlineMuted[] = "outlineMuted";   // like outline, in the secondary-text grey
inline constexpr char outlineDanger[] = "outlineDanger"; // like outline, in the danger red: disconnect
inline constexpr char subTabs[] = "subTabs";             // a tab bar of pills, the current one filled blue
} // namespace Variant
// With the property "compact" set to true, a primary, outline or outlineMuted button takes the small corners
// and padding of the buttons on a card (setStyleProperty(button, "compact", true)); with "narrow", the still
// smaller padding of the three actions that share a saved-device card in four columns.
namespace Tag {
inline constexpr char accent[] = "accent"; // cyan text on a blue tint: HOST, the requested protocol
inline constexpr char live[] = "live";     // green text on a green tint: a latency figure
} // namespace Tag

MARLOX_APP_EXPORT void setVariant(QWidget *widget, const char *variant);
MARLOX_APP_EXPORT void setTag(QWidget *widget, const char *tag);
// Sets a dynamic property the sheet selects on and re-polishes the widget when it is already styled.
MARLOX_APP_EXPORT void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

// Keyboard focus is shown by one ring in the accent colour; focus that came from a mouse click is not.
// Styled controls get it from the sheet, painted controls ask here and draw it with paintFocusRing().
MARLOX_APP_EXPORT bool showsFocusRing(const QWidget *widget);
MARLOX_APP_EXPORT void paintFocusRing(QPainter &painter, const QPainterPath &shape);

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
