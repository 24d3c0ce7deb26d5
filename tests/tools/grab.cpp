// Renders the whole application window to a PNG, as a person would see it, for looking at screens:
//   marlox_grab out.png [--section N] [--size WxH] [--wait MS]
// Runs with whatever HOME and platform it is given (offscreen works).
#include "main.h"
#include "screens/desktop_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        fprintf(stderr, "usage: marlox_grab out.png [--section N] [--size WxH] [--wait MS]\n");
        return 2;
    }
    int section = 0, wait = 300;
    QSize size(1280, 800);
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--section"))
            section = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--wait"))
            wait = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        }
    }
    QWidget *root = marlox_app_main();
    root->resize(size);
    root->show();
    auto *shell = root->findChild<DesktopShell *>();
    const auto items = shell->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : items) {
        if (b->objectName().startsWith(QLatin1String("nav:")) && items.indexOf(b) >= 0) {
            static int n = 0;
            if (n++ == section)
                b->click();
        }
    }
    QTimer::singleShot(wait, &app, [&] {
        const bool ok = root->grab().save(args[1]);
        QCoreApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
