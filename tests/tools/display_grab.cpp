// Not a test: writes a region of an X display (DISPLAY) to stdout as PNG, for the two-desk tests' grabs.
//   marlox_display_grab X Y WIDTH HEIGHT
#include <QBuffer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QPixmap region =
        QGuiApplication::primaryScreen()->grabWindow(0, QByteArray(argv[1]).toInt(), QByteArray(argv[2]).toInt(),
                                                     QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (region.isNull() || !region.save(&buffer, "PNG"))
        return 1;
    return std::fwrite(png.constData(), 1, size_t(png.size()), stdout) == size_t(png.size()) ? 0 : 1;
}
