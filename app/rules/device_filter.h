#pragma once

#include "core_export.h"
#include "models/device_model.h"

#include <QList>
#include <QString>

// Which managed computers the Devices section shows: an OS family chosen by chip and a search text.
namespace DeviceFilter {

// The key of the chip that lets every OS family through.
inline constexpr char allKey[] = "ALL";

// One filter chip: the OS key it selects and its label.
struct Chip {
    QString key;
    QString label;
};

// The four chips in their order. Only "All ({count})" counts the list; the OS labels are fixed texts and do
// not follow it, so with the sample rows "macOS (1)" leads to an empty grid.
MARLOX_CORE_EXPORT QList<Chip> chips(qsizetype deviceCount);

// True when the device passes both tests: the chosen OS family ("ALL", or the upper-case `os` equal to the
// key), and the search text (empty; or within the lower-case name, ignoring case; or within the address,
// case-sensitive). The search text is taken exactly as typed: a single blank is not empty and, as no name
// or address holds one, shows nothing.
MARLOX_CORE_EXPORT bool passes(const ManagedDevice &device, const QString &filterKey, const QString &searchQuery);

// The devices that pass, in list order.
MARLOX_CORE_EXPORT QList<ManagedDevice> filtered(const QList<ManagedDevice> &devices, const QString &filterKey,
                                                 const QString &searchQuery);

// Windows machines get the window icon in blue; every other family the computer icon in orange.
MARLOX_CORE_EXPORT bool isWindows(const ManagedDevice &device);

// The header's second line: "{count} computers connected to this Marlox Torvane client", every device counted
// whatever the filter and search.
MARLOX_CORE_EXPORT QString headerLine(qsizetype deviceCount);

// A card's line under the name: the OS key as stored, a bullet and the address ("WINDOWS • 192.168.1.10").
MARLOX_CORE_EXPORT QString detailLine(const ManagedDevice &device);

} // namespace DeviceFilter
