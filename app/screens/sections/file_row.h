#pragma once

#include "app_export.h"
#include "models/transfer_entry.h"
#include "transfer_button.h"
#include "widgets/rounded_panel.h"

// One entry of a folder listing: its icon (amber for a folder), its name cut with an ellipsis, its size
// and its transfer button. Only the button reacts to a click.
class MARLOX_APP_EXPORT FileRow : public RoundedPanel {
    Q_OBJECT

public:
    FileRow(const FileEntry &entry, TransferButton::Kind kind, QWidget *parent = nullptr);

    TransferButton *button() const { return _button; }

private:
    TransferButton *_button;
};
