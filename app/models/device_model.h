#pragma once

#include "models/sample_machines.h"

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
    QList<ManagedDevice> devices;
    for (const SampleMachine &machine : sampleMachines())
        devices.append({machine.name, machine.osFamily, machine.address});
    return devices;
}
