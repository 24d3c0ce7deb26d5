#pragma once

#include "app_export.h"
#include "theme/design.h"

#include <QRgb>
#include <QWidget>

class ElidedLabel;

// A state shown as a coloured dot and a line of text: the rail's connection line, the Connect section's
// "Ready for connections" pill, the Settings chip, a device's "Online" badge. Framed, it sits on a pill
// tinted with the state's colour. The text is cut with an ellipsis when room runs out; screen readers
// read it as static text.
class MARLOX_APP_EXPORT StatusChip : public QWidget {
    Q_OBJECT

public:
    struct Look {
        bool framed = true;                       // the tinted pill behind dot and text
        qreal fillOpacity = AppTheme::Tint::fill; // of the state's colour, for the pill
        qreal edgeOpacity = AppTheme::Tint::edge;
        QMargins padding = AppTheme::Chip::padding;
        int spacing = AppTheme::Gap::small;  // between dot and text
        int height = AppTheme::Chip::height; // 0: as tall as the text
    };

    StatusChip(const Look &look, QWidget *parent = nullptr);

    // The colour of dot and pill and the text; the text takes the same colour unless one is given.
    void setStatus(QRgb colour, const QString &text, QRgb textColour = 0);
    QRgb color() const { return _colour; }
    QString text() const;

    QWidget *dot() const { return _dot; }
    ElidedLabel *label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
    QRgb _colour = 0;
    QWidget *_dot;
    ElidedLabel *_label;
};
