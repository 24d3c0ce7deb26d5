#include "card_grid_layout.h"

#include <QWidget>

CardGridLayout::CardGridLayout(QWidget *parent, int maxColumns, int rowHeight, int spacing)
    : QLayout(parent)
    , _maxColumns(qMax(1, maxColumns))
    , _rowHeight(rowHeight)
    , _spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CardGridLayout::~CardGridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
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
    const QMargins m = contentsMargins();
    const int width = _maxColumns * _widestCard() + (_maxColumns - 1) * _spacing;
    return QSize(width, heightForWidth(width + m.left() + m.right()) - m.top() - m.bottom()) +
           QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CardGridLayout::minimumSize() const
{
    // One column of any width: a card narrower than it wants cuts its own long texts.
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), 0);
}

int CardGridLayout::_widestCard() const
{
    // A hidden card's item reports no size, so ask the widget itself.
    int widest = 0;
    for (const QLayoutItem *item : _items)
        widest = qMax(widest, item->widget() ? item->widget()->sizeHint().width() : item->sizeHint().width());
    return widest;
}

int CardGridLayout::columnsFor(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    const int widest = _widestCard();
    int columns = _maxColumns;
    while (columns > 1 && columns * widest + (columns - 1) * _spacing > inner)
        --columns;
    return columns;
}

int CardGridLayout::_arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int columns = columnsFor(rect.width());
    const int columnWidth = qMax(0, (area.width() - (columns - 1) * _spacing) / columns);
    int shown = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const int row = shown / columns;
        const int column = shown % columns;
        if (apply)
            item->setGeometry(QRect(area.x() + column * (columnWidth + _spacing),
                                    area.y() + row * (_rowHeight + _spacing), columnWidth, _rowHeight));
        ++shown;
    }
    const int rows = (shown + columns - 1) / columns;
    const int height = rows == 0 ? 0 : rows * _rowHeight + (rows - 1) * _spacing;
    return height + m.top() + m.bottom();
}
