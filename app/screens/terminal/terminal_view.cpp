/*
 * Draws an emulator's cells and turns keys, mouse and pastes into input for the program behind it.
 * feed() writes output to the emulator and gathers the damage in _pending; _scheduleFrame() paces
 * the frames, _frame() asks for the repaint and paintEvent() reads the cells afresh. User input
 * goes mostly through the emulator, whose output callback emits input() unless the view is
 * read-only. _scrolledBack says how many lines above the live screen the view stands. Selections
 * are kept in line numbers that count the lines pushed off the screen, so they stay on their text
 * as output scrolls.
 */
#include "terminal_view.h"

#include "screens/terminal/terminal_accessible.h"
#include "screens/terminal/terminal_palette.h"
#include "theme/app_theme.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// The character of the program's "word": what a double click selects.
bool isWordCharacter(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    // The extra characters keep paths and addresses in one piece: user@host:~/a.txt is a single
    // word.
    return first.isLetterOrNumber() || QStringView(u"-_./~:@%+#").contains(first);
}

std::optional<TerminalKey> specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return TerminalKey::Enter;
    case Qt::Key_Enter:
        return TerminalKey::KeypadEnter;
    case Qt::Key_Tab:
    // Shift+Tab arrives from Qt as Backtab. It is the same key to the program, and _handleKey()
    // puts the Shift back into the modifiers.
    case Qt::Key_Backtab:
        return TerminalKey::Tab;
    case Qt::Key_Backspace:
        return TerminalKey::Backspace;
    case Qt::Key_Escape:
        return TerminalKey::Escape;
    case Qt::Key_Up:
        return TerminalKey::Up;
    case Qt::Key_Down:
        return TerminalKey::Down;
    case Qt::Key_Left:
        return TerminalKey::Left;
    case Qt::Key_Right:
        return TerminalKey::Right;
    case Qt::Key_Insert:
        return TerminalKey::Insert;
    case Qt::Key_Delete:
        return TerminalKey::Delete;
    case Qt::Key_Home:
        return TerminalKey::Home;
    case Qt::Key_End:
        return TerminalKey::End;
    case Qt::Key_PageUp:
        return TerminalKey::PageUp;
    case Qt::Key_PageDown:
        return TerminalKey::PageDown;
    default:
        break;
    }
    // Relies on both enumerations running from F1 to F12 without gaps: F5 is four past Qt's F1 and
    // so becomes four past TerminalKey::F1.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::F1) + key - Qt::Key_F1);
    return std::nullopt;
}

// The character a key stands for with Ctrl held, where the text of the event is already a control code.
std::optional<char32_t> controlBase(int key)
{
    // Ctrl+C carries the text 0x03, from which the letter can't be told apart from its control
    // code, so the letter is taken from the key. It is lower case; a held Shift travels in the
    // modifiers.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char32_t(U'a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return char32_t(U'0' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_BracketLeft:
        return U'[';
    case Qt::Key_BracketRight:
        return U']';
    case Qt::Key_Backslash:
        return U'\\';
    case Qt::Key_At:
        return U'@';
    case Qt::Key_AsciiCircum:
        return U'^';
    case Qt::Key_Underscore:
        return U'_';
    case Qt::Key_Slash:
        return U'/';
    case Qt::Key_Question:
        return U'?';
    case Qt::Key_Space:
        return U' ';
    default:
        return std::nullopt;
    }
}

} // namespace

TerminalView::TerminalView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , _frameTimer(new QTimer(this))
{
    // The factory has to be registered before anything asks for this view's accessible interface.
    TerminalAccessible::install();
    setObjectName(QStringLiteral("terminalView"));
    setAccessibleName(QStringLiteral("Terminal"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so that the scroll-back appearing never changes the width in cells.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt does not clear the viewport before painting, so paintEvent() must fill the whole area it
    // is given.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The strip of the scroll bar is the terminal's too.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(TerminalPalette::background));
    setPalette(colours);
    setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves without a button held must arrive too, for programs that ask for them
    // (TerminalMouse::Move).
    viewport()->setMouseTracking(true);
    _frameTimer->setSingleShot(true);
    connect(_frameTimer, &QTimer::timeout, this, [this] { _frame(false); });
    // Started here so that _scheduleFrame() can measure from a valid time before the first frame.
    // The double click's timer is left invalid, which means that no double click is waiting for a
    // third click.
    _sinceFrame.start();
    _sinceDoubleClick.invalidate();
    QFont face = AppTheme::monoFont(fontPixelSize);
    // Kerning or shaping would move characters by their neighbours, and a run drawn in one call
    // would drift off its cells.
    face.setKerning(false);
    face.setStyleStrategy(QFont::PreferNoShaping);
    setFont(face);
    // Called outright, so that the cell size is known even if setFont() brings no FontChange
    // event.
    _measure();
    _updateScrollBar();
}

TerminalView::~TerminalView() = default;

// Takes ownership of the emulator, or leaves the view empty when given null. Scroll position,
// selection and line count all refer to the old emulator's lines and start again from zero.
void TerminalView::setEmulator(std::unique_ptr<TerminalEmulator> emulator)
{
    _emulator = std::move(emulator);
    _pushed = 0;
    _scrolledBack = 0;
    _selecting = false;
    _anchor = _extent = {};
    if (_emulator) {
        // _readOnly is looked at on each call, so whatever the emulator puts out after the view
        // was made read-only goes nowhere.
        _emulator->setOutput([this](const char *bytes, qsizetype size) {
            if (!_readOnly)
                emit input(QByteArray(bytes, size));
        });
        _fitToView();
    }
    _pending.everything = true;
    _scheduleFrame();
}

void TerminalView::feed(const QByteArray &bytes)
{
    if (!_emulator || bytes.isEmpty())
        return;
    _emulator->write(bytes.constData(), bytes.size());
    const TerminalDamage damage = _emulator->takeDamage();
    if (damage.isEmpty())
        return;
    _pushed += damage.linesScrolled;
    // A view that shows the scroll-back stays on the lines it shows.
    if (_scrolledBack > 0)
        _scrolledBack = std::min(_scrolledBack + damage.linesScrolled, _emulator->scrollbackLines());
    // Scrolling moves the rows that stay as well, so the damaged rows alone would not be enough to
    // repaint.
    if (damage.everything || damage.linesScrolled > 0) {
        _pending.everything = true;
    } else if (_pending.firstRow < 0) {
        _pending.firstRow = damage.firstRow;
        _pending.lastRow = damage.lastRow;
    } else {
        // Damage from several writes is joined into one band of rows: 4 to 4 and then 9 to 10
        // become 4 to 10, repainting the rows between as well.
        _pending.firstRow = std::min(_pending.firstRow, damage.firstRow);
        _pending.lastRow = std::max(_pending.lastRow, damage.lastRow);
    }
    _pending.linesScrolled += damage.linesScrolled;
    _scheduleFrame(true);
}

void TerminalView::setReadOnly(bool readOnly)
{
    _readOnly = readOnly;
    // The cursor is hidden in a read-only view, and no damage from the emulator tells of that.
    _pending.everything = true;
    _scheduleFrame();
}

void TerminalView::_scheduleFrame(bool mayPaintNow)
{
    // The frame already due will paint what has been added to _pending since.
    if (_frameTimer->isActive())
        return;
    // The first change after a quiet spell is painted at once, right here (a typed key's echo); while
    // changes pour in, a frame at most every frameIntervalMs, and what came between is painted together.
    const qint64 since = _sinceFrame.elapsed();
    // A change too soon after the last frame waits for the rest of the interval: 6 ms after it,
    // the timer runs for frameIntervalMs less 6. Callers that do not pass mayPaintNow get the
    // timer in either case, so they are not painted from within their own call.
    if (since >= frameIntervalMs && mayPaintNow && isVisible())
        _frame(true);
    else
        _frameTimer->start(since >= frameIntervalMs ? 0 : int(frameIntervalMs - since));
}

void TerminalView::_frame(bool now)
{
    _updateScrollBar();
    QRect area = viewport()->rect();
    if (!_pending.everything && _pending.firstRow >= 0) {
        // Damage counts rows of the live screen, which are drawn _scrolledBack rows lower: rows 4
        // to 6 with 2 lines scrolled back are drawn as 6 to 8, three cells high. Rows that fall
        // below the viewport are clipped by Qt.
        const int first = _pending.firstRow + _scrolledBack;
        const int last = _pending.lastRow + _scrolledBack;
        area = QRect(0, padding + first * _cellHeight, viewport()->width(), (last - first + 1) * _cellHeight);
    }
    // Cleared before the painting, since repaint() paints before it returns; damage that comes
    // later belongs to the next frame.
    _pending = {};
    _sinceFrame.restart();
    // repaint() paints right here, while update() leaves it to the event loop, which joins it with
    // other requests.
    if (now)
        viewport()->repaint(area);
    else
        viewport()->update(area);
}

void TerminalView::_settleFrame()
{
    // Under X11 a window's pixels reach the server through memory it shares with it, and Qt waits for the
    // server (a round trip) before painting again over pixels it has sent and the server may not have
    // read yet. Taken here, just after a frame, that wait is over while the terminal is idle: the next
    // frame (a typed key's echo, on the same line) is painted and sent at once. Nothing is painted: the
    // region is the one just painted and sent, so what the window holds there stays as it is.
    _settleDue = false;
    // Flag and region are both reset before the wait, so a paint that comes later queues a
    // settling of its own.
    const QRegion region = std::exchange(_unsettled, QRegion());
    QBackingStore *store = window()->backingStore();
    if (!store || region.isEmpty() || !isVisible())
        return;
    store->beginPaint(region);
    store->endPaint();
}

void TerminalView::_measure()
{
    // The index is made of bits, 1 for bold and 2 for italic, so 3 is both; paintEvent() computes
    // `face` the same way.
    _fonts[0] = font();
    _fonts[1] = font();
    _fonts[1].setWeight(QFont::Bold);
    _fonts[2] = font();
    _fonts[2].setItalic(true);
    _fonts[3] = _fonts[1];
    _fonts[3].setItalic(true);
    const QFontMetricsF metrics(_fonts[0]);
    // Whole pixels per cell, and the face spaced to match, so that a run of characters lands on its cells.
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    // An advance of 8.4 gives cells of 8 pixels and a letter spacing of -0.4; 8.6 gives 9 and
    // +0.4. Without the spacing, 80 characters at 8.4 would end 32 pixels past their cells.
    _cellWidth = std::max<qreal>(1, std::round(advance));
    for (QFont &face : _fonts)
        face.setLetterSpacing(QFont::AbsoluteSpacing, _cellWidth - advance);
    _cellHeight = std::max(1, int(std::ceil(metrics.height())));
    _ascent = int(std::round(metrics.ascent()));
    // Whether a character is in the face must be asked again for a new font. An entry is 0 when
    // not asked yet, 1 when the face has the character and 2 when it does not.
    _inFace.assign(0x2E80, 0);
}

// Tells whether a character may be drawn as part of a run. What the face lacks would come from
// another font with its own advance and push the rest of the run off its cells.
bool TerminalView::_simpleGlyph(char32_t ch)
{
    // Printable ASCII is taken to be in the face without asking; control codes and the 0 of an
    // empty cell are refused.
    if (ch < 0x7F)
        return ch >= 0x20;
    // Characters beyond the table are drawn one by one, whether the face has them or not.
    if (ch >= _inFace.size())
        return false;
    quint8 &known = _inFace[ch];
    if (known == 0) {
        static thread_local QRawFont raw;
        raw = QRawFont::fromFont(_fonts[0]);
        known = raw.supportsCharacter(uint(ch)) ? 1 : 2;
    }
    return known == 1;
}

void TerminalView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The order matters: _fitToView() divides by the cell size measured here. The update
        // afterwards is needed because the grid can stay the same while the glyphs change.
        _measure();
        _fitToView();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _fitToView();
}

void TerminalView::_fitToView()
{
    if (!_emulator)
        return;
    // Cells that fit only in part are left out: 805 pixels between the paddings give 80 columns of
    // 10 pixels, with 5 left over. The lower bounds keep a view too small for its text, or not
    // laid out yet, from asking for an empty screen.
    const int columns = std::max(2, int((viewport()->width() - 2 * padding) / _cellWidth));
    const int rows = std::max(1, (viewport()->height() - 2 * padding) / _cellHeight);
    // Many resizes change no whole cell; stopping here keeps the selection and sends no size to
    // the host.
    if (columns == _emulator->columns() && rows == _emulator->rows())
        return;
    _emulator->resize(rows, columns);
    // Discarded because the whole view is repainted anyway; left in place, it would be counted by
    // the next feed().
    _emulator->takeDamage();
    // Lines that came back from the scroll-back, or left for it, move what the places count from.
    _selecting = false;
    _anchor = _extent = {};
    // The scroll-back may have become shorter, and the view must not stand above its oldest line.
    _scrolledBack = std::min(_scrolledBack, _emulator->scrollbackLines());
    _pending.everything = true;
    _scheduleFrame();
    // The accessible description states the size in columns and rows, so it has changed as well.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    // Sent last, when the emulator has its new size and the view's own state agrees with it.
    emit sizeChanged(_emulator->columns(), _emulator->rows());
}

void TerminalView::_updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const int back = _emulator ? _emulator->scrollbackLines() : 0;
    // Setting the range or value would otherwise call scrollContentsBy(), which would change
    // _scrolledBack while the bar is half updated.
    const QSignalBlocker quiet(bar);
    bar->setRange(0, back);
    bar->setPageStep(std::max(1, rows()));
    bar->setSingleStep(1);
    // The bar counts from the oldest line and _scrolledBack from the live screen: 500 lines of
    // scroll-back with the view 20 up give 480, and the bottom of the bar is the live screen.
    bar->setValue(back - _scrolledBack);
    const bool scrollable = back > 0;
    // Restyling is left out when nothing changed, as this runs for each frame. The validity check
    // makes sure the property is set the first time, even to false.
    if (bar->property("scrollable").toBool() != scrollable || !bar->property("scrollable").isValid())
        AppTheme::setStyleProperty(bar, "scrollable", scrollable);
}

void TerminalView::scrollContentsBy(int, int)
{
    // The scroll bar moved (a drag, a click on its track).
    const int back = _emulator ? _emulator->scrollbackLines() : 0;
    // The reverse of _updateScrollBar(): value 480 of 500 puts the view 20 lines up.
    _scrolledBack = std::clamp(back - verticalScrollBar()->value(), 0, back);
    viewport()->update();
}

// Positive values go up into the scroll-back and negative ones towards the live screen; both stop
// at the ends, so a caller may ask for more than there is.
void TerminalView::scrollBack(int lines)
{
    const int back = _emulator ? _emulator->scrollbackLines() : 0;
    const int target = std::clamp(_scrolledBack + lines, 0, back);
    if (target == _scrolledBack)
        return;
    _scrolledBack = target;
    _updateScrollBar();
    viewport()->update();
}

// The bits under kindMask tell how the rest is read. `foreground` picks which default a cell
// without a colour of its own gets, and lets bold brighten the colour.
QColor TerminalView::colour(quint32 colour, bool foreground, bool bold) const
{
    switch (colour & TerminalColor::kindMask) {
    case TerminalColor::indexedKind: {
        int index = int(colour & 0xFF);
        // Bold text in one of the eight basic colours is drawn bright, as xterm does.
        if (foreground && bold && index < 8)
            index += 8;
        return QColor::fromRgb(TerminalPalette::indexed(index));
    }
    case TerminalColor::rgbKind:
        // The low 24 bits are the colour itself; the alpha is set here because it is not part of
        // what the cell keeps.
        return QColor::fromRgb(QRgb(0xFF000000u | (colour & 0xFFFFFF)));
    default:
        return QColor::fromRgba(foreground ? TerminalPalette::foreground : TerminalPalette::background);
    }
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QColor background = QColor::fromRgba(TerminalPalette::background);
    painter.fillRect(area, background);
    if (!_emulator)
        return;
    ++_frames;
    // Once this frame is on its way to the screen, the wait that would hold up the next one is taken.
    static const bool sharedMemoryFrames = QGuiApplication::platformName() == QLatin1String("xcb");
    // A window with an alpha channel is left out: beginPaint() clears the region to transparent
    // there, and _settleFrame() paints nothing back.
    if (sharedMemoryFrames && window()->windowHandle() && !window()->windowHandle()->format().hasAlpha()) {
        // The backing store belongs to the top-level window, so the region is moved from the
        // viewport's coordinates to the window's.
        _unsettled += event->region().translated(viewport()->mapTo(window(), QPoint()));
        // Several paints before the event loop comes round share one call, which takes their
        // joined region. Being queued, it runs after the painting in progress is done.
        if (!_settleDue) {
            _settleDue = true;
            QMetaObject::invokeMethod(this, &TerminalView::_settleFrame, Qt::QueuedConnection);
        }
    }
    const int rowCount = _emulator->rows();
    const int columnCount = _emulator->columns();
    // Only rows that touch the area are painted. The division drops the part of a row, so a row
    // the area cuts through is painted whole, and the bounds leave out the padding.
    const int firstRow = std::max(0, (area.top() - padding) / _cellHeight);
    const int lastRow = std::min(rowCount - 1, (area.bottom() - padding) / _cellHeight);
    const bool globalReverse = _emulator->reverseVideo();
    const TerminalCursor cursor = _emulator->cursor();
    // Scrolling back moves the cursor's row down with the live screen: on 24 rows, a cursor in row
    // 20 is out of sight from 4 lines back.
    const bool showCursor = cursor.visible && !_readOnly && cursor.row + _scrolledBack < rowCount;
    const QColor selection = QColor::fromRgba(TerminalPalette::selection);
    QString run;

    for (int row = firstRow; row <= lastRow; ++row) {
        // While the view is scrolled back, its upper rows show lines of the scroll-back, which the
        // emulator numbers below zero.
        const int line = _emulatorLine(row);
        const std::span<const TerminalCell> cells = _emulator->line(line);
        const int y = padding + row * _cellHeight;
        const qint64 stable = _stableLine(line);
        // A line may hold fewer cells than the screen has columns, so the loops below go no
        // further than both allow.
        const int width = std::min(int(cells.size()), columnCount);

        struct Look {
            QColor fg;
            QColor bg;
            quint16 attrs;
        };
        const auto lookOf = [&](int column) {
            const TerminalCell &cell = cells[size_t(column)];
            const bool bold = cell.attrs & TerminalAttribute::bold;
            Look look{colour(cell.fg, true, bold), colour(cell.bg, false, false), cell.attrs};
            if (bool(cell.attrs & TerminalAttribute::reverse) != globalReverse)
                std::swap(look.fg, look.bg);
            // After the swap, so that the selection covers whichever colour ended up behind the
            // character, while the character keeps the colour it is drawn in.
            if (_isSelected(stable, column))
                look.bg = selection;
            return look;
        };

        // Backgrounds first, in runs of one colour.
        for (int column = 0; column < width;) {
            const QColor bg = lookOf(column).bg;
            int end = column + 1;
            while (end < width && lookOf(end).bg == bg)
                ++end;
            // The default background was filled at the start and needs no second fill.
            if (bg != background)
                painter.fillRect(QRectF(padding + column * _cellWidth, y, (end - column) * _cellWidth, _cellHeight),
                                 bg);
            column = end;
        }
        // Selected cells past the end of a short line.
        if (width < columnCount && _isSelected(stable, width))
            painter.fillRect(QRectF(padding + width * _cellWidth, y, (columnCount - width) * _cellWidth, _cellHeight),
                             selection);

        // Then the characters: runs of one look that the face draws cell by cell at once, the rest alone.
        for (int column = 0; column < width;) {
            const TerminalCell &cell = cells[size_t(column)];
            // There is no character to draw here; the background is done already.
            if (cell.width == 0 || cell.isBlank()) {
                ++column;
                continue;
            }
            const Look look = lookOf(column);
            const int face =
                (look.attrs & TerminalAttribute::bold ? 1 : 0) | (look.attrs & TerminalAttribute::italic ? 2 : 0);
            const qreal x = padding + column * _cellWidth;
            int end = column + 1;
            if (cell.width == 1 && !(cell.ch & TerminalCell::combiningBit) && _simpleGlyph(cell.ch)) {
                run.clear();
                run += _emulator->text(cell);
                while (end < width) {
                    const TerminalCell &next = cells[size_t(end)];
                    // An empty cell has the character 0 and goes into the run as a space, so words
                    // set apart by empty cells can still be drawn in one call.
                    if (next.width != 1 || (next.ch & TerminalCell::combiningBit) ||
                        (next.ch != 0 && !_simpleGlyph(next.ch)))
                        break;
                    const Look nextLook = lookOf(end);
                    // Backgrounds are not compared, since they are painted already; a selection
                    // that ends in the middle of a word does not split its run.
                    if (nextLook.fg != look.fg || nextLook.attrs != look.attrs)
                        break;
                    run += next.ch == 0 ? QStringLiteral(" ") : _emulator->text(next);
                    ++end;
                }
                painter.setFont(_fonts[face]);
                painter.setPen(look.fg);
                // The point is on the baseline, which is why the ascent is added to the top of the
                // row.
                painter.drawText(QPointF(x, y + _ascent), run);
            } else {
                // Centred in its own one or two cells, so a glyph from another font, with another
                // width, cannot move what follows it.
                const int cellsWide = cell.width == 2 ? 2 : 1;
                end = column + cellsWide;
                painter.setFont(_fonts[face]);
                painter.setPen(look.fg);
                painter.drawText(QRectF(x, y, cellsWide * _cellWidth, _cellHeight), Qt::AlignCenter | Qt::TextDontClip,
                                 _emulator->text(cell));
            }
            // Lines under and through, across the run.
            const qreal left = x;
            // `end` is one past the last cell, so the lines also run under spaces taken into the
            // run.
            const qreal right = padding + end * _cellWidth;
            if (look.attrs & (TerminalAttribute::underline | TerminalAttribute::doubleUnderline)) {
                const qreal under = y + _ascent + 1.5;
                painter.fillRect(QRectF(left, under, right - left, 1), look.fg);
                if (look.attrs & TerminalAttribute::doubleUnderline)
                    painter.fillRect(QRectF(left, under + 2, right - left, 1), look.fg);
            }
            if (look.attrs & TerminalAttribute::strike)
                painter.fillRect(QRectF(left, y + _cellHeight / 2, right - left, 1), look.fg);
            column = end;
        }

        // Drawn after the row's text, because a block covers the character and draws it again on
        // top.
        if (showCursor && line == cursor.row) {
            // The cursor can stand past the end of a short line; there is no cell under it then,
            // and it is one cell wide.
            const TerminalCell *under = cursor.column < int(cells.size()) ? &cells[size_t(cursor.column)] : nullptr;
            const int cellsWide = under && under->width == 2 ? 2 : 1;
            const QRectF box(padding + cursor.column * _cellWidth, y, cellsWide * _cellWidth, _cellHeight);
            const QColor ink = QColor::fromRgba(TerminalPalette::cursor);
            if (!_focused) {
                painter.setPen(QPen(ink, 1));
                painter.setBrush(Qt::NoBrush);
                // Half a pixel inwards puts the one-pixel outline within the cell, where a repaint
                // of the row also covers it.
                painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            } else if (cursor.shape == TerminalCursor::Shape::Bar) {
                painter.fillRect(QRectF(box.left(), box.top(), 2, box.height()), ink);
            } else if (cursor.shape == TerminalCursor::Shape::Underline) {
                painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), ink);
            } else {
                painter.fillRect(box, ink);
                if (under && !under->isBlank() && under->width != 0) {
                    const int face = (under->attrs & TerminalAttribute::bold ? 1 : 0) |
                                     (under->attrs & TerminalAttribute::italic ? 2 : 0);
                    painter.setFont(_fonts[face]);
                    painter.setPen(background);
                    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, _emulator->text(*under));
                }
            }
        }
    }
}

// --- the keyboard ---

int TerminalView::_modifiers(Qt::KeyboardModifiers modifiers) const
{
    int result = 0;
    if (modifiers & Qt::ShiftModifier)
        result |= TerminalModifier::shift;
    if (modifiers & Qt::AltModifier)
        result |= TerminalModifier::alt;
    if (modifiers & Qt::ControlModifier)
        result |= TerminalModifier::ctrl;
    return result;
}

bool TerminalView::event(QEvent *event)
{
    // Keys the terminal takes are the program's, not shortcuts of the window around it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrlTab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // An accepted override makes Qt deliver the key as an ordinary press instead of running a
        // shortcut. Ctrl+Tab is left out, as it is the way to leave the terminal.
        if (!(ctrlTab && (key->modifiers() & Qt::ControlModifier))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TerminalView::focusNextPrevChild(bool next)
{
    // Tab is the program's; Ctrl+Tab leaves (keyPressEvent).
    Q_UNUSED(next);
    // False makes QWidget treat Tab as an ordinary key and pass it to keyPressEvent().
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (!_handleKey(event))
        QAbstractScrollArea::keyPressEvent(event);
}

// Returns whether the key was used. The view's own keys come first, so copying and scrolling still
// work when the view is read-only; after them come the special keys, the Ctrl combinations and at
// last plain text.
bool TerminalView::_handleKey(QKeyEvent *event)
{
    // Keypad and group bits are taken out so that the comparisons for exact modifiers below also
    // hold for keys on the keypad.
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = event->key();
    const bool ctrlShift = held == (Qt::ControlModifier | Qt::ShiftModifier);
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (held & Qt::ControlModifier)) {
        // The base class is called by name because the override in this class refuses to move the
        // focus.
        QAbstractScrollArea::focusNextPrevChild(key == Qt::Key_Tab && !(held & Qt::ShiftModifier));
        return true;
    }
    if (ctrlShift && key == Qt::Key_C) {
        copySelection();
        return true;
    }
    if ((ctrlShift && key == Qt::Key_V) || (held == Qt::ShiftModifier && key == Qt::Key_Insert)) {
        paste();
        return true;
    }
    if (held == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // A page leaves one line in common for the eye to follow: on 24 rows it moves 23.
        scrollBack(key == Qt::Key_PageUp ? std::max(1, rows() - 1) : -std::max(1, rows() - 1));
        return true;
    }
    if (!_emulator || _readOnly)
        return false;
    // A modifier pressed alone is not typing and must not bring a view that is scrolled back down
    // to the live screen.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
        key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock)
        return true;

    const int modifiers = _modifiers(held);
    // What is typed goes to the program: the view comes back to the live screen.
    const auto typed = [this] {
        if (_scrolledBack > 0)
            scrollBack(-_scrolledBack);
    };
    if (const std::optional<TerminalKey> special = specialKey(key)) {
        typed();
        _emulator->key(*special, key == Qt::Key_Backtab ? modifiers | TerminalModifier::shift : modifiers);
        return true;
    }
    if (held & Qt::ControlModifier) {
        if (const std::optional<char32_t> base = controlBase(key)) {
            typed();
            _emulator->character(*base, modifiers);
            return true;
        }
    }
    const QString text = event->text();
    // Keys without text, such as media keys, are left to the base class and do not move the view.
    if (text.isEmpty())
        return false;
    typed();
    // Shift is left out because the text already shows it: Shift+A arrives as "A".
    _sendText(text, modifiers & (TerminalModifier::alt | TerminalModifier::ctrl));
    return true;
}

void TerminalView::_sendText(const QString &text, int modifiers)
{
    // Goes by whole code points, so a character outside the basic plane is sent once and not as
    // two surrogate halves.
    for (const char32_t point : text.toUcs4()) {
        // Control codes in an event's text (from Ctrl held) are sent as the key they came from.
        if (point < 0x20 || point == 0x7F) {
            // Goes out as the single byte it is, past the emulator and without the modifiers.
            const char byte = char(point);
            emit input(QByteArray(&byte, 1));
            continue;
        }
        _emulator->character(point, modifiers);
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    // Text composed by an input method comes finished and without keys, so no modifiers go with
    // it.
    if (_emulator && !_readOnly && !event->commitString().isEmpty())
        _sendText(event->commitString(), 0);
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Input methods place their candidate window by this rectangle, so it follows the cursor to
    // where it is drawn, scroll-back included.
    if (query == Qt::ImCursorRectangle && _emulator) {
        const TerminalCursor cursor = _emulator->cursor();
        return QRect(int(padding + cursor.column * _cellWidth), padding + (cursor.row + _scrolledBack) * _cellHeight,
                     int(_cellWidth), _cellHeight);
    }
    if (query == Qt::ImEnabled)
        return !_readOnly;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    _focused = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    _focused = false;
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// --- the mouse, selection and the clipboard ---

TerminalView::Place TerminalView::_placeAt(const QPoint &point) const
{
    const int rowsShown = std::max(1, rows());
    // Clamped so that a point in the padding or outside the viewport, as during a drag, still
    // gives the nearest cell at the edge.
    const int row = std::clamp((point.y() - padding) / _cellHeight, 0, rowsShown - 1);
    const int column = std::clamp(int((point.x() - padding) / _cellWidth), 0, std::max(0, columns() - 1));
    return {_stableLine(_emulatorLine(row)), column};
}

bool TerminalView::_isSelected(qint64 line, int column) const
{
    if (!hasSelection())
        return false;
    // The anchor may lie after the extent when the drag went upwards or to the left. Both ends
    // belong to the selection, so equal ones mean a single cell.
    const Place start = std::min(_anchor, _extent);
    const Place end = std::max(_anchor, _extent);
    const Place here{line, column};
    return start <= here && here <= end;
}

bool TerminalView::_mouseGoesToProgram(const QMouseEvent *event) const
{
    // Shift held always selects, as in other terminals.
    return _emulator && !_readOnly && _emulator->mouseMode() != TerminalMouse::None &&
           !(event->modifiers() & Qt::ShiftModifier);
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const int button = event->button() == Qt::LeftButton     ? 1
                       : event->button() == Qt::MiddleButton ? 2
                       : event->button() == Qt::RightButton  ? 3
                                                             : 0;
    if (_mouseGoesToProgram(event) && button > 0) {
        const Place place = _placeAt(event->position().toPoint());
        // The position goes first, as the button call carries none. Taking _pushed off turns the
        // lasting line number back into the emulator's own.
        _emulator->mouseMove(int(place.line - _pushed), place.column, _modifiers(event->modifiers()));
        _emulator->mouseButton(button, true, _modifiers(event->modifiers()));
        // Remembered so that drags and the release go to the program as well, even if Shift is
        // pressed in the meantime.
        _mouseButtons |= 1 << button;
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        paste(QClipboard::Selection);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Place place = _placeAt(event->position().toPoint());
    // A third click soon after a double click takes the whole line.
    if (_sinceDoubleClick.isValid() && _sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()) {
        _unit = Unit::Line;
        _anchor = {place.line, 0};
        _extent = {place.line, std::max(0, columns() - 1)};
        _selecting = true;
        // The next click then starts a new selection instead of taking the line again.
        _sinceDoubleClick.invalidate();
        viewport()->update();
        return;
    }
    _unit = Unit::Character;
    // A plain click clears the old selection and sets the place to drag from; mouseMoveEvent()
    // starts selecting when the pointer reaches another cell.
    _anchor = _extent = place;
    _selecting = false;
    viewport()->update();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press, so it is passed on as a press; a
    // program that follows the mouse would otherwise miss every second click.
    if (_mouseGoesToProgram(event) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    _unit = Unit::Word;
    _selectWordAt(_placeAt(event->position().toPoint()));
    _sinceDoubleClick.start();
}

void TerminalView::_selectWordAt(const Place &place)
{
    const int line = int(place.line - _pushed);
    const std::span<const TerminalCell> cells = _emulator ? _emulator->line(line) : std::span<const TerminalCell>();
    // Columns outside the line are not part of a word, which ends both loops below at its edges.
    const auto word = [&](int column) {
        return column >= 0 && column < int(cells.size()) && isWordCharacter(_emulator->text(cells[size_t(column)]));
    };
    int start = place.column;
    int end = place.column;
    // In "ls src/a.cpp" a double click on column 5 takes columns 3 to 11. On a character that is
    // not of a word, that one cell is selected.
    if (word(place.column)) {
        while (word(start - 1))
            --start;
        while (word(end + 1))
            ++end;
    }
    _anchor = {place.line, start};
    _extent = {place.line, end};
    _selecting = true;
    viewport()->update();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    // A button whose press went to the program keeps its moves there until the release.
    if (_emulator && _mouseButtons && !_readOnly) {
        const Place place = _placeAt(event->position().toPoint());
        _emulator->mouseMove(int(place.line - _pushed), place.column, _modifiers(event->modifiers()));
        return;
    }
    if (_emulator && !_readOnly && _emulator->mouseMode() == TerminalMouse::Move &&
        !(event->modifiers() & Qt::ShiftModifier) && !(event->buttons() & Qt::LeftButton)) {
        const Place place = _placeAt(event->position().toPoint());
        _emulator->mouseMove(int(place.line - _pushed), place.column, _modifiers(event->modifiers()));
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom edge scrolls the scroll-back.
    const int y = int(event->position().y());
    // One line for each move event, not for the distance. The place is worked out after the
    // scrolling, so the selection reaches the line just brought in.
    if (y < 0)
        scrollBack(1);
    else if (y > viewport()->height())
        scrollBack(-1);
    Place place = _placeAt(event->position().toPoint());
    if (_unit == Unit::Line)
        place.column = place < _anchor ? 0 : std::max(0, columns() - 1);
    if (place != _extent || !_selecting) {
        _extent = place;
        // Stays set once the drag has left its first cell, so that dragging back onto it selects
        // that single cell.
        _selecting = _selecting || _extent != _anchor;
        viewport()->update();
    }
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    const int button = event->button() == Qt::LeftButton     ? 1
                       : event->button() == Qt::MiddleButton ? 2
                       : event->button() == Qt::RightButton  ? 3
                                                             : 0;
    // Only a button whose press was reported is released to the program, so it sees them in pairs;
    // other releases end a selection of the view's own.
    if (_emulator && button > 0 && (_mouseButtons & (1 << button))) {
        _mouseButtons &= ~(1 << button);
        _emulator->mouseButton(button, false, _modifiers(event->modifiers()));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // A selection is the X primary selection, as in other terminals.
    if (QClipboard *clipboard = QGuiApplication::clipboard(); hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    // One notch of an ordinary wheel is 120 units, and 120 / 40 makes 3 steps, positive when
    // turned away from the user.
    const int steps = event->angleDelta().y() / 40; // three lines a notch
    if (steps == 0 || !_emulator)
        return;
    if (!_readOnly && _emulator->mouseMode() != TerminalMouse::None && !(event->modifiers() & Qt::ShiftModifier)) {
        const Place place = _placeAt(event->position().toPoint());
        _emulator->mouseMove(int(place.line - _pushed), place.column, _modifiers(event->modifiers()));
        for (int i = 0; i < std::abs(steps) / 3 + 1; ++i) {
            // To the program the wheel is a button, 4 for up and 5 for down, pressed and released
            // at once.
            _emulator->mouseButton(steps > 0 ? 4 : 5, true, _modifiers(event->modifiers()));
            _emulator->mouseButton(steps > 0 ? 4 : 5, false, _modifiers(event->modifiers()));
        }
    } else if (!_readOnly && _emulator->alternateScreen()) {
        // A full-screen program without the mouse (less, man) scrolls with the arrow keys.
        for (int i = 0; i < std::abs(steps); ++i)
            _emulator->key(steps > 0 ? TerminalKey::Up : TerminalKey::Down, 0);
    } else {
        scrollBack(steps);
    }
    event->accept();
}

QString TerminalView::selectedText() const
{
    if (!_emulator || !hasSelection())
        return {};
    const Place start = std::min(_anchor, _extent);
    const Place end = std::max(_anchor, _extent);
    QString text;
    for (qint64 stable = start.line; stable <= end.line; ++stable) {
        const int line = int(stable - _pushed);
        // Lines that have dropped out of the scroll-back since they were selected are passed over;
        // the rest can still be copied.
        if (line < -_emulator->scrollbackLines() || line >= _emulator->rows())
            continue;
        const int from = stable == start.line ? start.column : 0;
        // The end column belongs to the selection while lineText() stops before `to`, hence the +
        // 1: columns 2 to 5 are asked for as 2 and 6. For the lines before the last, -1 asks for
        // the rest of the line.
        const int to = stable == end.line ? end.column + 1 : -1;
        text += _emulator->lineText(line, from, to);
        // Lines the screen's edge wrapped are one line of the program's.
        if (stable != end.line && !_emulator->wraps(line))
            text += QLatin1Char('\n');
    }
    return text;
}

void TerminalView::selectAll()
{
    if (!_emulator)
        return;
    // The oldest line of the scroll-back has the lowest number: with 500 lines kept it is -500,
    // and the live screen starts at 0.
    _anchor = {_stableLine(-_emulator->scrollbackLines()), 0};
    _extent = {_stableLine(_emulator->rows() - 1), std::max(0, columns() - 1)};
    _selecting = true;
    viewport()->update();
}

void TerminalView::copySelection()
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TerminalView::paste(QClipboard::Mode mode)
{
    if (!_emulator || _readOnly)
        return;
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (text.isEmpty())
        return;
    // As with typing, the view returns to the live screen, where the pasted text will show.
    if (_scrolledBack > 0)
        scrollBack(-_scrolledBack);
    // Handed over whole instead of through _sendText(), so the emulator can tell a paste from
    // typed characters.
    _emulator->paste(text);
}

void TerminalView::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click belongs to a program that follows the mouse; with Shift held the menu comes up
    // all the same.
    if (_emulator && _emulator->mouseMode() != TerminalMouse::None && !(event->modifiers() & Qt::ShiftModifier))
        return;
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, &TerminalView::copySelection);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setEnabled(hasSelection());
    QAction *pasteAction = menu.addAction(QStringLiteral("Paste"), this, [this] { paste(); });
    pasteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    pasteAction->setEnabled(!_readOnly && !QGuiApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select All"), this, &TerminalView::selectAll);
    // Runs an event loop of its own until the menu closes, so output can be fed and the screen can
    // change while it is open.
    menu.exec(event->globalPos());
}

// The live screen, whatever part of the scroll-back is shown. The accessible interface counts its
// offsets in this text and looks them up in its own copy with cells, so both must keep joining the
// rows in the same way.
QString TerminalView::screenText() const
{
    if (!_emulator)
        return {};
    QStringList lines;
    for (int row = 0; row < _emulator->rows(); ++row)
        lines << _emulator->lineText(row, 0, -1);
    return lines.join(QLatin1Char('\n'));
}
