/*
 * Shows the model's rows as lines of one fixed height, so that a row's place, and the row under a
 * point, come from arithmetic on the scroll bars' values rather than from a stored layout.
 * Inserted and changed rows pass through _measure, which widens the content; updateGeometries
 * turns row count and width into scroll ranges. Font changes and resets measure all rows afresh.
 * Removals and resets also advance the generation, by which accessible lines know that they are
 * stale. The vertical bar compares its handle with the one last painted to spare itself repaints.
 */
#include "console_view.h"

#include "console_accessible.h"
#include "theme/app_theme.h"
#include "widgets/rounded_panel.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtMath>

#include <algorithm>
#include <climits>

using TerminalCommands::LineTone;

namespace {

// The longest range whose handle position the style rounds (QStyle::sliderPositionFromValue).
constexpr qint64 roundedRange = INT_MAX / 4096;

// A scroll bar that repaints only when its handle would look different. Over a long console a command moves
// the handle by far less than a pixel, and repainting the bar would cost more than the new lines themselves.
class SteadyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // The comparison is with the handle as last painted, not as it was after the last change, so
    // tiny moves add up: the bar repaints once their sum shifts the handle by a whole pixel. Until
    // the first paint there is nothing to compare with, and changes go straight to the base class.
    void sliderChange(SliderChange change) override
    {
        if ((change == SliderRangeChange || change == SliderValueChange) && _painted && _handle() == _paintedHandle)
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QScrollBar::paintEvent(event);
        _painted = true;
        _paintedHandle = _handle();
    }
    // Over a range longer than roundedRange the style places the handle by truncating rather than rounding: at
    // the end of a long console (some 30,000 lines) every line added below moved the handle a pixel up, and the
    // jump moved it back, so the bar and the panel behind it were repainted with every command. The style is
    // given the range scaled down to where it rounds; painting, the steady check and the mouse read the same.
    void initStyleOption(QStyleOptionSlider *option) const override
    {
        QScrollBar::initStyleOption(option);
        const qint64 minimum = option->minimum;
        const qint64 range = qint64(option->maximum) - minimum;
        if (range <= roundedRange)
            return;
        // Adding one keeps the scaled range within roundedRange, which is 524287. A range of
        // 600000 gives 600000 / 524287 + 1 = 2, and so a scaled maximum of 300000.
        const qint64 scale = range / roundedRange + 1;
        // Adding half the scale before dividing rounds to the nearest: with a scale of 3, a value
        // of 4 becomes 1 and 5 becomes 2.
        const auto scaled = [scale](qint64 value) { return int((value + scale / 2) / scale); };
        option->minimum = 0;
        option->maximum = scaled(range);
        option->sliderPosition = scaled(option->sliderPosition - minimum);
        option->sliderValue = scaled(option->sliderValue - minimum);
        // A step far smaller than the scale would round to zero, so it is held at one.
        option->pageStep = qMax(1, scaled(option->pageStep));
        option->singleStep = qMax(1, scaled(option->singleStep));
    }

private:
    QRect _handle() const
    {
        // Goes through the override above, so the handle compared is computed from the same scaled
        // range as the handle painted.
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

    bool _painted = false;
    QRect _paintedHandle;
};

} // namespace

ConsoleView::ConsoleView(QWidget *parent)
    : QAbstractItemView(parent)
{
    ConsoleAccessible::install();
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    // Setting the font raises the FontChange event from which changeEvent derives the line height,
    // ascent and character width that the row arithmetic needs.
    setFont(AppTheme::monoFont(fontPixelSize));

    auto *copy = new QAction(QStringLiteral("Copy"), this);
    connect(copy, &QAction::triggered, this, &ConsoleView::copySelection);
    auto *selectAll = new QAction(QStringLiteral("Select All"), this);
    connect(selectAll, &QAction::triggered, this, &QAbstractItemView::selectAll);
    addAction(copy);
    addAction(selectAll);
    // Under this policy Qt builds the context menu from the widget's own actions, so an action
    // must be added to the view to appear there.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

QColor ConsoleView::toneColour(LineTone tone)
{
    switch (tone) {
    case LineTone::Connection:
        return QColor::fromRgba(AppTheme::accent);
    case LineTone::Prompt:
        return QColor::fromRgba(AppTheme::live);
    case LineTone::Service:
        return QColor::fromRgba(AppTheme::acceptGreen);
    case LineTone::Table:
        return QColor::fromRgba(AppTheme::amber);
    case LineTone::Plain:
        break;
    }
    return QColor::fromRgba(AppTheme::white);
}

void ConsoleView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        const QFontMetrics metrics(font());
        _lineHeight = qRound(font().pixelSize() * lineSpacing);
        // The baseline that centres the font in the taller line: with an ascent of 12, a font
        // height of 16 and a line height of 20, it lies 12 + (20 - 16) / 2 = 14 pixels below the
        // line's top.
        _ascent = metrics.ascent() + (_lineHeight - metrics.height()) / 2;
        _charWidth = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
        // _measure can only widen the content, so without this a smaller font would keep the width
        // of the larger one.
        _contentWidth = 0;
        _measure(0, _rowCount() - 1);
        updateGeometries();
        viewport()->update();
    }
    QAbstractItemView::changeEvent(event);
}

int ConsoleView::_rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ConsoleView::_rowTop(int row) const
{
    return padding.top() + row * _lineHeight - verticalOffset();
}

// The inverse of _rowTop: with a top padding of 10, lines of 20 and a scroll offset of 50, row 3
// starts at y 20, and y 20 gives (20 + 50 - 10) / 20 = 3. The padding above the lines needs its
// own -1, since integer division would round a small negative y to row 0. The result may lie past
// the last row, so callers must bound it.
int ConsoleView::_rowAt(int viewportY) const
{
    const int y = viewportY + verticalOffset() - padding.top();
    return y < 0 ? -1 : y / _lineHeight;
}

// Takes an inclusive range; with no rows the callers pass 0 to -1 and the loop does not run.
void ConsoleView::_measure(int first, int last)
{
    if (!model())
        return;
    // In the monospace face every Latin-1 character is as wide as a digit; only other lines are measured.
    const QFontMetrics metrics(font());
    for (int row = first; row <= last; ++row) {
        const QString line = model()->index(row, 0, rootIndex()).data().toString();
        const bool latin1 = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x100; });
        // The character width is kept unrounded and the product rounded up, so long lines gather
        // no rounding error and the last character still fits.
        const int width = latin1 ? qCeil(line.size() * _charWidth) : metrics.horizontalAdvance(line);
        _contentWidth = qMax(_contentWidth, width);
    }
}

QString ConsoleView::selectedText() const
{
    if (!model() || !selectionModel())
        return {};
    QList<std::pair<int, int>> spans;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        spans.append({range.top(), range.bottom()});
    if (spans.isEmpty()) {
        if (!currentIndex().isValid())
            return {};
        spans.append({currentIndex().row(), currentIndex().row()});
    }
    // Sorting puts the lines in console order, whatever order they were selected in. With spans 2
    // to 5 and 4 to 7, the first leaves next at 6, so the second adds just rows 6 and 7.
    std::sort(spans.begin(), spans.end());
    QStringList lines;
    int next = 0; // overlapping spans give each line once
    for (const auto &[top, bottom] : spans) {
        for (int row = qMax(top, next); row <= bottom; ++row)
            lines << model()->index(row, 0, rootIndex()).data().toString();
        next = qMax(next, bottom + 1);
    }
    return lines.join(QLatin1Char('\n'));
}

void ConsoleView::copySelection()
{
    const QString text = selectedText();
    // An empty current line is copied as empty text; with neither text nor a current line, the
    // clipboard keeps what it had.
    if (!text.isEmpty() || currentIndex().isValid())
        QGuiApplication::clipboard()->setText(text);
}

// Also true when everything fits, as value and maximum are then both 0. To follow new output, ask
// before the rows are added: a growing range leaves the value short of the new maximum.
bool ConsoleView::isAtEnd() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

// The horizontal position is ignored, so a point to the right of a short text still hits its line;
// the padding above and the space below the last line hit nothing.
QModelIndex ConsoleView::indexAt(const QPoint &point) const
{
    const int row = _rowAt(point.y());
    if (row < 0 || row >= _rowCount())
        return {};
    return model()->index(row, 0, rootIndex());
}

QRect ConsoleView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const int width = qMax(viewport()->width(), padding.left() + _contentWidth + padding.right());
    return {-horizontalOffset(), _rowTop(index.row()), width, _lineHeight};
}

void ConsoleView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int top = padding.top() + index.row() * _lineHeight; // in the content
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    int value = bar->value();
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + _lineHeight - height;
        break;
    case PositionAtCenter:
        value = top + _lineHeight / 2 - height / 2;
        break;
    // Moves by the least that shows the whole line. In a view 100 high scrolled to 0, a line of 20
    // at 110 ends at 130, so the value becomes 30; a line already in view changes nothing.
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + _lineHeight > value + height)
            value = top + _lineHeight - height;
        break;
    }
    // The scroll bar clamps the value to its range, so targets beyond either end need no check
    // here.
    bar->setValue(value);
}

QModelIndex ConsoleView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = _rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current line, the keyboard starts at the first line on screen rather than jumping away.
    if (!current.isValid())
        return model()->index(qBound(0, _rowAt(padding.top()), rows - 1), 0, rootIndex());
    // One line less than fits, so a line of the old page stays in sight: 400 pixels of 20-pixel
    // lines move by 19. A very low view still moves by one.
    const int page = qMax(1, viewport()->height() / _lineHeight - 1);
    int row = current.row();
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(qBound(0, row, rows - 1), 0, rootIndex());
}

int ConsoleView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ConsoleView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void ConsoleView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = _rowCount();
    if (rows == 0)
        return;
    const QRect area = rect.normalized();
    // Bounding both ends lets a drag beyond the text reach the first or last line instead of
    // making an invalid index.
    const int top = qBound(0, _rowAt(area.top()), rows - 1);
    const int bottom = qBound(0, _rowAt(area.bottom()), rows - 1);
    const QItemSelection selection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ConsoleView::visualRegionForSelection(const QItemSelection &selection) const
{
    // Only the part on screen: a selection of a million lines is still one rectangle.
    const int first = qMax(0, _rowAt(0));
    const int last = _rowAt(viewport()->height());
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        const int top = qMax(range.top(), first);
        const int bottom = qMin(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, _rowTop(top), viewport()->width(), (bottom - top + 1) * _lineHeight);
    }
    return region;
}

void ConsoleView::updateGeometries()
{
    // Computed in 64 bits, because the height of very many lines can exceed an int; the range is
    // clamped before it is narrowed. Content of 1000 in a view of 400 scrolls up to 600, where its
    // end meets the bottom edge.
    const qint64 contentHeight = padding.top() + qint64(_rowCount()) * _lineHeight + padding.bottom();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setSingleStep(_lineHeight);
    vertical->setPageStep(viewport()->height());
    vertical->setRange(0, int(std::clamp<qint64>(contentHeight - viewport()->height(), 0, INT_MAX)));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setSingleStep(qCeil(_charWidth * 4));
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, qMax(0, padding.left() + _contentWidth + padding.right() - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void ConsoleView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (parent == rootIndex()) {
        // Must come before updateGeometries, which takes the horizontal range from the measured
        // width.
        _measure(start, end);
        updateGeometries();
        // Only lines that land on screen are painted; lines added below the view cost nothing more.
        const QRect added(0, _rowTop(start), viewport()->width(), (end - start + 1) * _lineHeight);
        const QRect shown = added.intersected(viewport()->rect());
        if (!shown.isEmpty())
            viewport()->update(shown);
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ConsoleView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Row numbers are about to mean other lines, so accessible lines made until now go stale.
    ++_generation;
    // The rows are still in the model at this point, so the row count would be too high. The
    // queued call runs from the event loop, after the removal, and is dropped if the view is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            updateGeometries();
            viewport()->update();
        },
        Qt::QueuedConnection);
}

void ConsoleView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    _measure(topLeft.row(), bottomRight.row());
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    viewport()->update();
}

void ConsoleView::reset()
{
    // Advanced first, so that anything asking during the base class's reset already finds the old
    // lines stale.
    ++_generation;
    QAbstractItemView::reset();
    _contentWidth = 0;
    _measure(0, _rowCount() - 1);
    updateGeometries();
    viewport()->update();
}

void ConsoleView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child number is the row, matching the order in which the accessible list numbers its
        // children.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void ConsoleView::resizeEvent(QResizeEvent *event)
{
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

void ConsoleView::scrollContentsBy(int dx, int dy)
{
    // Shifts the pixels already painted, leaving just the uncovered strip to paintEvent. The
    // scroll bars hold their new values by now, so rows painted there line up with the shifted
    // ones.
    viewport()->scroll(dx, dy);
}

void ConsoleView::keyPressEvent(QKeyEvent *event)
{
    // Caught before the base class, whose own copy takes the current item alone rather than the
    // whole selection.
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    // Left and right scroll a long line into view.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        QScrollBar *bar = horizontalScrollBar();
        // A press moves by the single step set in updateGeometries, four characters wide, and
        // stops at the ends of the range.
        bar->setValue(bar->value() + (event->key() == Qt::Key_Left ? -bar->singleStep() : bar->singleStep()));
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ConsoleView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int rows = _rowCount();
    if (rows == 0)
        return;
    const QRect area = event->rect();
    // The area to repaint can reach into the padding above or the empty space below the lines, so
    // both ends are bounded; rows outside it are never read from the model.
    const int first = qMax(0, _rowAt(area.top()));
    const int last = qMin(rows - 1, _rowAt(area.bottom()));
    painter.setFont(font());
    const QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = currentIndex();
    const QColor selected = AppTheme::withOpacity(AppTheme::primary, 0.35);
    const int x = padding.left() - horizontalOffset();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // Spans the viewport whatever the horizontal scroll, so the highlight and focus ring stay
        // put while the text, drawn from x, slides.
        const QRect box(0, _rowTop(row), viewport()->width(), _lineHeight);
        if (selection && selection->isSelected(index))
            painter.fillRect(box, selected);
        const QString line = index.data().toString();
        if (!line.isEmpty()) {
            painter.setPen(toneColour(TerminalCommands::lineTone(line)));
            // drawText takes the baseline, not the top of the line, hence the added ascent.
            painter.drawText(QPoint(x, box.top() + _ascent), line);
        }
        if (index == current && AppTheme::showsFocusRing(this)) {
            AppTheme::paintFocusRing(painter,
                                     RoundedPanel::outline(QRectF(box).adjusted(2, 0, -2, 0), AppTheme::Radius::line,
                                                           AppTheme::Border::hairline));
        }
    }
}
