#pragma once

#include "core_export.h"

#include <QFunctionPointer>
#include <QString>

// The libraries the client loads on demand rather than at start-up (the media library with the first live
// session, the terminal library with the first live terminal): installed beside MarloxCore, loaded with
// QLibrary, never unloaded (their threads and types live as long as the process).
namespace SideLibrary {

// The folder MarloxCore was loaded from.
MARLOX_CORE_EXPORT QString folder();
// The function `symbol` of the library at `path`, which stays loaded; null when the library or the
// function is missing, with `error` saying why.
MARLOX_CORE_EXPORT QFunctionPointer resolve(const QString &path, const char *symbol, QString *error);

} // namespace SideLibrary
