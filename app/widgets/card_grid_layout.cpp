/*
 * Places the shown items row by row in equal cells. One routine, _arrange(), does the walk for
 * both measuring and placing, so the height promised for a width is the height used at that width.
 * The item list is the only order there is: setOrder() rearranges it, and the next layout pass
 * follows it.
 */
#include "card_grid_layout.h"

#include <QWidget>

CardGridLayout::CardGridLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , _hSpacing(horizontalSpacing)
    , _vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CardGridLayout::~CardGridLayout()
{
    // The layout owns its items, but deleting a widget's item leaves the widget to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void CardGridLayout::setColumnRule(std::function<int(int)> rule)
{
    _rule = std::move(rule);
    invalidate();
}

int CardGridLayout::columnsAt(int width) const
{
    // At least one column, even if the rule returns 0: _arrange() divides by this number and steps
    // its loop by it.
    return _rule ? qMax(1, _rule(width)) : 1;
}

void CardGridLayout::setOrder(const QList<QWidget *> &widgets)
{
    QList<QLayoutItem *> ordered;
    for (QWidget *widget : widgets) {
        for (QLayoutItem *item : std::as_const(_items)) {
            // A widget listed twice is placed once, and one that is not in the layout matches
            // nothing.
            if (item->widget() == widget && !ordered.contains(item))
                ordered.append(item);
        }
    }
    for (QLayoutItem *item : std::as_const(_items)) {
        if (!ordered.contains(item))
            ordered.append(item);
    }
    if (ordered == _items)
        return;
    _items = ordered;
    invalidate();
}

void CardGridLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

int CardGridLayout::count() const
{
    return int(_items.size());
}

QLayoutItem *CardGridLayout::itemAt(int index) const
{
    // Gives null past the end, which is how Qt's walks over a layout know to stop.
    return _items.value(index);
}

QLayoutItem *CardGridLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations CardGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool CardGridLayout::hasHeightForWidth() const
{
    return true;
}

int CardGridLayout::heightForWidth(int width) const
{
    return _arrange(QRect(0, 0, width, 0), false);
}

void CardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

QSize CardGridLayout::sizeHint() const
{
    int width = 0;
    for (QLayoutItem *item : _items) {
        if (!item->isEmpty())
            width = qMax(width, item->sizeHint().width());
    }
    // The width is that of the widest single item, not of a full row; the height is what the rows
    // need at that width.
    return {width, heightForWidth(width)};
}

QSize CardGridLayout::minimumSize() const
{
    int width = 0;
    for (QLayoutItem *item : _items) {
        if (!item->isEmpty())
            width = qMax(width, item->minimumSize().width());
    }
    return {width, 0};
}

int CardGridLayout::_arrange(const QRect &rect, bool apply) const
{
    // Hidden widgets are left out before cells are dealt, so they leave no gaps.
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : _items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    if (shown.isEmpty())
        return 0;
    const int columns = columnsAt(rect.width());
    // The gaps come off first: 620 wide with 3 columns and gaps of 10 gives (620 - 20) / 3 = 200.
    // Pixels left over by the division stay empty at the right.
    const int cell = qMax(0, (rect.width() - (columns - 1) * _hSpacing) / columns);
    int y = rect.y();
    for (int first = 0; first < shown.size(); first += columns) {
        const int last = qMin(int(shown.size()), first + columns);
        int rowHeight = 0;
        for (int i = first; i < last; ++i) {
            QLayoutItem *item = shown.at(i);
            rowHeight =
                qMax(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height());
        }
        if (apply) {
            for (int i = first; i < last; ++i)
                shown.at(i)->setGeometry(QRect(rect.x() + (i - first) * (cell + _hSpacing), y, cell, rowHeight));
        }
        // The gap goes between rows only: rows of 50 and 40 with a gap of 10 make 100.
        y += rowHeight + (last < shown.size() ? _vSpacing : 0);
    }
    return y - rect.y();
}
