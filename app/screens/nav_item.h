#pragma once

#include "app_export.h"

#include "widgets/painted_button.h"

// One entry of the navigation rail: icon and label on a rounded row, filled blue when selected. A real
// button to the keyboard and to screen readers (its label is its name; it reports checked when selected).
class MARLOX_APP_EXPORT NavItem : public PaintedButton {
    Q_OBJECT

public:
    NavItem(const QString &iconName, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _iconName;
};
