#pragma once

#include "app_export.h"

#include <QAbstractButton>

// The base of buttons that paint themselves (rail items, the dial panel's protocol choices, clickable
// rows): a Tab stop with a pointing cursor that repaints as the mouse enters and leaves it. Subclasses draw
// the hover look from isHovered() and the keyboard ring with AppTheme::paintFocusRing().
class MARLOX_APP_EXPORT PaintedButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PaintedButton(QWidget *parent = nullptr);

    bool isHovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _hovered = false;
};
