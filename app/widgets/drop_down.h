#pragma once

#include "app_export.h"

#include <QComboBox>

// A drop-down with no box of its own (it sits on a box of the screen's making) and a chevron on its right.
// A choice, the current entry included, is reported by activated(); closing without one reports nothing. A
// choice is made in its open list or with the keys: the wheel turned over it closed scrolls the page instead.
class MARLOX_APP_EXPORT DropDown : public QComboBox {
    Q_OBJECT

public:
    explicit DropDown(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
