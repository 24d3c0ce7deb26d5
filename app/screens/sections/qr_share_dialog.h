#pragma once

#include "app_export.h"
#include "widgets/dialog_panel.h"

// "Device QR Code": this desk's long deep link as a QR code to scan with the mobile app, its ID, and the
// Share and Download buttons. Each button first closes the dialog, then asks the section to act.
class MARLOX_APP_EXPORT QrShareDialog : public DialogPanel {
    Q_OBJECT

public:
    explicit QrShareDialog(const QString &displayDeskId, QWidget *parent = nullptr);

    // Opens the dialog above the context's window.
    static QrShareDialog *open(QWidget *context, const QString &displayDeskId);

signals:
    void shareRequested();
    void downloadRequested();
};
