#pragma once

#include "models/sample_machines.h"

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

// The fixed saved devices, in table order: the sample machines as cards. Nothing adds, removes or edits one.
inline const QList<SavedDevice> &savedDevices()
{
    static const QList<SavedDevice> devices = [] {
        QList<SavedDevice> cards;
        for (const SampleMachine &machine : sampleMachines())
            cards.append({machine.name, machine.icon, machine.iconColor, machine.statusText, true, machine.address,
                          machine.osLabel, machine.role});
        return cards;
    }();
    return devices;
}
