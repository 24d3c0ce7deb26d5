/*
 * Turns the theme's colours, sizes and paddings into what Qt needs to dress the application: a
 * palette, fonts, a style sheet and a base style. At start-up apply() registers the icon font,
 * puts in the Fusion-based style, and hands over the palette, font and sheet that darkTheme()
 * gathers. The sheet is a template whose "$name" marks styleSheet() fills from styleTokens(), so
 * values and rules can change apart from each other. Later a widget picks its look through dynamic
 * properties that the sheet's selectors test. The UI and icon family names are looked up once and
 * kept in function statics.
 */
#include "app_theme.h"

#include "focus_tracker.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QResource>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The base style of the theme. Its dotted or tinted focus frame would be a second indicator inside styled
// buttons; a masked field shows the theme's bullet, the one its placeholder shows.
class FocusFreeStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Returning without drawing is enough to drop the frame: a control that asks the style for
        // it gets nothing, and every other primitive goes on to Fusion.
        if (element == PE_FrameFocusRect)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The hint is answered as a character code in an int. Line edits ask for it when their
        // echo mode hides the text.
        if (hint == SH_LineEdit_PasswordCharacter)
            return AppTheme::maskBullet;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

namespace AppTheme {

// Gives "#rrggbb" and drops the alpha: 0x80102030 becomes "#102030". A see-through colour has to
// go through the overload with an opacity.
QString css(QRgb colour)
{
    return QColor::fromRgba(colour).name(QColor::HexRgb);
}

// The opacity replaces whatever alpha the colour carries; the two are not multiplied.
QString css(QRgb colour, qreal opacity)
{
    const QColor c = QColor::fromRgba(colour);
    // Alpha is written on the 0 to 255 scale, like the other channels: an opacity of 0.55 gives
    // 140.25, rounded to 140.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(opacity * 255));
}

// The counterpart of css(colour, opacity) for code that paints by itself. Here too the opacity,
// from 0 to 1, replaces the colour's own alpha.
QColor withOpacity(QRgb colour, qreal opacity)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(float(opacity));
    return c;
}

// Luminance by the WCAG formula, from 0 for black to 1 for white. Alpha plays no part, so a
// see-through colour counts as if it were opaque.
static qreal relativeLuminance(const QColor &colour)
{
    // Undoes the sRGB curve, because the weights below hold for linear light only. The curve is a
    // straight line near black and a power above it.
    const auto channel = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, which keeps the result between 0 and 1. Green counts most, since
    // the eye is most sensitive to it.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter: the lighter colour always goes on top of the
// fraction, so the result is never below 1.
qreal contrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    // The 0.05 on both sides keeps the divisor above zero for black. White on black gives 1.05 /
    // 0.05 = 21, the highest ratio there is.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Light text is preferred, not merely compared: it wins as soon as it reaches 4.5, even where dark
// text would contrast more. With pure white and black, a background of luminance 0.18 gives white
// 1.05 / 0.23 = 4.57 and black 4.6, and light is returned.
QColor readableTextOn(const QColor &background)
{
    const QColor light = QColor::fromRgba(white);
    // Pure white falls below 4.5 once the luminance passes about 0.183. Pure black then has at
    // least 0.233 / 0.05 = 4.67, so the fallback needs no check of its own.
    return contrastRatio(light, background) >= 4.5 ? light : QColor::fromRgba(black);
}

// The choice is made at the first call and kept for the life of the process. A font installed or
// set on the application later does not change it, and an application object must exist by then.
static QString uiFamily()
{
    // Inter when it is installed; otherwise the toolkit's default face. The family list is looked up
    // directly: hasFamily() would also resolve aliases through fontconfig.
    static const QString family = QFontDatabase::families().contains(QStringLiteral("Inter"))
                                      ? QStringLiteral("Inter")
                                      : QGuiApplication::font().family();
    return family;
}

QFont uiFont(int pixelSize, int weight)
{
    QFont font(uiFamily());
    // A size in pixels, not points, so that text keeps its proportion to the paddings and radii of
    // the sheet, which are in pixels too.
    font.setPixelSize(pixelSize);
    // The cast lets callers pass a plain number on Qt's weight scale, where 400 is normal and 700
    // is bold.
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The icon font is built into this library (app/CMakeLists.txt) under a family name no installed font
// carries, so an icon can neither come from a system copy nor turn into its name when none is installed.
// Registered on first use; the resource is stored uncompressed, so Qt reads the face in place.
static QString iconFamily()
{
    // The initialiser runs once, even with several threads calling, so the font is registered a
    // single time however many icon fonts are made.
    static const QString family = [] {
        const QResource resource(QStringLiteral(":/fonts/MarloxIcons.ttf"));
        // fromRawData() copies nothing: the bytes stay in the resource, which is part of the
        // loaded library and outlives the local QResource. If the resource is ever stored
        // compressed, the other branch makes an unpacked copy that the array owns.
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))
                : resource.uncompressedData();
        // A failed registration returns the id -1, for which Qt gives an empty list of families.
        // value(0) turns that into an empty string, where first() or an index would fail on the
        // empty list.
        const QString loaded =
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(data)).value(0);
        // The empty name is cached like a good one, so this warning appears once and loading is
        // not tried again.
        if (loaded.isEmpty())
            qWarning("AppTheme: the built-in icon font could not be loaded");
        return loaded;
    }();
    return family;
}

QFont iconFont(int pixelSize)
{
    QFont font(iconFamily());
    font.setPixelSize(pixelSize);
    // Without merging, a character the icon font lacks is not borrowed from another installed
    // font, where it could look like something quite different.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// The face is whatever the system has set as its fixed-width font; only its size and weight are
// replaced. It is asked for at each call, not cached like the other two families.
QFont monoFont(int pixelSize, int weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    // If the system's face cannot be matched, the hint steers Qt towards another fixed-width one,
    // so columns still line up.
    font.setStyleHint(QFont::Monospace);
    return font;
}

namespace {

QString px(qreal value)
{
    // QString::number() ignores the user's locale, so 1.5 gives "1.5px" and never a decimal comma,
    // which the sheet's parser would not read. Whole values come out without a fraction: 8 gives
    // "8px".
    return QString::number(value) + QLatin1String("px");
}

// A box of room in the sheet's shorthand: one value when all four sides are alike, top and bottom then left and
// right when those pairs are, else top, right, bottom, left.
QString box(const QMargins &m)
{
    // QMargins takes left, top, right, bottom, while the shorthand starts at the top: QMargins(12,
    // 6, 12, 6) gives "6px 12px", and 8 on all four sides gives "8px".
    if (m.top() == m.bottom() && m.left() == m.right())
        return m.top() == m.left() ? px(m.top()) : px(m.top()) + QLatin1Char(' ') + px(m.left());
    // Clockwise from the top, as the sheet reads four values: QMargins(1, 2, 3, 4) gives "2px 3px
    // 4px 1px".
    return px(m.top()) + QLatin1Char(' ') + px(m.right()) + QLatin1Char(' ') + px(m.bottom()) + QLatin1Char(' ') +
           px(m.left());
}

// The sheet, written with the names of the design table: "$name" stands for the value styleTokens() gives it.
// Text colours come from the palette, so that AppTheme::setTextColor works on any label. Variants are selected
// by the properties of AppTheme::Property; the keyboard focus ring comes last so that it wins over every
// variant's edge.
constexpr QLatin1StringView sheetTemplate(R"(
QToolTip { color: white; background: $surface; border: $hairline solid $border; padding: $pad.toolTip; }
QLineEdit { background: $surface; border: $hairline solid $border; border-radius: $radius.field; padding: $pad.field;
            color: white; selection-background-color: $primary; }
QLineEdit:focus { border-color: $primary; }
QLineEdit[variant="inset"] { background: $windowBackground; }
QPushButton { background: $surface; border: $hairline solid $border; border-radius: $radius.field; padding: $pad.button;
              color: white; }
QPushButton:hover { border-color: $primary; }
QPushButton:disabled { color: $textTertiary; }
QPushButton[variant="primary"] { background: $primary; border-color: $primary; padding: $pad.largeButton; }
QPushButton[variant="primary"]:hover { background: $navSelected; border-color: $navSelected; }
QPushButton[variant="primary"]:disabled { background: $primaryDisabled; border-color: $primaryDisabled;
                                          color: $primaryDisabledText; }
QPushButton[variant="danger"] { background: $danger; border-color: $danger; padding: $pad.endButton; }
QPushButton[variant="danger"]:hover { background: $dangerHover; border-color: $dangerHover; }
QPushButton[variant="accept"] { background: $acceptGreen; border-color: $acceptGreen; border-radius: $radius.tile;
                                padding: $pad.answer; }
QPushButton[variant="accept"]:hover { background: $acceptHover; border-color: $acceptHover; }
QPushButton[variant="dangerOutline"] { background: transparent; color: $redAccent; border-color: $declineEdge;
                                       border-radius: $radius.tile; padding: $pad.answer; }
QPushButton[variant="dangerOutline"]:hover { background: $declineHover; }
QPushButton[variant="outline"] { background: transparent; color: $accent; border-radius: $radius.control;
                                 padding: $pad.cardButton; }
QPushButton[variant="secondary"] { padding: $pad.largeButton; }
QPushButton[variant="link"] { background: transparent; color: $accent; border-color: transparent;
                              border-radius: $radius.control; padding: $pad.link; }
QPushButton[variant="link"]:hover { background: $linkHover; }
QPushButton[variant="chip"] { background: $windowBackground; border-radius: $radius.pill; padding: $pad.chip; }
QPushButton[variant="gradient"] { border-color: transparent; border-radius: $radius.tile;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 $primary, stop:1 $acceptGreen); }
QPushButton[variant="gradient"]:hover { border-color: $gradientHover; }
QPushButton[density="narrow"] { padding: $pad.narrowButton; border-radius: $radius.field; }
QToolButton { background: transparent; border: $hairline solid transparent; border-radius: $radius.control;
              padding: $pad.toolButton; }
QToolButton:hover { background: $border; }
QToolButton[variant="square"] { background: $windowBackground; border-color: $border; border-radius: $radius.field; }
QToolButton[variant="square"]:hover { background: $windowBackground; border-color: $primary; }
QToolButton[variant="tile"], QToolButton[variant="tile"]:hover { background: white; border: none;
                                                               border-radius: $radius.control; padding: 0; }
QMenu { background: $surface; border: $hairline solid $border; border-radius: $radius.field; padding: $pad.menu; }
QMenu::item { color: white; padding: $pad.menuItem; border-radius: $radius.control; }
QMenu::item:selected { background: $navSelected; }
QLabel[tag="accent"] { color: $accent; background: $accentTagFill; border-radius: $radius.tag; padding: $pad.tag; }
QPushButton[variant="filterChip"] { background: $windowBackground; border-radius: $radius.control;
                                    padding: $pad.filterChip; color: $textSecondary; }
QPushButton[variant="filterChip"]:checked { background: $primary; border-color: $primary; color: white; }
QPushButton[variant="filterChip"][keyboardFocus="true"] { border-color: $accent; }
QPushButton[variant="outlineMuted"] { background: transparent; color: $textSecondary; border-radius: $radius.control;
                                      padding: $pad.cardButton; }
QPushButton[variant="outlineDanger"] { background: transparent; color: $danger; border-color: $danger;
                                       border-radius: $radius.field; padding: $pad.button; }
QPushButton[variant="outlineDanger"]:hover { background: $disconnectHover; }
QPushButton[density="card"] { border-radius: $radius.control; padding: $pad.cardButton; }
QTabBar[variant="subTabs"] { background: transparent; }
QTabBar[variant="subTabs"]::tab { background: transparent; color: $textSecondary; border: $hairline solid transparent;
                                  border-radius: $radius.field; padding: $pad.button; margin: 0;
                                  font-weight: $weight.medium; }
QTabBar[variant="subTabs"]::tab:selected { background: $primary; color: white; font-weight: $weight.bold; }
QTabBar[variant="subTabs"]::tab:hover:!selected { color: white; }
QTabBar[variant="subTabs"][keyboardFocus="true"]::tab:selected { border-color: $accent; }
QLabel[tag="live"] { color: $live; background: $liveTagFill; border-radius: $radius.tag; padding: $pad.tag; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: $size.scrollBar; margin: 0; }
QScrollBar::handle:vertical { background: $border; border-radius: $radius.scrollHandle;
                              min-height: $size.scrollHandle; }
QScrollBar[scrollable="false"]::handle:vertical { background: transparent; }
QScrollBar:horizontal { background: transparent; height: $size.scrollBar; margin: 0; }
QScrollBar::handle:horizontal { background: $border; border-radius: $radius.scrollHandle;
                                min-width: $size.scrollHandle; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QLineEdit[variant="bare"] { background: transparent; border-color: transparent; border-radius: $radius.control;
                            padding: $pad.bareField; }
QComboBox[variant="bare"] { background: transparent; border: $hairline solid transparent;
                            border-radius: $radius.control; padding: $pad.bareDropDown; color: white; }
QComboBox[variant="bare"]:hover { border-color: $border; }
QComboBox[variant="bare"]::drop-down { border: none; width: $size.dropDownArrow; }
QComboBox QAbstractItemView { background: $surface; border: $hairline solid $border; color: white;
                              selection-background-color: $navSelected; outline: 0; }
QPushButton[keyboardFocus="true"], QToolButton[keyboardFocus="true"], QLineEdit[keyboardFocus="true"],
QComboBox[keyboardFocus="true"] {
    border-color: $accent; }
QToolButton[variant="tile"][keyboardFocus="true"] { border: $tileFocus solid $accent; }
)");

} // namespace

// The values behind the "$name" marks of the sheet. A name may hold letters, digits and dots only,
// because styleSheet() ends a name at any other character. If a name stood here twice, the first
// entry would win.
QList<std::pair<QLatin1StringView, QString>> styleTokens()
{
    using namespace Qt::StringLiterals;
    // Hover and disabled shades are derived from the base colours, so they follow when a base
    // colour changes. lighter(112) raises the brightness by 12 percent; css() with an opacity
    // keeps the colour and lets the background show through.
    return {
        {"surface"_L1, css(surface)},
        {"border"_L1, css(border)},
        {"primary"_L1, css(primary)},
        {"accent"_L1, css(accent)},
        {"textTertiary"_L1, css(textTertiary)},
        {"textSecondary"_L1, css(textSecondary)},
        {"windowBackground"_L1, css(windowBackground)},
        {"navSelected"_L1, css(navSelected)},
        {"primaryDisabled"_L1, css(primary, 0.55)},
        {"primaryDisabledText"_L1, css(white, 0.85)},
        {"danger"_L1, css(danger)},
        {"dangerHover"_L1, QColor::fromRgba(danger).lighter(112).name()},
        {"acceptGreen"_L1, css(acceptGreen)},
        {"acceptHover"_L1, QColor::fromRgba(acceptGreen).lighter(110).name()},
        {"redAccent"_L1, css(redAccent)},
        {"declineEdge"_L1, css(redAccent, 0.5)},
        {"declineHover"_L1, css(redAccent, Tint::press)},
        {"linkHover"_L1, css(accent, Tint::fill)},
        {"gradientHover"_L1, css(white, 0.35)},
        {"accentTagFill"_L1, css(primary, 0.20)},
        {"disconnectHover"_L1, css(danger, Tint::press)},
        {"live"_L1, css(live)},
        {"liveTagFill"_L1, css(live, Tint::badge)},
        {"hairline"_L1, px(Border::hairline)},
        {"tileFocus"_L1, px(Border::tileFocus)},
        {"radius.tag"_L1, px(Radius::tag)},
        {"radius.control"_L1, px(Radius::control)},
        {"radius.field"_L1, px(Radius::field)},
        {"radius.tile"_L1, px(Radius::tile)},
        {"radius.pill"_L1, px(Radius::pill)},
        {"radius.scrollHandle"_L1, px(Radius::scrollHandle)},
        {"pad.toolTip"_L1, box(ControlPadding::toolTip)},
        {"pad.field"_L1, box(ControlPadding::field)},
        {"pad.bareField"_L1, box(ControlPadding::bareField)},
        {"pad.bareDropDown"_L1, box(ControlPadding::bareDropDown)},
        {"pad.button"_L1, box(ControlPadding::button)},
        {"pad.largeButton"_L1, box(ControlPadding::largeButton)},
        {"pad.endButton"_L1, box(ControlPadding::endButton)},
        {"pad.answer"_L1, box(ControlPadding::answer)},
        {"pad.cardButton"_L1, box(ControlPadding::cardButton)},
        {"pad.narrowButton"_L1, box(ControlPadding::narrowButton)},
        {"pad.link"_L1, box(ControlPadding::link)},
        {"pad.chip"_L1, box(ControlPadding::chip)},
        {"pad.filterChip"_L1, box(ControlPadding::filterChip)},
        {"pad.toolButton"_L1, box(ControlPadding::toolButton)},
        {"pad.menu"_L1, box(ControlPadding::menu)},
        {"pad.menuItem"_L1, box(ControlPadding::menuItem)},
        {"pad.tag"_L1, box(ControlPadding::tag)},
        {"weight.medium"_L1, QString::number(Weight::medium)},
        {"weight.bold"_L1, QString::number(Weight::bold)},
        {"size.scrollBar"_L1, px(Size::scrollBar)},
        {"size.scrollHandle"_L1, px(Size::scrollHandle)},
        {"size.dropDownArrow"_L1, px(Size::dropDownArrow)},
    };
}

QString styleSheet()
{
    // One pass over the sheet: each "$name" is replaced by its value. A name the table does not know is a fault of
    // the sheet, and stays in it for the tests to find.
    const QList<std::pair<QLatin1StringView, QString>> tokens = styleTokens();
    const QLatin1StringView sheet = sheetTemplate;
    QString filled;
    // A quarter more than the template is a guess at the filled length. It only saves
    // reallocations; a longer result still fits, as the string grows.
    filled.reserve(sheet.size() + sheet.size() / 4);
    qsizetype from = 0;
    // Each round copies the plain text before the next '$', then the value for the name behind it.
    // In "a: $border;" the mark is at 3, the name runs from 4 to 9, and the next round starts at
    // 10.
    for (qsizetype at = sheet.indexOf(QLatin1Char('$')); at >= 0; at = sheet.indexOf(QLatin1Char('$'), from)) {
        filled += sheet.mid(from, at - from);
        qsizetype end = at + 1;
        // The whole run is taken before the lookup, so "$primaryDisabled" is not mistaken for
        // "$primary" with a tail. A dot counts as part of the name, so a mark in the sheet must
        // not be followed directly by one.
        while (end < sheet.size() && (QChar(sheet.at(end)).isLetterOrNumber() || sheet.at(end) == QLatin1Char('.')))
            ++end;
        const QLatin1StringView name = sheet.mid(at + 1, end - at - 1);
        const auto token = std::find_if(tokens.begin(), tokens.end(), [&](const auto &t) { return t.first == name; });
        // The else branch copies the mark with its '$'. A lone '$' has an empty name, matches no
        // entry and goes the same way.
        if (token != tokens.end())
            filled += token->second;
        else
            filled += sheet.mid(at, end - at);
        // The search goes on in the template, behind the name. Inserted values are not searched,
        // so a '$' in one would stay as it is. As the end lies at least one past the '$', the loop
        // always moves on.
        from = end;
    }
    // The text after the last mark; the whole template if it held none.
    filled += sheet.mid(from);
    return filled;
}

// Only gathers the values and changes nothing in the application, which is left to apply(). The
// sheet is filled anew at each call.
Theme darkTheme()
{
    Theme theme;
    QPalette &p = theme.palette;
    // Hides the theme's own constant of this name for the rest of the function, as the palette
    // takes a QColor.
    const QColor white(Qt::white);
    p.setColor(QPalette::Window, QColor::fromRgba(windowBackground));
    p.setColor(QPalette::WindowText, white);
    p.setColor(QPalette::Base, QColor::fromRgba(surface));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(dialog));
    p.setColor(QPalette::Text, white);
    p.setColor(QPalette::Button, QColor::fromRgba(surface));
    p.setColor(QPalette::ButtonText, white);
    p.setColor(QPalette::Highlight, QColor::fromRgba(primary));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor::fromRgba(surface));
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(textTertiary));
    p.setColor(QPalette::Link, QColor::fromRgba(accent));
    p.setColor(QPalette::Mid, QColor::fromRgba(border));
    // These must come after the calls without a group: those set the active, inactive and disabled
    // colours at once and would overwrite the dimmed text.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(textTertiary));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(textTertiary));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(textTertiary));
    theme.font = uiFont(FontSize::body);
    theme.styleSheet = styleSheet();
    return theme;
}

// Widgets read their text colour from different roles: labels from WindowText, fields from Text,
// buttons from ButtonText. Setting all three spares the caller the distinction. It holds in the
// disabled state too, and a colour given by a matching rule of the sheet still goes before it.
void setTextColor(QWidget *widget, QRgb colour)
{
    // Starts from the widget's present palette, so the roles not set here keep their colours.
    QPalette pal = widget->palette();
    const QColor c = QColor::fromRgba(colour);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    widget->setPalette(pal);
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    // Polishing makes the style work out its rules again, so a call that changes nothing ends
    // here. A property never set compares as an invalid value, so the first real value gets
    // through.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // A widget that has not been shown yet picks the sheet up when it is polished; one already on screen
    // is polished again so that the new selector applies now.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        // Unpolishing comes first, so that the style lets go of what it set up for the old value
        // before it matches the selectors again. Polishing alone does not promise a repaint, hence
        // the update.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

// The name is matched letter for letter by the sheet: "primary" picks
// QPushButton[variant="primary"]. A name without a rule raises no error and leaves the widget with
// the plain look of its class.
void setVariant(QWidget *widget, const char *variant)
{
    setStyleProperty(widget, Property::variant, QString::fromLatin1(variant));
}

// The sheet has tag rules for labels only. They bring their own text colour, which goes before one
// given by setTextColor().
void setTag(QWidget *widget, const char *tag)
{
    setStyleProperty(widget, Property::tag, QString::fromLatin1(tag));
}

// Works together with a variant, as the two are separate properties. Their rules weigh the same,
// so the later one in the sheet wins: a "primary" button with density "narrow" keeps its colours
// and takes the narrow padding and radius.
void setDensity(QWidget *widget, const char *density)
{
    setStyleProperty(widget, Property::density, QString::fromLatin1(density));
}

// For controls that paint themselves and so get no edge from the sheet. A widget without the
// property counts as false.
bool showsFocusRing(const QWidget *widget)
{
    // Both are needed: the property tells that the focus should be visible, and hasFocus() hides
    // the ring once the focus is gone, even if the property is still set.
    return widget->hasFocus() && widget->property(Property::keyboardFocus).toBool();
}

// Strokes the outline without filling it and leaves the painter's pen, brush and hints as they
// were.
void paintFocusRing(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the path, so 0.75 falls on each side. A shape that runs along the
    // widget's edge should be drawn in by that much, or the outer half is clipped. A scaled
    // painter scales the width too.
    painter.setPen(QPen(QColor::fromRgba(accent), 1.5));
    painter.drawPath(shape);
    painter.restore();
}

// Needs the finished application object and belongs before the first window, so that nothing is
// shown in the default look. The application takes ownership of the new style, which in turn owns
// the Fusion style it wraps, so neither is deleted here.
void apply(QApplication &app)
{
    // Before any font is looked up: registering a font afterwards makes Qt list the system fonts again.
    iconFamily();
    // Fusion without its own focus frame: each control draws the one ring of this theme instead.
    app.setStyle(new FocusFreeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    FocusTracker::install(app);
    // Built before the application's font is replaced, so that without Inter the fallback family
    // is still the toolkit's own default.
    const Theme theme = darkTheme();
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    // Set after the palette and font, on which the sheet builds: where a rule names no colour or
    // font of its own, those of the application show through.
    app.setStyleSheet(theme.styleSheet);
}

} // namespace AppTheme
