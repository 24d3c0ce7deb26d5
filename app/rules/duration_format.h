#pragma once

#include "core_export.h"

#include <QString>

namespace DurationFormat {

// A session's running time as "mm:ss": at least two digits of minutes and no hours field, so 75 gives
// 01:15 and 6000 gives 100:00.
MARLOX_CORE_EXPORT QString minutesAndSeconds(int seconds);

} // namespace DurationFormat
