// Renders the whole application window to a PNG, as a person would see it, for looking at screens:
//   marlox_grab out.png [--section N] [--size WxH] [--wait MS] [--open prompt|prompts|host|dialing]
//                       [--click NAME]... [--type NAME=TEXT]... [--scroll NAME]
// --open shows a sample incoming call prompt (two stacked for "prompts"), a host session dialog or an
// outgoing call's dialog above the section. --click presses the button with that object or accessible name
// (a dialog's opener, a view switch, a menu's button: open menus are drawn too), --type types into a field, --scroll
// scrolls the page until the widget shows; they run in the order given, after the section is chosen. Runs with whatever
// HOME and platform it is given (offscreen works).
#include "main.h"
#include "screens/desktop_shell.h"
#include "screens/incoming_call_prompt.h"
#include "screens/remote_session_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

template <typename T> T *findNamed(QWidget *root, const QString &name)
{
    for (T *w : root->findChildren<T *>()) {
        if (w->isVisible() && (w->objectName() == name || w->accessibleName() == name))
            return w;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        fprintf(stderr, "usage: marlox_grab out.png [--section N] [--size WxH] [--wait MS]\n");
        return 2;
    }
    int section = 0, wait = 300;
    QString open;
    QList<std::pair<QString, QString>> steps;
    QSize size(1280, 800);
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--section"))
            section = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--wait"))
            wait = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--open"))
            open = args[i + 1];
        else if (args[i] == QLatin1String("--click") || args[i] == QLatin1String("--type") ||
                 args[i] == QLatin1String("--scroll"))
            steps.append({args[i], args[i + 1]});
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
    const IncomingCall call{QStringLiteral("s-1"), QStringLiteral("555 444 333"), QStringLiteral("Studio-Mac"),
                            QStringLiteral("SSH Terminal")};
    if (open == QLatin1String("prompt") || open == QLatin1String("prompts")) {
        IncomingCallPrompt::open(root, call);
        if (open == QLatin1String("prompts"))
            IncomingCallPrompt::open(root, IncomingCall{QStringLiteral("s-2"), QStringLiteral("100200300"),
                                                        QStringLiteral("A caller with a rather long device name"),
                                                        QStringLiteral("Remote Desktop")});
    } else if (open == QLatin1String("host") || open == QLatin1String("dialing")) {
        const bool host = open == QLatin1String("host");
        RemoteSessionDialog::open(root, {.targetName = host ? call.callerName : QStringLiteral("Desk 824 631 908"),
                                         .targetDeskId = host ? call.callerDeskId : QStringLiteral("824 631 908"),
                                         .protocol = call.protocol,
                                         .sessionId = host ? std::optional<QString>(call.sessionId) : std::nullopt,
                                         .isHost = host,
                                         .alreadyAccepted = host});
    }
    for (const auto &[step, value] : std::as_const(steps)) {
        QCoreApplication::processEvents();
        if (step == QLatin1String("--click")) {
            if (auto *button = findNamed<QAbstractButton>(root, value))
                button->click();
            else
                fprintf(stderr, "no button %s\n", qPrintable(value));
        } else if (step == QLatin1String("--type")) {
            const QString name = value.section(QLatin1Char('='), 0, 0);
            if (auto *field = findNamed<QLineEdit>(root, name)) {
                field->setFocus();
                field->setText(value.section(QLatin1Char('='), 1));
            }
        } else if (auto *target = findNamed<QWidget>(root, value)) {
            for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    // The widget at the top of the page, as far as the page scrolls.
                    scroll->widget()->layout()->activate();
                    scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint()).y() - 12);
                    break;
                }
            }
        }
    }
    QTimer::singleShot(wait, &app, [&] {
        QPixmap shot = root->grab();
        // Menus are windows of their own: drawn over the shot where they stand.
        QPainter painter(&shot);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu *>(w) && w->isVisible())
                painter.drawPixmap(w->pos() - root->pos(), w->grab());
        }
        painter.end();
        const bool ok = shot.save(args[1]);
        QCoreApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
