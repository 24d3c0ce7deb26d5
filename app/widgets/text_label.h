#pragma once

#include "app_export.h"

#include <QFont>
#include <QLabel>
#include <QRgb>

#include <memory>
#include <optional>

class QTextLayout;

// A label for plain text. A one-line label measures its text once for both size hints, where QLabel lays it
// out three times to the same result (for the preferred size, the height of one line and the narrowest
// width); an empty label, or one that wraps, has a frame, an indent or rich text, is measured by QLabel.
// A single line of left-to-right text without tabs or spaces at either end, in a face without a line gap,
// is laid out once, for its measure and for every paint, and drawn where QLabel would draw it; any other
// text is laid out by QLabel each time it is measured or painted.
class MARLOX_APP_EXPORT TextLabel : public QLabel {
    Q_OBJECT

public:
    explicit TextLabel(const QString &text = QString(), QWidget *parent = nullptr);
    ~TextLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Draws the text in `box` as QStyle::drawItemText draws an enabled label's text with these alignment
    // flags, from the one layout: true when it did, false when the text is not one this label lays out once
    // (then nothing is drawn).
    bool drawLaidOutText(QPainter &painter, const QRect &box, int flags) const;
    // The width of the text laid out once; -1 when it is not one this label lays out once.
    qreal laidOutWidth() const;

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
    bool _laysOutOnce() const;
    QSize _measured() const;

    mutable std::optional<Inputs> _inputs;
    mutable QSize _size;
    mutable std::unique_ptr<QTextLayout> _layout; // the one line, when the text is laid out once
};

// A label in one face and colour that shows its text as plain text, whatever it holds: names and reasons
// from other desks are never read as markup.
MARLOX_APP_EXPORT QLabel *textLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent);
