#include "app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QResource>
#include <QStyleFactory>
#include <QWidget>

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
    // One sheet for the controls every screen shares. Text colours come from the palette, so that
    // AppTheme::setTextColor works on any label; a style sheet on a single widget is costly (it restyles
    // the widget and all its children), so screens use the palette helpers where they can.
    return QStringLiteral(R"(
QToolTip { color: white; background: %1; border: 1px solid %2; padding: 4px; }
QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 6px 10px; color: white;
            selection-background-color: %3; }
QLineEdit:focus { border: 1px solid %3; }
QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; padding: 7px 14px; color: white; }
QPushButton:hover { border-color: %3; }
QPushButton:focus { border-color: %4; }
QPushButton:disabled { color: %5; }
QToolButton { background: transparent; border: none; border-radius: 6px; padding: 4px; }
QToolButton:hover { background: %2; }
QToolButton:focus { border: 1px solid %4; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %2; border-radius: 5px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QFrame#card { background: %1; border: 1px solid %2; border-radius: 12px; }
)")
        .arg(css(surface), css(border), css(primary), css(accent), css(textTertiary));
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

void setBackground(QWidget *widget, QRgb colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(colour));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

void apply(QApplication &app)
{
    // Before any font is looked up: registering a font afterwards makes Qt list the system fonts again.
    iconFamily();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const Theme theme = darkTheme();
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

} // namespace AppTheme
