#pragma once

#include "core_export.h"
#include "models/saved_device.h"

#include <QList>
#include <QString>

// Which saved devices the Connect section shows, in which order, and in how many columns.
namespace SavedDeviceList {

// The sort choices, as the section's sort control names them.
inline const QString sortByName = QStringLiteral("Name");
inline const QString sortByIp = QStringLiteral("IP");

// Grid columns: one below the first width, two from it, four from the second.
constexpr int twoColumnWidth = 540;
constexpr int fourColumnWidth = 940;

// Positions in `devices` of the records to show, in showing order. An empty query keeps all; otherwise a
// record stays when its lower-cased name, its address or its lower-cased first tag contains the lower-cased,
// untrimmed query. Sorted by name, or by address for sortByIp, comparing code unit by code unit (addresses
// as text), equal keys in table order.
MARLOX_CORE_EXPORT QList<int> visible(const QList<SavedDevice> &devices, const QString &query, const QString &sortBy);

// Columns of the device area at an available width: one for the list, and for the grid below
// twoColumnWidth; then two, and four from fourColumnWidth.
MARLOX_CORE_EXPORT int columnsFor(int availableWidth, bool isGridView);

} // namespace SavedDeviceList
