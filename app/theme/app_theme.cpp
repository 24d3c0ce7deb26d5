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
        if (element == PE_FrameFocusRect)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return AppTheme::maskBullet;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

namespace AppTheme {

QString css(QRgb colour)
{
    return QColor::fromRgba(colour).name(QColor::HexRgb);
}

QString css(QRgb colour, qreal opacity)
{
    const QColor c = QColor::fromRgba(colour);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(opacity * 255));
}

QColor withOpacity(QRgb colour, qreal opacity)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(float(opacity));
    return c;
}

static qreal relativeLuminance(const QColor &colour)
{
    const auto channel = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

qreal contrastRatio(const QColor &a, const QColor &b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor readableTextOn(const QColor &background)
{
    const QColor light = QColor::fromRgba(white);
    return contrastRatio(light, background) >= 4.5 ? light : QColor::fromRgba(black);
}

static QString uiFamily()
{
    // Inter when it is installed; otherwise the toolkit's default face. The family list is looked up
    // directly: hasFamily() would also resolve aliases through fontconfig.
    static const QString family = QFontDatabase::families().contains(QStringLiteral("Inter"))
                                      ? QStringLiteral("Inter")
                                      : QGuiApplication::font().family();
    return family;
}

QFont uiFont(int pixelSize, QFont::Weight weight)
{
    QFont font(uiFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The icon font is built into this library (app/CMakeLists.txt) under a family name no installed font
// carries, so an icon can neither come from a system copy nor turn into its name when none is installed.
// Registered on first use; the resource is stored uncompressed, so Qt reads the face in place.
static QString iconFamily()
{
    static const QString family = [] {
        const QResource resource(QStringLiteral(":/fonts/MarloxIcons.ttf"));
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))
                : resource.uncompressedData();
        const QString loaded =
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(data)).value(0);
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
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont monoFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

static QString styleSheet()
{
    // One sheet for the whole program. Text colours come from the palette, so that AppTheme::setTextColor
    // works on any label. Variants are selected by the dynamic properties "variant" and "tag" ("compact"
    // narrows a button's padding where several share a small card); the keyboard focus ring comes last so
    // that it wins over every variant's edge.
    return QStringLiteral(R"(
QToolTip { color: white; background: %1; border: 1px solid %2; padding: 4px; }
QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 10px; color: white;
            selection-background-color: %3; }
QLineEdit:focus { border-color: %3; }
QLineEdit[variant="inset"] { background: %6; }
QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: 7px 14px; color: white; }
QPushButton:hover { border-color: %3; }
QPushButton:disabled { color: %5; }
QPushButton[variant="primary"] { background: %3; border-color: %3; padding: 8px 20px; }
QPushButton[variant="primary"]:hover { background: %7; border-color: %7; }
QPushButton[variant="primary"]:disabled { background: %8; border-color: %8; color: %9; }
QPushButton[variant="danger"] { background: %10; border-color: %10; padding: 6px 14px; }
QPushButton[variant="danger"]:hover { background: %11; border-color: %11; }
QPushButton[variant="accept"] { background: %12; border-color: %12; border-radius: 10px; padding: 8px 12px; }
QPushButton[variant="accept"]:hover { background: %13; border-color: %13; }
QPushButton[variant="dangerOutline"] { background: transparent; color: %14; border-color: %15; border-radius: 10px;
                                       padding: 8px 12px; }
QPushButton[variant="dangerOutline"]:hover { background: %16; }
QPushButton[variant="outline"] { background: transparent; color: %4; border-radius: 6px; padding: 5px 10px; }
QPushButton[variant="secondary"] { padding: 8px 20px; }
QPushButton[variant="link"] { background: transparent; color: %4; border-color: transparent; border-radius: 6px;
                              padding: 3px 6px; }
QPushButton[variant="link"]:hover { background: %17; }
QPushButton[variant="chip"] { background: %6; border-radius: 14px; padding: 5px 12px; }
QPushButton[variant="gradient"] { border-color: transparent; border-radius: 10px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %3, stop:1 %12); }
QPushButton[variant="gradient"]:hover { border-color: %18; }
QPushButton[narrow="true"] { padding: 4px 5px; border-radius: 8px; }
QToolButton { background: transparent; border: 1px solid transparent; border-radius: 6px; padding: 3px; }
QToolButton:hover { background: %2; }
QToolButton[variant="square"] { background: %6; border-color: %2; border-radius: 8px; }
QToolButton[variant="square"]:hover { background: %6; border-color: %3; }
QToolButton[variant="tile"], QToolButton[variant="tile"]:hover { background: white; border: none; border-radius: 6px;
                                                               padding: 0; }
QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px; }
QMenu::item { color: white; padding: 7px 28px 7px 12px; border-radius: 6px; }
QMenu::item:selected { background: %7; }
QLabel[tag="accent"] { color: %4; background: %19; border-radius: 5px; padding: 2px 7px; }
QPushButton[variant="filterChip"] { background: %6; border-radius: 6px; padding: 6px 12px; color: %20; }
QPushButton[variant="filterChip"]:checked { background: %3; border-color: %3; color: white; }
QPushButton[variant="filterChip"][keyboardFocus="true"] { border-color: %4; }
QPushButton[variant="outlineMuted"] { background: transparent; color: %20; border-radius: 6px; padding: 5px 10px; }
QPushButton[variant="outlineDanger"] { background: transparent; color: %10; border-color: %10; border-radius: 8px;
                                       padding: 7px 14px; }
QPushButton[variant="outlineDanger"]:hover { background: %21; }
QPushButton[compact="true"] { border-radius: 6px; padding: 5px 10px; }
QTabBar[variant="subTabs"] { background: transparent; }
QTabBar[variant="subTabs"]::tab { background: transparent; color: %20; border: 1px solid transparent;
                                  border-radius: 8px; padding: 7px 14px; margin: 0; font-weight: 500; }
QTabBar[variant="subTabs"]::tab:selected { background: %3; color: white; font-weight: bold; }
QTabBar[variant="subTabs"]::tab:hover:!selected { color: white; }
QTabBar[variant="subTabs"][keyboardFocus="true"]::tab:selected { border-color: %4; }
QLabel[tag="live"] { color: %22; background: %23; border-radius: 5px; padding: 2px 7px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %2; border-radius: 5px; min-height: 24px; }
QScrollBar[scrollable="false"]::handle:vertical { background: transparent; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:horizontal { background: %2; border-radius: 5px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QLineEdit[variant="bare"] { background: transparent; border-color: transparent; border-radius: 6px; padding: 4px 4px; }
QComboBox[variant="bare"] { background: transparent; border: 1px solid transparent; border-radius: 6px;
                            padding: 4px 6px; color: white; }
QComboBox[variant="bare"]:hover { border-color: %2; }
QComboBox[variant="bare"]::drop-down { border: none; width: 20px; }
QComboBox QAbstractItemView { background: %1; border: 1px solid %2; color: white; selection-background-color: %7;
                              outline: 0; }
QPushButton[keyboardFocus="true"], QToolButton[keyboardFocus="true"], QLineEdit[keyboardFocus="true"],
QComboBox[keyboardFocus="true"] {
    border-color: %4; }
QToolButton[variant="tile"][keyboardFocus="true"] { border: 2px solid %4; }
)")
        .arg(css(surface), css(border), css(primary), css(accent), css(textTertiary), css(windowBackground),
             css(navSelected), css(primary, 0.55), css(white, 0.85))
        .arg(css(danger), QColor::fromRgba(danger).lighter(112).name(), css(acceptGreen),
             QColor::fromRgba(acceptGreen).lighter(110).name(), css(redAccent), css(redAccent, 0.5),
             css(redAccent, 0.08), css(accent, 0.10), css(white, 0.35), css(primary, 0.20))
        .arg(css(textSecondary), css(danger, 0.08), css(live), css(live, 0.12));
}

Theme darkTheme()
{
    Theme theme;
    QPalette &p = theme.palette;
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
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(textTertiary));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgba(textTertiary));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(textTertiary));
    theme.font = uiFont(13);
    theme.styleSheet = styleSheet();
    return theme;
}

void setTextColor(QWidget *widget, QRgb colour)
{
    QPalette pal = widget->palette();
    const QColor c = QColor::fromRgba(colour);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::ButtonText, c);
    widget->setPalette(pal);
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // A widget that has not been shown yet picks the sheet up when it is polished; one already on screen
    // is polished again so that the new selector applies now.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

void setVariant(QWidget *widget, const char *variant)
{
    setStyleProperty(widget, "variant", QString::fromLatin1(variant));
}

void setTag(QWidget *widget, const char *tag)
{
    setStyleProperty(widget, "tag", QString::fromLatin1(tag));
}

bool showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->property(FocusTracker::property).toBool();
}

void paintFocusRing(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(accent), 1.5));
    painter.drawPath(shape);
    painter.restore();
}

void apply(QApplication &app)
{
    // Before any font is looked up: registering a font afterwards makes Qt list the system fonts again.
    iconFamily();
    // Fusion without its own focus frame: each control draws the one ring of this theme instead.
    app.setStyle(new FocusFreeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    FocusTracker::install(app);
    const Theme theme = darkTheme();
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

} // namespace AppTheme
