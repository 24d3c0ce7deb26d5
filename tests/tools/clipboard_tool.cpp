// Not a test: the clipboard of an X display (DISPLAY), as any program there uses it, for the two-desk tests.
//   marlox_clipboard_tool get          prints the clipboard's text
//   marlox_clipboard_tool set TEXT     copies TEXT, prints "set" and keeps it on offer until its standard
//                                      input closes or another program copies something
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc == 2 && !std::strcmp(argv[1], "get")) {
        const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "set"))
        return 2;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromUtf8(argv[2]));
    std::printf("set\n");
    std::fflush(stdout);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard, &app] {
        if (!clipboard->ownsClipboard())
            app.quit();
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char bytes[64];
        if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0)
            app.quit();
    });
    return app.exec();
}
