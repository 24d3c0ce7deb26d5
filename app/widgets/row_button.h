#pragma once

#include "app_export.h"

#include "painted_button.h"

// A whole row that acts as one button (a settings row with an icon, a title, a subtitle and a chevron).
// Its children only draw; give it a text (its accessible name) and a description.
class MARLOX_APP_EXPORT RowButton : public PaintedButton {
    Q_OBJECT

public:
    explicit RowButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void childEvent(QChildEvent *event) override;
    // White laid over the row under the mouse, stronger while pressed.
    QColor _tint() const;
};
