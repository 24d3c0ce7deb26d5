/*
 * Splits the seconds by 60 and pads both parts: 605 becomes 10:05.
 */
#include "duration_format.h"

namespace DurationFormat {

QString minutesAndSeconds(int seconds)
{
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
}

} // namespace DurationFormat
