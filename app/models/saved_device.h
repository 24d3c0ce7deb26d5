#pragma once

#include <QList>
#include <QString>

// One saved-device card of the Connect section. `name` is the key the favourites match (exactly) and the
// target of the card's Connect; `ip` (possibly empty) the target of its SSH and Files actions.
struct SavedDevice {
    QString name;
    QString icon;       // Material glyph
    quint32 iconColor;  // ARGB
    QString statusText; // the line under the title
    bool isOnline;
    QString ip;
    QString tag1; // operating system; searched
    QString tag2; // role; not searched
};

// The fixed saved devices, in table order. Nothing adds, removes or edits one.
inline const QList<SavedDevice> &savedDevices()
{
    static const QList<SavedDevice> devices = {
        {QStringLiteral("Office-PC"), QStringLiteral("window"), 0xFF00ADEF, QStringLiteral("Online"), true,
         QStringLiteral("192.168.1.10"), QStringLiteral("Windows 11"), QStringLiteral("Office")},
        {QStringLiteral("Dev-PC"), QStringLiteral("window"), 0xFF00ADEF, QStringLiteral("Online"), true,
         QStringLiteral("192.168.1.25"), QStringLiteral("Windows 10"), QStringLiteral("Development")},
        {QStringLiteral("Ubuntu-Server"), QStringLiteral("computer"), 0xFFE95420, QStringLiteral("10.0.0.15"), true,
         QStringLiteral("10.0.0.15"), QStringLiteral("Ubuntu 22.04"), QStringLiteral("Production")},
        {QStringLiteral("Backup-Server"), QStringLiteral("computer"), 0xFFD70A53, QStringLiteral("10.0.0.30"), true,
         QStringLiteral("10.0.0.30"), QStringLiteral("Debian 12"), QStringLiteral("Backup")},
    };
    return devices;
}
