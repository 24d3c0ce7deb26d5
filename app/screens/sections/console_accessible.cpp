/*
 * Presents a ConsoleView to screen readers as a list of lines. A factory wraps the view in the
 * list, which makes a line object the first time a reader asks for its row and remembers it by the
 * id it gets from Qt's accessibility registry. A line object holds no text, just its view, its row
 * and the view's generation when it was made, and it looks up the rest in the model when asked.
 * Once the view's generation moves on, older line objects call themselves invalid, and the list
 * replaces them when their row is next asked for.
 */
#include "console_accessible.h"

#include "console_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

namespace {

// One line of the console, by its row. It goes stale when the lines are replaced (a clear).
class ConsoleLine : public QAccessibleInterface {
public:
    ConsoleLine(ConsoleView *view, int row)
        : _view(view)
        , _row(row)
        , _generation(view->generation())
    {}

    int row() const { return _row; }

    bool isValid() const override
    {
        // The row check alone would not do after a clear: a line made for row 5 in generation 2
        // stays invalid in generation 3, even when row 5 has been filled again with other text.
        return _view && _view->model() && _view->generation() == _generation && _row < _view->model()->rowCount();
    }
    // With no QObject behind it, a line can be found again just by the id it was registered under.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return _index().data().toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Clipped to the viewport, so a line scrolled out of view has an empty box; readers expect
        // screen coordinates, hence the mapping.
        const QRect box = _view->visualRect(_index()).intersected(_view->viewport()->rect());
        return QRect(_view->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.selectable = true;
        state.multiSelectable = true;
        state.extSelectable = true;
        state.focusable = true;
        const QModelIndex index = _index();
        state.selected = _view->selectionModel() && _view->selectionModel()->isSelected(index);
        state.focused = _view->hasFocus() && _view->currentIndex() == index;
        const QRect box = _view->visualRect(index);
        state.offscreen = !box.intersects(_view->viewport()->rect());
        state.invisible = state.offscreen;
        state.readOnly = true;
        return state;
    }

private:
    QModelIndex _index() const { return _view->model()->index(_row, 0, _view->rootIndex()); }

    QPointer<ConsoleView> _view;
    int _row;
    quint64 _generation;
};

// The console as a list: its children are its lines.
class ConsoleList : public QAccessibleWidget {
public:
    explicit ConsoleList(ConsoleView *view)
        : QAccessibleWidget(view, QAccessible::List)
    {}
    // No QObject's destruction takes the registered lines along, so the list must delete them by
    // id, or they would outlive it in the registry.
    ~ConsoleList() override
    {
        for (const QAccessible::Id id : std::as_const(_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return _view()->model() ? _view()->model()->rowCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const auto found = _items.constFind(index);
        if (found != _items.constEnd()) {
            QAccessibleInterface *item = QAccessible::accessibleInterface(*found);
            if (item && item->isValid())
                return item;
            QAccessible::deleteAccessibleInterface(*found);
        }
        auto *item = new ConsoleLine(_view(), index);
        _items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || child->role() != QAccessible::ListItem || !child->isValid())
            return -1;
        // The role check above is what permits this cast. The pointer is then compared with the
        // one registered for its row, so a line belonging to another console gives -1 even if this
        // one has a row of the same number.
        const auto *line = static_cast<const ConsoleLine *>(child);
        const auto found = _items.constFind(line->row());
        return found != _items.constEnd() && QAccessible::accessibleInterface(*found) == child ? line->row() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = _view()->indexAt(_view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = _view()->currentIndex();
        return _view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    ConsoleView *_view() const { return static_cast<ConsoleView *>(widget()); }

    // Filled by child(), which is const in Qt's interface, hence mutable.
    mutable QHash<int, QAccessible::Id> _items;
};

// Returning null for other classes leaves them to Qt's remaining accessibility factories.
QAccessibleInterface *consoleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ConsoleView") && object && object->isWidgetType())
        return new ConsoleList(static_cast<ConsoleView *>(object));
    return nullptr;
}

} // namespace

namespace ConsoleAccessible {

void install()
{
    // A local static is initialised once, so each ConsoleView constructor can call this without
    // registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(consoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace ConsoleAccessible
