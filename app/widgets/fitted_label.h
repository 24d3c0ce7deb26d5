#pragma once

#include "app_export.h"

#include <QFont>
#include <QLabel>

// One line of large type that is shrunk, never cut, to fit its box (the own desk ID). The face keeps its
// letter spacing in proportion to the size. Its colour is the palette's window text.
class MARLOX_APP_EXPORT FittedLabel : public QLabel {
    Q_OBJECT

public:
    // `spacing`: letter spacing in pixels per pixel of type size.
    FittedLabel(const QFont &face, int fullPixelSize, qreal spacing, QWidget *parent = nullptr);

    // The face at the size the present width allows.
    QFont fittedFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font(int pixelSize) const;

    QFont _face;
    int _fullPixelSize;
    qreal _spacing;
};
