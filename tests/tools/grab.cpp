// Renders the whole application window to a PNG, as a person would see it, for looking at screens:
//   marlox_grab out.png [--section N] [--size WxH] [--wait MS] [--open prompt|prompts|host|dialing]
//                       [--press NAME]... [--type NAME=TEXT]... [--scroll NAME] [--commands "a;b"] [--window 1]
// --open shows a sample incoming call prompt (two stacked for "prompts"), a host session dialog or an
// outgoing call's dialog above the section. --press (or --click) clicks the button with that object name,
// accessible name or label (a dialog's opener, a chip, a menu's button, a tab of a tab bar by its text; several
// separated by ";"), --type puts text in that field, --scroll scrolls the page until the widget shows; they run
// in the order given, after the section is shown. Open menus are drawn into the shot. --commands "a;b" runs
// console commands in the Terminal section. --window 1 puts the content in a main window the way
// marlox_desktop does (made in the window, then its central widget), and grabs that window.
// Runs with whatever HOME and platform it is given (offscreen works).
#include "main.h"
#include "screens/desktop_shell.h"
#include "screens/incoming_call_prompt.h"
#include "screens/remote_session_dialog.h"
#include "screens/sections/command_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>

namespace {

// Clicks the button named `name` (object name, accessible name or label), or selects the tab with that text.
bool press(QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() &&
            (button->objectName() == name || button->accessibleName() == name || button->text() == name)) {
            button->click();
            return true;
        }
    }
    for (QTabBar *tabs : root->findChildren<QTabBar *>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i).replace(QLatin1String("&&"), QLatin1String("&")) == name) {
                tabs->setCurrentIndex(i);
                return true;
            }
        }
    }
    return false;
}

// Puts text into the field named `name` (object or accessible name): any widget with a text property.
bool type(QWidget *root, const QString &name, const QString &text)
{
    for (QWidget *field : root->findChildren<QWidget *>()) {
        if ((field->objectName() == name || field->accessibleName() == name) &&
            field->metaObject()->indexOfProperty("text") >= 0 && field->focusPolicy() != Qt::NoFocus) {
            field->setFocus();
            field->setProperty("text", text);
            return true;
        }
    }
    return false;
}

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
    bool inWindow = false;
    QStringList commands;
    QSize size(1280, 800);
    QList<std::pair<QString, QString>> steps; // --press or --type, in order
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--section"))
            section = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--wait"))
            wait = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--window"))
            inWindow = args[i + 1] == QLatin1String("1");
        else if (args[i] == QLatin1String("--open"))
            open = args[i + 1];
        else if (args[i] == QLatin1String("--commands"))
            commands = args[i + 1].split(QLatin1Char(';'));
        else if (args[i] == QLatin1String("--press") || args[i] == QLatin1String("--click")) {
            for (const QString &name : args[i + 1].split(QLatin1Char(';')))
                steps.append({QStringLiteral("--press"), name});
        } else if (args[i] == QLatin1String("--type") || args[i] == QLatin1String("--scroll"))
            steps.append({args[i], args[i + 1]});
        else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        }
    }
    QMainWindow window;
    QWidget *root = nullptr;
    if (inWindow) {
        window.setGeometry(QRect(QPoint(0, 0), size));
        root = marlox_app_main(&window);
        window.setCentralWidget(root);
        window.setGeometry(QRect(QPoint(0, 0), size));
        window.show();
    } else {
        root = marlox_app_main();
        root->resize(size);
        root->show();
    }
    auto *shell = root->findChild<DesktopShell *>();
    const auto items = shell->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : items) {
        if (b->objectName().startsWith(QLatin1String("nav:")) && items.indexOf(b) >= 0) {
            static int n = 0;
            if (n++ == section)
                b->click();
        }
    }
    if (auto *field = root->findChild<CommandField *>(QStringLiteral("commandField"))) {
        for (const QString &command : std::as_const(commands)) {
            field->setText(command);
            emit field->returnPressed();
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
    for (const auto &[kind, value] : std::as_const(steps)) {
        QCoreApplication::processEvents();
        bool done = true;
        if (kind == QLatin1String("--press")) {
            done = press(root, value);
        } else if (kind == QLatin1String("--type")) {
            done = type(root, value.section(QLatin1Char('='), 0, 0), value.section(QLatin1Char('='), 1));
        } else if (auto *target = findNamed<QWidget>(root, value)) {
            for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    // The widget at the top of the page, as far as the page scrolls.
                    scroll->widget()->layout()->activate();
                    scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint()).y() - 12);
                    break;
                }
            }
        } else {
            done = false;
        }
        if (!done) {
            fprintf(stderr, "marlox_grab: nothing named %s for %s\n", qPrintable(value), qPrintable(kind));
            return 2;
        }
    }
    QTimer::singleShot(wait, &app, [&] {
        QWidget *shown = inWindow ? static_cast<QWidget *>(&window) : root;
        QPixmap shot = shown->grab();
        // Menus are windows of their own: drawn over the shot where they stand.
        QPainter painter(&shot);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMenu *>(w) && w->isVisible())
                painter.drawPixmap(w->pos() - shown->mapToGlobal(QPoint()), w->grab());
        }
        painter.end();
        const bool ok = shot.save(args[1]);
        QCoreApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
