#pragma once

#include "app_export.h"

#include <QLayout>
#include <QList>

// Cards of one height in a grid of equal columns, filled row by row in the order added. Hidden cards leave
// no gap. It uses up to `maxColumns` columns, as many as the width holds without making a column narrower
// than the widest card wants (all cards counted, hidden ones too, so that filtering never changes the
// columns): the grid depends on its width alone.
class MARLOX_APP_EXPORT CardGridLayout : public QLayout {
public:
    CardGridLayout(QWidget *parent, int maxColumns, int rowHeight, int spacing);
    ~CardGridLayout() override;

    // The number of columns at a width.
    int columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int _widestCard() const;
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _maxColumns;
    int _rowHeight;
    int _spacing;
};
