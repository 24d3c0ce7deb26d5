#pragma once

#include "app_export.h"
#include "models/device_model.h"
#include "widgets/card.h"

// One managed computer in the Devices section's grid: its OS icon, name, OS key and address, the "Online"
// badge, the unattended-access strip and the three session buttons. It only shows the device; a press on
// a session button is reported with the protocol label it stands for.
class MARLOX_APP_EXPORT DeviceCard : public Card {
    Q_OBJECT

public:
    explicit DeviceCard(const ManagedDevice &device, QWidget *parent = nullptr);

    const ManagedDevice &device() const { return _device; }

    static constexpr int cardHeight = 180;

signals:
    void sessionRequested(const QString &protocol);

private:
    QWidget *_buildUnattendedStrip();
    QWidget *_buildActions();

    const ManagedDevice _device;
};
