#pragma once

#include "app_export.h"

#include <QLabel>

class QTextLayout;

// A label of plain text that wraps at word boundaries and, where one word is wider than the line, anywhere
// inside that word, so that no text runs past its right edge. Lines are placed as a word-wrapping label
// places them.
class MARLOX_APP_EXPORT WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The natural width of the widest line, laid out in the label as it is now: never more than its contents.
    qreal widestLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in lines of the width; returns the height of the lines.
    qreal _layOut(QTextLayout &layout, qreal width) const;
};
