#pragma once

#include "app_export.h"

#include <QPushButton>

// A rounded pill with a cyan icon before its label ("Download QR", "Share", "Import QR"). Its label is its
// accessible name.
class MARLOX_APP_EXPORT ChipButton : public QPushButton {
    Q_OBJECT

public:
    ChipButton(const QString &icon, const QString &text, QWidget *parent = nullptr);
};
