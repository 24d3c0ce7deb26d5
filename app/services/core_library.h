#pragma once

#include "core_export.h"

#include <QString>

// Where MarloxCore itself was loaded from. The libraries it loads on demand (the signaling transport, the
// media library) are installed beside it, in the build tree and once installed.
namespace CoreLibrary {

// The folder of libMarloxCore.so, or the program's folder when it cannot be told (a static build).
MARLOX_CORE_EXPORT QString folder();

} // namespace CoreLibrary
