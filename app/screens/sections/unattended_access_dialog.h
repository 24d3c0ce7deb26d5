#pragma once

#include "app_export.h"
#include "widgets/dialog_panel.h"

class QLineEdit;
class ToggleSwitch;

// "Unattended Access Settings": the allow switch and a permanent password, simulated. Its state is made
// anew at each opening and goes with the dialog: nothing is stored or used anywhere, and "Save & Apply" only
// says so. The password field starts empty; its eight bullets are a placeholder, never a password.
class MARLOX_APP_EXPORT UnattendedAccessDialog : public DialogPanel {
    Q_OBJECT

public:
    explicit UnattendedAccessDialog(QWidget *parent = nullptr);

    // Opens a fresh dialog above the context's window.
    static UnattendedAccessDialog *open(QWidget *context);

private:
    ToggleSwitch *_allowSwitch;
    QLineEdit *_passwordInput;
};
