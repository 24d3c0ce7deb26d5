/*
 * Arranges items in rows by one routine, _arrange(), that serves both measuring and placing.
 * heightForWidth() runs it without moving anything and setGeometry() runs it to place the items,
 * so the height promised and the rows drawn follow the same wrapping.
 */
#include "flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , _hSpacing(horizontalSpacing)
    , _vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // A layout owns its items; takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

int FlowLayout::count() const
{
    return int(_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which is how Qt's own walks over a layout find the
    // end.
    return _items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return _arrange(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // As wide as the widest item, since every item can stand in a row of its own.
    QSize size;
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Returns the height used, margins included. Three items of 40x20 in a width of 100, with gaps of
// 10 and 5: two fill the first row, the third starts at y 25, and the result is 45.
int FlowLayout::_arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    QList<std::pair<QLayoutItem *, QRect>> row;
    // Places a finished row; items shorter than the row are centred in it when asked.
    const auto place = [&] {
        for (auto &[item, geometry] : row) {
            if (_centreRows)
                geometry.moveTop(geometry.top() + (rowHeight - geometry.height()) / 2);
            item->setGeometry(geometry);
        }
        row.clear();
    };
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a row never wraps, however wide it is. QRect::right() is one less than
        // the true edge, hence the + 1.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            // The row is placed before its height is reset, because centring needs the full
            // height.
            if (apply)
                place();
            x = area.x();
            y += rowHeight + _vSpacing;
            rowHeight = 0;
        }
        if (apply)
            row.append({item, QRect(QPoint(x, y), QSize(qMin(hint.width(), area.width()), hint.height()))});
        x += hint.width() + _hSpacing;
        rowHeight = qMax(rowHeight, hint.height());
    }
    if (apply)
        place();
    return y + rowHeight - rect.y() + m.bottom();
}
