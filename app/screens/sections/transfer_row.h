#pragma once

#include "app_export.h"
#include "models/transfer_entry.h"

#include <QWidget>

class QProgressBar;

// One record of transfer activity: the direction's icon and "{name} ({target})" on the left,
// "{status} • {speed}" on the right, and under them a thin bar filled to its progress. Green when
// completed; cyan with a blue bar otherwise.
class MARLOX_APP_EXPORT TransferRow : public QWidget {
    Q_OBJECT

public:
    explicit TransferRow(const TransferEntry &entry, QWidget *parent = nullptr);

    // The colour of the icon, the right-hand text and the bar's fill.
    static QRgb stateColour(const TransferEntry &entry);
    static QRgb barColour(const TransferEntry &entry);

    QProgressBar *bar() const { return _bar; }

private:
    QProgressBar *_bar;
};
