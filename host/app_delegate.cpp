#include "app_delegate.h"

#include <QApplication>

AppDelegate::AppDelegate(QApplication &app)
    : QObject(&app)
{
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}
