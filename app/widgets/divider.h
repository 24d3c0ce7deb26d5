#pragma once

#include "app_export.h"

#include <QWidget>

// A one-pixel line in the border colour between parts of a card.
class MARLOX_APP_EXPORT Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
