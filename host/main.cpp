// marlox_desktop: starts the application, opens the main window and hands it to the App library.
//
// Diagnostics switch:
//   --quit-after-first-frame   exit 0 right after the main window's first frame is painted, printing
//                              "first-frame rss-kib=<resident KiB>" on stdout (start-up benchmark, smoke tests)
#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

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

} // namespace

int main(int argc, char **argv)
{
    bool quitAfterFirstFrame = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quit-after-first-frame") == 0)
            quitAfterFirstFrame = true;
    }
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "marlox_desktop: no display found (DISPLAY is not set); run it under a virtual "
                     "one with: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }

    QApplication app(argc, argv);
    AppDelegate delegate(app);

    // The window's initial frame: 1280 by 800, or smaller on a small screen, centred.
    QRect frame(0, 0, 1280, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame.setSize(frame.size().boundedTo(available.size()));
        frame.moveCenter(available.center());
    }
    MainWindow window(frame);
    QString error;
    if (!window.awakeFromNib(&error)) {
        std::fprintf(stderr, "marlox_desktop: %s\n", qPrintable(error));
        return 1;
    }
    if (quitAfterFirstFrame) {
        window.watchFirstFrame();
        QObject::connect(&window, &MainWindow::firstFramePainted, &app, [] {
            // After the paint pass has been flushed.
            QTimer::singleShot(0, qApp, [] {
                std::printf("first-frame rss-kib=%ld\n", residentKib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    }
    window.show();
    return app.exec();
}
