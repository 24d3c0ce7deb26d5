// marlox_desktop: starts the application, opens the main window and hands it to the App library. One
// instance runs per identity file: a later start hands its link to it and ends.
#include "desktop_host.h"
#include "main_window.h"
#include "process_stats.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr char usage[] = R"(Usage: marlox_desktop [OPTION]... [LINK]...
Marlox desktop client: remote access between computers by desk ID.

Opens the main window. One window runs per user and identity file (~/Marlox/identity.json): a later start
brings that window to the front, hands it its links and exits with status 0.

A LINK such as marlox://desk/connect?id=824631908 puts the desk ID it carries into the dial input of the
Connect section; the call starts only when the user presses Connect.

Options:
      --quit-after-first-frame  exit with status 0 right after the main window's first frame is painted,
                                printing "first-frame rss-kib=<resident KiB>" (start-up checks)
      --help                    display this help and exit
      --version                 output version information and exit

Qt's own options (-platform, -style, ...) are accepted too. The program needs a display; without one, run
it under a virtual X server: xvfb-run -a marlox_desktop
)";

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    // Answered before anything needs a display, so that help2man and scripts can ask.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("marlox_desktop (Marlox) %s\n", MARLOX_VERSION);
            return 0;
        }
    }
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "marlox_desktop: no display found (DISPLAY is not set); run it under a virtual "
                     "one with: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }

    QApplication app(argc, argv);
    // The desktop entry's name: the desktop matches the window to its entry, icon and link scheme by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.marlox.Desktop"));
    // The packaged icon, from the icon theme; the desktop's own default when it is not installed.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("example.marlox.Desktop")));
    // What is left once Qt has taken its own options.
    bool quitAfterFirstFrame = false;
    QStringList links;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--quit-after-first-frame")) {
            quitAfterFirstFrame = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "marlox_desktop: unknown option %s\n%s", qPrintable(argument), usage);
            return 2;
        } else {
            links << argument;
        }
    }
    // Closing the last window quits the program: Qt's own rule, which the host keeps.

    DesktopHost host;
    if (const std::optional<int> status = host.start(links))
        return *status;
    MainWindow &window = *host.window();
    if (quitAfterFirstFrame) {
        window.watchFirstFrame();
        QObject::connect(&window, &MainWindow::firstFramePainted, &app, [] {
            // After the paint pass has been flushed.
            QTimer::singleShot(0, qApp, [] {
                std::printf("first-frame rss-kib=%ld\n", ProcessStats::residentKib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    }
    window.show();
    return app.exec();
}
