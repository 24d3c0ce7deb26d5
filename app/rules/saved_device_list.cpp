/*
 * Filters and sorts positions instead of records, so the device table stays untouched and each
 * result leads back to its original record.
 */
#include "saved_device_list.h"

#include <algorithm>

namespace SavedDeviceList {

QList<int> visible(const QList<SavedDevice> &devices, const QString &query, const QString &sortBy)
{
    const QString q = query.toLower();
    QList<int> kept;
    for (int i = 0; i < int(devices.size()); ++i) {
        const SavedDevice &device = devices.at(i);
        if (q.isEmpty() || device.name.toLower().contains(q) || device.ip.contains(q) ||
            device.tag1.toLower().contains(q))
            kept.append(i);
    }
    // Any other sortBy value means sorting by name.
    const bool byIp = sortBy == sortByIp;
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
        const SavedDevice &left = devices.at(a);
        const SavedDevice &right = devices.at(b);
        // QString's ordering compares UTF-16 code units, without regard to locale or case.
        return byIp ? left.ip < right.ip : left.name < right.name;
    });
    return kept;
}

int columnsFor(int availableWidth, bool isGridView)
{
    if (!isGridView || availableWidth < twoColumnWidth)
        return 1;
    // Grid widths from 540 to 939 give two columns.
    return availableWidth < fourColumnWidth ? 2 : 4;
}

} // namespace SavedDeviceList
