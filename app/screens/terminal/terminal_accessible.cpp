/*
 * Presents a TerminalView to screen readers as one text, its rows joined by line breaks.
 * screenText() here pairs each UTF-16 unit of that text with its cell, so that the caret,
 * character rectangles and attributes can go between text offsets and cells. Nothing is cached:
 * the emulator is read anew for a question, so an offset holds only while the screen stays as it
 * was. Qt reaches TerminalInterface through terminalFactory(), which install() registers.
 */
#include "terminal_accessible.h"

#include "screens/terminal/terminal_view.h"

#include <QAccessibleWidget>

#include <vector>

namespace {

// The screen as one text: each character with the cell it came from.
struct ScreenText {
    QString text;
    // A line break gets a source as well, in the row it ends and one column past the last, which
    // keeps `sources` as long as `text`.
    struct Source {
        int row;
        int column;
    };
    std::vector<Source> sources; // one per UTF-16 unit of text
};

ScreenText screenText(const TerminalView *view)
{
    ScreenText screen;
    const TerminalEmulator *emulator = view->emulator();
    if (!emulator)
        return screen;
    for (int row = 0; row < emulator->rows(); ++row) {
        if (row > 0) {
            screen.text += QLatin1Char('\n');
            screen.sources.push_back({row - 1, emulator->columns()});
        }
        // The row's text decides how many units count; the cells are walked beside it to learn the
        // column of each unit. A cell whose text takes two UTF-16 units gives two entries with the
        // same column.
        const QString line = emulator->lineText(row, 0, -1);
        const std::span<const TerminalCell> cells = emulator->line(row);
        qsizetype written = 0;
        for (int column = 0; column < int(cells.size()) && written < line.size(); ++column) {
            const QString part = emulator->text(cells[size_t(column)]);
            for (qsizetype i = 0; i < part.size() && written < line.size(); ++i, ++written) {
                screen.text += part[i];
                screen.sources.push_back({row, column});
            }
        }
    }
    return screen;
}

QString rgbText(const QColor &colour)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

class TerminalInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TerminalInterface(TerminalView *view)
        : QAccessibleWidget(view, QAccessible::Terminal)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is the second base, so its address differs from that of the object.
        // The cast shifts the pointer before it becomes a void pointer, when that could no longer
        // be done.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Description && _view()->emulator())
            return QStringLiteral("%1 columns, %2 rows").arg(_view()->columns()).arg(_view()->rows());
        if (type == QAccessible::Value)
            return _view()->screenText();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = _view()->isReadOnly();
        state.multiLine = true;
        return state;
    }

    // Selection: the view's own, by the mouse and keyboard; screen readers read it, they do not set it.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}

    int cursorPosition() const override
    {
        const TerminalEmulator *emulator = _view()->emulator();
        if (!emulator)
            return 0;
        // The caret is the first unit at or after the cursor's cell. With 80 columns, "ab" in row
        // 0 and the cursor at column 5, offsets 0 and 1 lie before it, and offset 2, the line
        // break at column 80, is the answer.
        const ScreenText screen = screenText(_view());
        const TerminalCursor cursor = emulator->cursor();
        for (size_t i = 0; i < screen.sources.size(); ++i) {
            const ScreenText::Source source = screen.sources[i];
            if (source.row > cursor.row || (source.row == cursor.row && source.column >= cursor.column))
                return int(i);
        }
        return int(screen.text.size());
    }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = _view()->screenText();
        // A negative or too large end means the end of the text. It is settled first because the
        // start is clamped to it: on 10 characters, (12, -1) becomes (10, 10) and gives an empty
        // string.
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(_view()->screenText().size()); }

    QRect characterRect(int offset) const override
    {
        const ScreenText screen = screenText(_view());
        if (offset < 0 || size_t(offset) >= screen.sources.size())
            return {};
        const ScreenText::Source source = screen.sources[size_t(offset)];
        const QSizeF cell = _view()->cellSize();
        // Offsets count from the live screen, which is drawn lower while the view is scrolled
        // back: row 3 with 2 lines scrolled back is drawn as row 5 of the viewport.
        const QPoint topLeft(int(TerminalView::padding + source.column * cell.width()),
                             int(TerminalView::padding + (source.row + _view()->scrolledBack()) * cell.height()));
        return QRect(_view()->viewport()->mapToGlobal(topLeft), cell.toSize());
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}

    // The look of the run around `offset`: its colours, weight, slant and lines.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        const TerminalEmulator *emulator = _view()->emulator();
        const ScreenText screen = screenText(_view());
        if (!emulator || offset < 0 || size_t(offset) >= screen.sources.size())
            return {};
        // One string holds the whole look, and characters belong to one run while their strings
        // are equal. A property added here therefore takes part in finding the run's bounds too.
        const auto lookAt = [&](size_t index) -> QString {
            const ScreenText::Source source = screen.sources[index];
            const std::span<const TerminalCell> cells = emulator->line(source.row);
            // A line break's column lies past the last one; where the row has no cell there, its
            // empty look differs from that of a cell and ends the run.
            if (source.column >= int(cells.size()))
                return QString();
            const TerminalCell &cell = cells[size_t(source.column)];
            const bool bold = cell.attrs & TerminalAttribute::bold;
            QColor fg = _view()->colour(cell.fg, true, bold);
            QColor bg = _view()->colour(cell.bg, false, false);
            // A reversed cell on a reversed screen looks normal again, so the colours are swapped
            // when just one of the two is set, as the view does when it paints.
            if (bool(cell.attrs & TerminalAttribute::reverse) != emulator->reverseVideo())
                std::swap(fg, bg);
            // In the names Qt's accessibility bridges translate (IAccessible2's, after CSS).
            QString look = QStringLiteral("color:%1;background-color:%2;").arg(rgbText(fg), rgbText(bg));
            if (bold)
                look += QStringLiteral("font-weight:700;");
            if (cell.attrs & TerminalAttribute::italic)
                look += QStringLiteral("font-style:italic;");
            if (cell.attrs & (TerminalAttribute::underline | TerminalAttribute::doubleUnderline))
                look += cell.attrs & TerminalAttribute::doubleUnderline ? QStringLiteral("text-underline-type:double;")
                                                                        : QStringLiteral("text-underline-type:single;");
            if (cell.attrs & TerminalAttribute::strike)
                look += QStringLiteral("text-line-through-type:single;");
            return look;
        };
        const QString look = lookAt(size_t(offset));
        size_t start = size_t(offset);
        size_t end = size_t(offset) + 1;
        while (start > 0 && lookAt(start - 1) == look)
            --start;
        while (end < screen.sources.size() && lookAt(end) == look)
            ++end;
        *startOffset = int(start);
        *endOffset = int(end);
        return look;
    }

private:
    // The cast holds because the constructor takes a TerminalView and hands it to the base as the
    // widget.
    TerminalView *_view() const { return static_cast<TerminalView *>(widget()); }
};

QAccessibleInterface *terminalFactory(const QString &className, QObject *object)
{
    // Null leaves the object to Qt's other factories. The cast rests on the class name alone, so
    // renaming the class needs the same change here.
    if (className == QLatin1String("TerminalView") && object && object->isWidgetType())
        return new TerminalInterface(static_cast<TerminalView *>(object));
    return nullptr;
}

} // namespace

namespace TerminalAccessible {

void install()
{
    // Each view's constructor calls install(); a local static is initialized once, so the factory
    // is registered on the first call alone.
    static const bool installed = [] {
        QAccessible::installFactory(terminalFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TerminalAccessible
