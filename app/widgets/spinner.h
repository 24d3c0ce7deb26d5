#pragma once

#include "app_export.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QTimer;

// A turning arc that says "working on it". As a widget it turns while it is visible; a button that shows
// it as its icon starts it with setRunning() and takes icon() on every advanced().
class MARLOX_APP_EXPORT Spinner : public QWidget {
    Q_OBJECT

public:
    struct Look {
        int diameter = 44;
        qreal penWidth = 4;
        QColor colour;
        int arcDegrees = 100;
        bool track = true; // a faint full circle under the arc
        int stepMs = 16;
        int stepDegrees = 6;
    };

    explicit Spinner(const Look &look, QWidget *parent = nullptr);

    // Turns whatever the visibility, or stops, for a spinner drawn elsewhere as an icon.
    void setRunning(bool running);
    bool isRunning() const;
    // The present frame, for a button's icon.
    QIcon icon() const;

signals:
    void advanced();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _paint(QPainter &painter, const QRectF &square) const;

    Look _look;
    QTimer *_timer;
    int _angle = 0;
    bool _forced = false;
};
