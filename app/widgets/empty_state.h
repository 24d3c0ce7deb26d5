#pragma once

#include "app_export.h"

#include <QRgb>
#include <QWidget>

class QFont;
class QLabel;

// The centred text that stands in place of a list with nothing in it, with room above and below it. The room
// is the margin of a box around the label: a label's own contents margins belong to its frame, which sets
// them back when the label is polished.
class MARLOX_APP_EXPORT EmptyState : public QWidget {
    Q_OBJECT

public:
    EmptyState(const QString &text, const QFont &font, QRgb colour, int room, QWidget *parent = nullptr);

    QLabel *label() const { return _label; }

private:
    QLabel *_label;
};
