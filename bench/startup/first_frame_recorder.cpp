// Records the first frame of marlox_desktop for the replay window: starts the program's host in this
// process exactly as marlox_desktop does (App loaded from the program folder, the identity of the home it is
// given), and when the main window's first paint pass comes, renders the window into a FrameRecorder first
// (every text run with its font, every path, pixmap and gradient, in the state the pass paints), then lets
// the pass paint and grabs what the screen shows.
//
//   first_frame_recorder <out.recording> <out.png>
//
// Prints "recorded WxH" and the number of calls replayed only approximately (0 for an exact recording).
#include "app_delegate.h"
#include "desktop_host.h"
#include "frame_recording.h"
#include "main_window.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Renders the window into `recorder` when its first paint pass is about to run.
class BeforeFirstPaint : public QObject {
public:
    BeforeFirstPaint(QWidget &window, FrameRecorder &recorder)
        : _window(window)
        , _recorder(recorder)
    {
        _window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &_window && event->type() == QEvent::UpdateRequest) {
            _window.removeEventFilter(this);
            _window.render(&_recorder);
        }
        return false;
    }

private:
    QWidget &_window;
    FrameRecorder &_recorder;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: first_frame_recorder <out.recording> <out.png>\n");
        return 2;
    }
    const QString recordingPath = QString::fromLocal8Bit(argv[1]);
    const QString grabPath = QString::fromLocal8Bit(argv[2]);
    // What marlox_desktop's main() does before its window is shown.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.marlox.Desktop"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("example.marlox.Desktop")));
    AppDelegate delegate(app);
    DesktopHost host;
    if (const std::optional<int> status = host.start({}))
        return *status ? *status : 1;
    MainWindow &window = *host.window();
    FrameRecorder recorder(window.size(), window.logicalDpiX(), window.logicalDpiY(), window.devicePixelRatioF());
    BeforeFirstPaint before(window, recorder);
    int rc = 1;
    window.watchFirstFrame();
    QObject::connect(&window, &MainWindow::firstFramePainted, &app, [&] {
        // After the paint pass has been flushed, as marlox_desktop reports it.
        QTimer::singleShot(0, qApp, [&] {
            const QPixmap shown = window.screen()->grabWindow(window.winId());
            QString error;
            if (!recorder.save(recordingPath, &error) || !shown.save(grabPath)) {
                std::fprintf(stderr, "first_frame_recorder: cannot write %s or %s: %s\n", argv[1], argv[2],
                             qPrintable(error));
            } else {
                std::printf("recorded %dx%d, approximations=%d\n", window.width(), window.height(),
                            recorder.approximations());
                rc = 0;
            }
            QCoreApplication::exit(0);
        });
    });
    window.show();
    app.exec();
    return rc;
}
