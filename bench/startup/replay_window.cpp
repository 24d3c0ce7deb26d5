// The yardstick closest to the first frame: a bare window of the first frame's size that replays a
// recording of marlox_desktop's first frame (first_frame_recorder) as its own first frame. Fonts are loaded
// the way the application loads them (the icon font from this program's resources, registered before any
// other font is looked up; Inter as the application font), and every text run is laid out again from its
// string and font, so what lies between this window and marlox_desktop is the application's own work:
// widgets, layouts, style sheets, the identity file, the signaling set-up. It reports its first painted
// frame the same way marlox_desktop does with --quit-after-first-frame.
//
//   replay_window <first-frame.recording>                  reports its first frame
//   replay_window <first-frame.recording> --grab out.png   saves what the screen shows after its first frame
//   replay_window <first-frame.recording> --compare app.png
//       prints how many pixels of what the screen shows differ from app.png (the application's first frame),
//       and by how much at most
#include "frame_recording.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void registerIconFont()
{
    const QResource resource(QStringLiteral(":/fonts/MarloxIcons.ttf"));
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
    QFontDatabase::addApplicationFontFromData(data);
}

// Prints the number of pixels that differ between the two pictures and the largest difference of one
// colour channel; false when they cannot be compared.
bool compare(const QImage &shown, const QString &referencePath)
{
    const QImage reference(referencePath);
    if (reference.isNull() || reference.size() != shown.size()) {
        std::fprintf(stderr, "replay_window: %s is missing or not %dx%d\n", qPrintable(referencePath), shown.width(),
                     shown.height());
        return false;
    }
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x])
                continue;
            ++differing;
            largest =
                std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
        }
    }
    std::printf("differing-pixels=%ld of %lld, largest-channel-difference=%d\n", differing,
                qint64(a.width()) * a.height(), largest);
    return true;
}

class Window : public QWidget {
public:
    Window(const FrameReplay &replay, const QString &mode, const QString &path)
        : _replay(replay)
        , _mode(mode)
        , _path(path)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        _replay.play(painter);
        if (_painted)
            return;
        _painted = true;
        // After the paint pass has been flushed.
        QTimer::singleShot(0, qApp, [this] {
            if (_mode.isEmpty()) {
                std::printf("first-frame rss-kib=%ld\n", residentKib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
                return;
            }
            const QImage shown = screen()->grabWindow(winId()).toImage();
            const bool done = _mode == QLatin1String("--grab") ? shown.save(_path) : compare(shown, _path);
            QCoreApplication::exit(done ? 0 : 1);
        });
    }

private:
    const FrameReplay &_replay;
    QString _mode;
    QString _path;
    bool _painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(2);
    if (!(args.size() == 2 ||
          (args.size() == 4 && (mode == QLatin1String("--grab") || mode == QLatin1String("--compare"))))) {
        std::fprintf(stderr, "usage: replay_window <first-frame.recording> [--grab out.png | --compare app.png]\n");
        return 2;
    }
    // Before any other font is looked up, as the application does.
    registerIconFont();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    app.setFont(font);
    FrameReplay replay;
    QString error;
    if (!replay.open(args[1], &error)) {
        std::fprintf(stderr, "replay_window: cannot read %s: %s\n", qPrintable(args[1]), qPrintable(error));
        return 1;
    }
    Window window(replay, mode, args.value(3));
    window.resize(replay.size());
    window.show();
    return app.exec();
}
