/*
 * Asks the dynamic loader which loaded file contains folder()'s own address, and returns that
 * file's directory.
 */
#include "core_library.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

namespace CoreLibrary {

QString folder()
{
    Dl_info info{};
    // dladdr() returns 0 on failure, not success.
    if (dladdr(reinterpret_cast<void *>(&CoreLibrary::folder), &info) == 0 || !info.dli_fname)
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace CoreLibrary
