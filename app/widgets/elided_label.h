#pragma once

#include "app_export.h"

#include "text_label.h"

#include <QRgb>

// A one-line label that cuts its text with an ellipsis when it is too narrow; the full text stays its
// accessible name and tooltip-free text().
class MARLOX_APP_EXPORT ElidedLabel : public TextLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);
    // In one face and colour.
    ElidedLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
