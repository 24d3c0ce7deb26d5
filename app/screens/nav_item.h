#pragma once

#include "app_export.h"

#include <QAbstractButton>

// One entry of the navigation rail: icon and label on a rounded row, filled blue when selected. A real
// button to the keyboard and to screen readers (its label is its name; it reports checked when selected).
class MARLOX_APP_EXPORT NavItem : public QAbstractButton {
    Q_OBJECT

public:
    NavItem(const QString &iconName, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _iconName;
    bool _hovered = false;
};
