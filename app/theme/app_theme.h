#pragma once

#include "app_export.h"
#include "design.h"

#include <QColor>
#include <QFont>
#include <QLatin1StringView>
#include <QList>
#include <QPalette>
#include <QString>
#include <QVariant>

#include <utility>

class QApplication;
class QPainter;
class QPainterPath;
class QWidget;

// The client's one look: a dark theme on a near-black blue with a blue primary and a cyan accent. Its values
// are the table in design.h; screens draw from those names rather than new literals.
namespace AppTheme {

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

// The dynamic properties the style sheet selects on. Each is set through the helpers below, which re-polish a
// widget already on screen so that the sheet applies at once.
namespace Property {
inline constexpr char variant[] = "variant";             // a Variant: the kind of button, field or tab bar
inline constexpr char tag[] = "tag";                     // a Tag: the kind of small tinted label
inline constexpr char density[] = "density";             // a Density: a button's room on a crowded card
inline constexpr char keyboardFocus[] = "keyboardFocus"; // true on the control the keyboard focus came to
inline constexpr char scrollable[] = "scrollable";       // false on a scroll bar with nothing to scroll
} // namespace Property

// Style variants of the one style sheet, chosen by the property "variant" (buttons, fields) or "tag" (small
// tinted labels).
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
// With the property "density", a button takes less room than its variant gives it: the small corners and
// padding of the buttons on a device card, or the still smaller padding of the three actions that share a
// saved-device card in four columns.
namespace Density {
inline constexpr char card[] = "card";
inline constexpr char narrow[] = "narrow";
} // namespace Density
namespace Tag {
inline constexpr char accent[] = "accent"; // cyan text on a blue tint: HOST, the requested protocol
inline constexpr char live[] = "live";     // green text on a green tint: a latency figure
} // namespace Tag

MARLOX_APP_EXPORT void setVariant(QWidget *widget, const char *variant);
MARLOX_APP_EXPORT void setTag(QWidget *widget, const char *tag);
MARLOX_APP_EXPORT void setDensity(QWidget *widget, const char *density);
// Sets one of the properties above and re-polishes the widget when it is already styled.
MARLOX_APP_EXPORT void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);
// The sheet's names and what each stands for ("surface" is "#0b1220"), in the order the sheet is filled from.
MARLOX_APP_EXPORT QList<std::pair<QLatin1StringView, QString>> styleTokens();
// The one style sheet, filled from the design table by name.
MARLOX_APP_EXPORT QString styleSheet();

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
// A monospaced face for desk IDs and durations, at a pixel size and a weight of the design table.
MARLOX_APP_EXPORT QFont monoFont(int pixelSize, int weight = Weight::regular);
// The UI face at a pixel size and a weight of the design table.
MARLOX_APP_EXPORT QFont uiFont(int pixelSize, int weight = Weight::regular);

} // namespace AppTheme
