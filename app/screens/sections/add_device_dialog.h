#pragma once

#include "app_export.h"
#include "widgets/rounded_panel.h"

// The Devices section's pairing dialog: how a new computer is paired by QR code, in three steps. It only
// explains; it takes no input and adds nothing. "Close", Escape or a click outside close it.
class MARLOX_APP_EXPORT AddDeviceDialog : public RoundedPanel {
    Q_OBJECT

public:
    explicit AddDeviceDialog(QWidget *parent = nullptr);

    // Opens the dialog above the context widget's window.
    static AddDeviceDialog *open(QWidget *context);

    static constexpr int dialogWidth = 520;
    QSize sizeHint() const override;
};
