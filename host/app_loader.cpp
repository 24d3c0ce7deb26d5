/*
 * Loads the application's shared library from the executable's own directory and calls into it
 * through entry points looked up by name. The functions share one library handle and load it on
 * demand, so none has to be called first.
 */
#include "app_loader.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

QLibrary &library()
{
    static QLibrary app;
    return app;
}

// On failure gives null and writes the reason to `error`, which must not be null; on success
// `error` is left untouched.
template <typename Function> Function resolve(const char *name, QString *error)
{
    if (!loadAppLibrary(error))
        return nullptr;
    auto function = reinterpret_cast<Function>(library().resolve(name));
    if (!function) {
        *error = QStringLiteral("the application library %1 has no entry point %2")
                     .arg(library().fileName(), QString::fromLatin1(name));
    }
    return function;
}

} // namespace

bool loadAppLibrary(QString *error)
{
    if (library().isLoaded())
        return true;
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so");
    library().setFileName(path);
    if (!library().load()) {
        *error = QStringLiteral("cannot load the application library %1: %2").arg(path, library().errorString());
        return false;
    }
    // Checked before the load counts as done: unloading a library without it keeps the early
    // return above from accepting it on the next call.
    if (!library().resolve("marlox_app_main")) {
        *error = QStringLiteral("the application library %1 has no entry point marlox_app_main").arg(path);
        library().unload();
        return false;
    }
    return true;
}

QWidget *loadApplication(QWidget *window, QString *error)
{
    using EntryPoint = QWidget *(*)(QWidget *);
    auto entry = resolve<EntryPoint>("marlox_app_main", error);
    if (!entry)
        return nullptr;
    QWidget *root = entry(window);
    if (!root)
        *error = QStringLiteral("the application library %1 returned no window content").arg(library().fileName());
    return root;
}

QString appIdentityFile(QString *error)
{
    using IdentityFile = const char *(*)();
    auto identityFile = resolve<IdentityFile>("marlox_app_identity_file", error);
    // A null name from the library also gives an empty string, but with no error set.
    return identityFile ? QString::fromUtf8(identityFile()) : QString();
}

void openAppLink(QWidget *root, const QString &link)
{
    using OpenLink = void (*)(QWidget *, const char *);
    QString error;
    // The UTF-8 bytes live only until this call returns.
    if (auto openLink = resolve<OpenLink>("marlox_app_open_link", &error))
        openLink(root, link.toUtf8().constData());
}
