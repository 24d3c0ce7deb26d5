#pragma once

#include "app_export.h"
#include "row_button.h"

#include <QColor>

// A box that acts as one button as a whole (the import dialog's tiles): a rounded fill with an edge, lighter
// under the mouse, with the keyboard ring when focused. Its children only draw; give it a text (its
// accessible name) and, where useful, a description.
class MARLOX_APP_EXPORT TileButton : public RowButton {
    Q_OBJECT

public:
    TileButton(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
    QColor _edge;
    qreal _radius;
};
