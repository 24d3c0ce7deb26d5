#pragma once

#include "app_export.h"

#include <QLayout>
#include <QList>

#include <functional>

// Lays its visible widgets out in rows of equal cells, in the order of the layout: the number of cells in a
// row follows the available width (a rule the owner gives). A last row that is not full keeps its cells as
// wide as all the others, the rest of it empty. The cells of a row are as tall as its tallest widget.
class MARLOX_APP_EXPORT CardGridLayout : public QLayout {
public:
    CardGridLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing);
    ~CardGridLayout() override;

    // Cells per row at an available width.
    void setColumnRule(std::function<int(int)> rule);
    int columnsAt(int width) const;
    // Puts the widgets in this order (widgets of the layout that are not listed keep their places after them).
    void setOrder(const QList<QWidget *> &widgets);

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
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    std::function<int(int)> _rule;
    int _hSpacing;
    int _vSpacing;
};
