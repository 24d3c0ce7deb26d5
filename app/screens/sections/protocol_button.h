#pragma once

#include "widgets/painted_button.h"

struct SessionProtocol;

// One of the dial panel's kinds of session: icon and title on one line, the subtitle under them; filled
// blue when selected. A checkable button in an exclusive group, which screen readers hear as a radio button
// named by its title.
class ProtocolButton : public PaintedButton {
public:
    ProtocolButton(const SessionProtocol &protocol, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _subtitle;
};
