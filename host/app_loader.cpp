#include "app_loader.h"

#include <QCoreApplication>
#include <QLibrary>

QWidget *loadApplication(QWidget *window, QString *error)
{
    using EntryPoint = QWidget *(*)(QWidget *);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so");
    // Kept loaded for the life of the process: the window's content lives in it.
    static QLibrary library;
    library.setFileName(path);
    if (!library.load()) {
        *error = QStringLiteral("cannot load the application library %1: %2").arg(path, library.errorString());
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(library.resolve("marlox_app_main"));
    if (!entry) {
        *error = QStringLiteral("the application library %1 has no entry point marlox_app_main").arg(path);
        return nullptr;
    }
    QWidget *root = entry(window);
    if (!root)
        *error = QStringLiteral("the application library %1 returned no window content").arg(path);
    return root;
}
