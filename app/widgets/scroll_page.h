#pragma once

#include "app_export.h"

#include <QScrollArea>

// A page that scrolls vertically when the window is too low: no frame, no background of its own, and not
// a Tab stop itself (Tab goes to the controls inside it, and the page scrolls to show the one focused). Its
// width for content never depends on whether it scrolls.
class MARLOX_APP_EXPORT ScrollPage : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollPage(QWidget *parent = nullptr);
};
