#pragma once

#include "app_export.h"
#include "theme/design.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

// A rounded box with a fill and an optional edge, painted directly (cheaper to build and to restyle than a
// style sheet of its own). The base of cards, detail boxes and pills; its children lay out inside it. It is
// also the one painter of a rounded box: every widget that draws one (a button, a dialog, a pill, a bar) draws
// it through paint(), so all of them share one geometry.
class MARLOX_APP_EXPORT RoundedPanel : public QWidget {
    Q_OBJECT

public:
    struct Look {
        QColor fill;                                  // none when invalid
        QColor edge;                                  // none when invalid
        qreal radius = 0;                             // never more than half the box's height
        qreal edgeWidth = AppTheme::Border::hairline; // the edge lies inside the box: its outline is inset by half
        QColor tint;                                  // laid over the fill (a hover, a press); none when invalid
    };

    explicit RoundedPanel(const Look &look, QWidget *parent = nullptr);
    // A panel with a hairline edge, or none when `edge` is invalid.
    RoundedPanel(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent = nullptr);

    // The outline of a box in `rect`: `rect` inset by half the edge's width, with corners of the radius (never
    // more than half the inset box's height).
    static QPainterPath outline(const QRectF &rect, qreal radius, qreal edgeWidth);
    // Paints a box in `rect`: the fill, the tint over it, then the edge. Leaves the painter as it found it and
    // returns the outline, for a focus ring.
    static QPainterPath paint(QPainter &painter, const QRectF &rect, const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
};
