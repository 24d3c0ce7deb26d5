#include "main.h"

#include "screens/desktop_shell.h"
#include "services/device_identity.h"
#include "theme/app_theme.h"
#include "widgets/notice_host.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QVBoxLayout>

MarloxDesktopApp::MarloxDesktopApp(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marloxDesktopApp"));
    // One locale and one theme for the whole program; there is no switching.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*app);
    QGuiApplication::setApplicationDisplayName(QString());
    setWindowTitle(title());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _home = new DesktopShell(this);
    layout->addWidget(_home);
}

QString MarloxDesktopApp::title()
{
    return QStringLiteral("Marlox \u2014 Connect. Monitor. Control.");
}

bool MarloxDesktopApp::event(QEvent *event)
{
    // The application names the window it is placed in.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        if (QWidget *w = window(); w != this)
            w->setWindowTitle(title());
    }
    return QWidget::event(event);
}

QWidget *marlox_app_main()
{
    // The identity is read (and on a first run created) before the first frame, so every screen can
    // read the desk ID at once. It swallows its own failures.
    DeviceIdentity::instance().load();
    return new MarloxDesktopApp;
}
