#pragma once

#include "app_export.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QAbstractButton;

// Glyphs of the Material Icons font, named by their ligature ("desktop_windows", "terminal").
namespace Icons {

// A QIcon drawn from a glyph, for buttons: the button's own text stays its accessible name. It is drawn
// when a pixmap is asked for, at the pixel ratio of the screen that shows it.
MARLOX_APP_EXPORT QIcon icon(const QString &name, const QColor &colour, int size = 18);
MARLOX_APP_EXPORT QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);
// Gives a button with a label a glyph before it, with room between the two: some glyphs fill their whole
// square, and the style's own gap alone would let them touch the label.
MARLOX_APP_EXPORT void setLeadingIcon(QAbstractButton *button, const QString &name, const QColor &colour, int size);
// The room added after a leading glyph.
inline constexpr int leadingIconGap = 4;

} // namespace Icons

// A decorative glyph. It paints the glyph itself, so screen readers never hear the ligature name; it is
// hidden from the accessibility tree unless given an accessible name.
class MARLOX_APP_EXPORT IconView : public QWidget {
    Q_OBJECT

public:
    IconView(const QString &name, const QColor &colour, int size, QWidget *parent = nullptr);

    void setIcon(const QString &name);
    void setColor(const QColor &colour);
    QString iconName() const { return _name; }
    QColor color() const { return _colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    QColor _colour;
    int _size;
};
