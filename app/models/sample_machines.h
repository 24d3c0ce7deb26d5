#pragma once

#include "theme/design.h"

#include <QList>
#include <QString>

// The four sample computers the sections show, a row each, in this order. The Devices section's managed
// computers and the Connect section's saved devices are both made from these rows.
struct SampleMachine {
    QString name;
    QString osFamily; // the OS family key: "WINDOWS" or "LINUX"
    QString address;
    QString osLabel;    // the operating system as a person names it: "Windows 11"
    QString role;       // what the machine is for: "Office"
    QString icon;       // the saved device's Material glyph
    quint32 iconColor;  // ARGB, a colour of the design table
    QString statusText; // the saved device's line under its title
};

inline const QList<SampleMachine> &sampleMachines()
{
    using namespace AppTheme;
    static const QList<SampleMachine> machines = {
        {QStringLiteral("Office-PC"), QStringLiteral("WINDOWS"), QStringLiteral("192.168.1.10"),
         QStringLiteral("Windows 11"), QStringLiteral("Office"), QStringLiteral("window"), windowsBlue,
         QStringLiteral("Online")},
        {QStringLiteral("Dev-PC"), QStringLiteral("WINDOWS"), QStringLiteral("192.168.1.25"),
         QStringLiteral("Windows 10"), QStringLiteral("Development"), QStringLiteral("window"), windowsBlue,
         QStringLiteral("Online")},
        {QStringLiteral("Ubuntu-Server"), QStringLiteral("LINUX"), QStringLiteral("10.0.0.15"),
         QStringLiteral("Ubuntu 22.04"), QStringLiteral("Production"), QStringLiteral("computer"), linuxOrange,
         QStringLiteral("10.0.0.15")},
        {QStringLiteral("Backup-Server"), QStringLiteral("LINUX"), QStringLiteral("10.0.0.30"),
         QStringLiteral("Debian 12"), QStringLiteral("Backup"), QStringLiteral("computer"), debianRed,
         QStringLiteral("10.0.0.30")},
    };
    return machines;
}
