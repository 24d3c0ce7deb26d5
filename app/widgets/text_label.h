#pragma once

#include "app_export.h"

#include <QFont>
#include <QLabel>
#include <QRgb>

#include <optional>

// A label for plain text. A one-line label measures its text once for both size hints, where QLabel lays it
// out three times to the same result (for the preferred size, the height of one line and the narrowest
// width); an empty label, or one that wraps, has a frame, an indent or rich text, is measured by QLabel.
class MARLOX_APP_EXPORT TextLabel : public QLabel {
    Q_OBJECT

public:
    explicit TextLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the one measurement depends on; a change of any of it measures again.
    struct Inputs {
        QString text;
        QFont font;
        QMargins contents;
        QSize minimum;
        Qt::Alignment alignment;
        int margin = 0;
        bool operator==(const Inputs &other) const = default;
    };
    bool _measuresOnce() const;
    QSize _measured() const;

    mutable std::optional<Inputs> _inputs;
    mutable QSize _size;
};

// A label in one face and colour that shows its text as plain text, whatever it holds: names and reasons
// from other desks are never read as markup.
MARLOX_APP_EXPORT QLabel *textLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent);
