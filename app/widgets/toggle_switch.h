#pragma once

#include "app_export.h"

#include <QAbstractButton>
#include <QRgb>

// An on/off switch: a rounded track with a round knob, cyan when on. A real checkable button, so Space
// toggles it, it takes keyboard focus and screen readers hear a check box with its name and state.
// Give it an accessible name (the title of the row it sits on).
class MARLOX_APP_EXPORT ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The track's colour while on (cyan unless set).
    void setOnColor(QRgb colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRgb _onColour;
};

// A row that toggles its switch when clicked anywhere: the title (and an optional subtitle) on the left,
// the switch on the right. The switch alone takes focus; the row is its larger click target.
class MARLOX_APP_EXPORT ToggleSwitchRow : public QWidget {
    Q_OBJECT

public:
    ToggleSwitchRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    ToggleSwitch *toggle() const { return _switch; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ToggleSwitch *_switch;
    bool _pressed = false;
};
