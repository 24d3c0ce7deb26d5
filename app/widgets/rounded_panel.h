#pragma once

#include "app_export.h"

#include <QColor>
#include <QWidget>

// A rounded box with a fill and an optional edge, painted directly (cheaper to build and to restyle than
// a style sheet of its own). The base of cards, detail boxes and pills; its children lay out inside it.
class MARLOX_APP_EXPORT RoundedPanel : public QWidget {
    Q_OBJECT

public:
    RoundedPanel(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent = nullptr);

    void setColors(const QColor &fill, const QColor &edge);
    void setEdgeWidth(qreal width);
    QColor fill() const { return _fill; }
    QColor edge() const { return _edge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
    QColor _edge;
    qreal _radius;
    qreal _edgeWidth = 1;
};
