/*
 * Locates the folder of the binary that holds this code, and resolves functions from libraries
 * loaded by path.
 */
#include "side_library.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QList>

#include <dlfcn.h>

namespace {

// A library stays loaded, and its QLibrary reachable, for the life of the process.
void keep(QLibrary *library)
{
    // Allocated and never deleted, so no static destructor touches the list at exit.
    static QList<QLibrary *> *const kept = new QList<QLibrary *>;
    kept->append(library);
}

} // namespace

namespace SideLibrary {

QString folder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&SideLibrary::folder), &info) == 0 || !info.dli_fname)
        return QCoreApplication::applicationDirPath();
    // Symbolic links are resolved: a linked library yields its real file's folder.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

QFunctionPointer resolve(const QString &path, const char *symbol, QString *error)
{
    auto *library = new QLibrary(path);
    const QFunctionPointer function = library->load() ? library->resolve(symbol) : nullptr;
    if (!function) {
        if (error)
            *error = library->errorString();
        // Deleting a QLibrary does not unload it: one that merely lacks the symbol stays mapped.
        delete library;
        return nullptr;
    }
    keep(library);
    return function;
}

} // namespace SideLibrary
