#pragma once

#include "app_export.h"
#include "widgets/painted_button.h"

#include <QPainterPath>
#include <QRgb>

class QPainter;

// The small button at the end of a file row: "Send" and a right arrow in cyan on a blue tint for a local
// entry, a left arrow and "Get" in green on a green tint for a remote one. It shows the short word; its
// accessible name says what it sends or gets ("Send config.production.env").
class MARLOX_APP_EXPORT TransferButton : public PaintedButton {
    Q_OBJECT

public:
    enum class Kind { Send, Get };
    TransferButton(Kind kind, const QString &fileName, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The button's look, painted into `rect` (also by the painted file rows of live sessions); the outline,
    // for a focus ring.
    static QPainterPath paint(QPainter &painter, const QRect &rect, Kind kind, bool hovered, bool down);
    static QSize sizeFor(Kind kind);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind _kind;
};
