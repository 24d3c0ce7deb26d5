/*
 * Decides which computers are shown by testing each one against the chosen chip and the search
 * text, and builds the texts around them. The chip keys are what passes() compares with the
 * upper-cased os, so a new key has to be written in upper case to match.
 */
#include "device_filter.h"

namespace DeviceFilter {

QList<Chip> chips(qsizetype deviceCount)
{
    return {
        {QString::fromLatin1(allKey), QStringLiteral("All (%1)").arg(deviceCount)},
        {QStringLiteral("WINDOWS"), QStringLiteral("Windows (2)")},
        {QStringLiteral("LINUX"), QStringLiteral("Linux (2)")},
        {QStringLiteral("MACOS"), QStringLiteral("macOS (1)")},
    };
}

bool passes(const ManagedDevice &device, const QString &filterKey, const QString &searchQuery)
{
    // The family has to match as a whole: a device stored as "Windows" passes for "WINDOWS", but
    // not for "WIN".
    const bool osMatches = filterKey == QLatin1String(allKey) || device.os.toUpper() == filterKey;
    if (!osMatches)
        return false;
    // Lower case on both sides rather than a case-insensitive search: the two differ for a few letters.
    return searchQuery.isEmpty() || device.name.toLower().contains(searchQuery.toLower()) ||
           device.address.contains(searchQuery, Qt::CaseSensitive);
}

QList<ManagedDevice> filtered(const QList<ManagedDevice> &devices, const QString &filterKey, const QString &searchQuery)
{
    QList<ManagedDevice> shown;
    for (const ManagedDevice &device : devices) {
        if (passes(device, filterKey, searchQuery))
            shown.append(device);
    }
    return shown;
}

bool isWindows(const ManagedDevice &device)
{
    // Upper-cased as in passes(), so the icon and the chip agree whatever the case of the stored
    // os.
    return device.os.toUpper() == QLatin1String("WINDOWS");
}

QString headerLine(qsizetype deviceCount)
{
    return QStringLiteral("%1 computers connected to this Marlox Torvane client").arg(deviceCount);
}

QString detailLine(const ManagedDevice &device)
{
    return device.os + QStringLiteral(" \u2022 ") + device.address;
}

} // namespace DeviceFilter
