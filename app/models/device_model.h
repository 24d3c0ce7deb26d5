#pragma once

#include <QList>
#include <QString>

// A managed computer: its name, OS family key ("WINDOWS", "LINUX", "MACOS") and network address.
struct ManagedDevice {
    QString name;
    QString os;
    QString address;

    bool operator==(const ManagedDevice &) const = default;
};

// The sample computers the Devices section starts with.
inline QList<ManagedDevice> sampleManagedDevices()
{
    return {
        {QStringLiteral("Office-PC"), QStringLiteral("WINDOWS"), QStringLiteral("192.168.1.10")},
        {QStringLiteral("Dev-PC"), QStringLiteral("WINDOWS"), QStringLiteral("192.168.1.25")},
        {QStringLiteral("Ubuntu-Server"), QStringLiteral("LINUX"), QStringLiteral("10.0.0.15")},
        {QStringLiteral("Backup-Server"), QStringLiteral("LINUX"), QStringLiteral("10.0.0.30")},
    };
}
