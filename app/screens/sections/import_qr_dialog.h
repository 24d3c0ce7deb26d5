#pragma once

#include "app_export.h"
#include "widgets/dialog_panel.h"

#include <QList>

class QAbstractButton;
struct Notice;

// A QR code the user saved earlier, offered for import.
struct QrPreset {
    QString when;
    QString icon; // Material glyph
    QString id;   // an address
    QString label;
};

// "Import QR Code": fills the dial input from a QR code without typing. Choosing an image is simulated: the
// large tile always loads the same fixed ID. The recent presets load their own IDs. Neither dials: the user
// still presses Connect.
class MARLOX_APP_EXPORT ImportQrDialog : public DialogPanel {
    Q_OBJECT

public:
    // What the large tile loads, as if it had decoded a chosen image.
    static constexpr char decodedDeskId[] = "824 631 908";
    // The recent presets, in the order shown.
    static const QList<QrPreset> &presets();

    explicit ImportQrDialog(QWidget *parent = nullptr);

    // Opens the dialog above the context's window.
    static ImportQrDialog *open(QWidget *context);

signals:
    // The dial input is to hold this ID.
    void targetChosen(const QString &id);

private:
    QAbstractButton *_buildQrPresetTile(const QrPreset &preset);
    // Closes the dialog, hands over the ID, then tells the user.
    void _import(const QString &id, const Notice &notice);
};
