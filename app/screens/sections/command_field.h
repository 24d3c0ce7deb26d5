#pragma once

#include "app_export.h"

#include <QLineEdit>

// The console's command line: white monospace text on the console, no box of its own, and a cyan caret
// that stays lit while the field has the focus.
class MARLOX_APP_EXPORT CommandField : public QLineEdit {
    Q_OBJECT

public:
    explicit CommandField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
