// The fair floor: the bare window plus one line of text in each face the application's first frame uses,
// the icon font included and loaded the way the application loads it (its TrueType file built into the
// program's resources under the private family name, registered before any other font is looked up). It
// reports its first painted frame the same way marlox_desktop does with --quit-after-first-frame.
#include "process_stats.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QResource>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

QString registerIconFont()
{
    const QResource resource(QStringLiteral(":/fonts/MarloxIcons.ttf"));
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    return QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(data)).value(0);
}

QFont face(const QString &family, int pixelSize, QFont::Weight weight)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

class Window : public QWidget {
public:
    explicit Window(const QString &iconFamily)
        : _iconFamily(iconFamily)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Qt::black);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(14);
        mono.setStyleHint(QFont::Monospace);
        QFont monoBold = mono;
        monoBold.setPixelSize(30);
        monoBold.setWeight(QFont::Bold);
        QFont icons = face(_iconFamily, 24, QFont::Normal);
        icons.setStyleStrategy(QFont::NoFontMerging);
        const struct {
            QFont font;
            const char *text;
        } lines[] = {
            {face(QStringLiteral("Inter"), 13, QFont::Normal), "Share ID or QR code to allow remote access"},
            {face(QStringLiteral("Inter"), 12, QFont::Medium), "Ready for connections"},
            {face(QStringLiteral("Inter"), 14, QFont::DemiBold), "Unattended Access"},
            {face(QStringLiteral("Inter"), 16, QFont::Bold), "Connect to Remote Device"},
            {face(QStringLiteral("Inter"), 40, QFont::ExtraBold), "Marlox Torvane"},
            {face(QStringLiteral("Inter"), 16, QFont::Black), "MARLOX"},
            {mono, "00:12:45"},
            {monoBold, "824 631 908"},
            {icons, "desktop_windows devices settings"},
        };
        int y = 8;
        for (const auto &line : lines) {
            painter.setFont(line.font);
            const QFontMetrics metrics(line.font);
            painter.drawText(16, y + metrics.ascent(), QString::fromLatin1(line.text));
            y += metrics.height() + 4;
        }
        if (!_painted) {
            _painted = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("first-frame rss-kib=%ld\n", ProcessStats::residentKib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
    }

private:
    QString _iconFamily;
    bool _painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Before any other font is looked up, as the application does.
    const QString iconFamily = registerIconFont();
    app.setFont(face(QStringLiteral("Inter"), 13, QFont::Normal));
    Window window(iconFamily);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
