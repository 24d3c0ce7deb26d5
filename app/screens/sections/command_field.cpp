/*
 * Edits and paints a single line of text on a plain QWidget, measuring only the part near the
 * visible stretch so that long texts stay cheap to handle. The text, the caret and the selection's
 * other end (_cursor and _anchor) are the editing state; _first and _shift say which character
 * starts the visible part and how many of its pixels are hidden. Edits save the old state with
 * _remember(), change the text and finish in _changed(), which scrolls, repaints and tells screen
 * readers. Caret moves go through _moveTo() or setSelection() and finish in _announceCursor().
 * Positions count UTF-16 units, as QString does.
 */
#include "command_field.h"

#include "theme/app_theme.h"
#include "widgets/rounded_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>

namespace {

// The field's edge and the room inside it, as the theme gives a bare text field: its edge, its padding, and
// the two pixels a line edit keeps before its text.
constexpr int edge = int(AppTheme::Border::hairline);
constexpr int padding = AppTheme::ControlPadding::bareField.left();
constexpr int textMargin = 2;
constexpr int caretWidth = 2;
// How many steps Undo goes back.
constexpr size_t undoDepth = 100;
// The stretch of text around the caret an input method is shown.
constexpr int surroundingRoom = 256;

// What screen readers meet: an editable text field named after its label, with its text, caret and selection.
class CommandFieldAccessible : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface {
public:
    explicit CommandFieldAccessible(CommandField *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {}

    // The caller gets a void pointer and treats it as the requested interface. With several base
    // classes each one lies at its own address, so the casts are needed to return the matching
    // one.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return field()->text();
        // A name set on the widget wins; the placeholder stands in only when there is none.
        QString name = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && name.isEmpty())
            name = field()->placeholderText();
        return name;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    // Reports the lower position first, whichever way the selection was made; without a selection
    // both ends are 0.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && field()->hasSelectedText()) {
            *start = field()->selectionStart();
            *end = *start + int(field()->selectedText().size());
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    // The field holds one selection, so adding one replaces what was selected.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Setting the caret where it already is moves the anchor to it, which drops the selection and
    // keeps the place.
    void removeSelection(int) override { field()->setCursorPosition(field()->cursorPosition()); }
    // The interface gives an end, the field wants a length: 3 to 8 becomes start 3, length 5.
    void setSelection(int, int start, int end) override { field()->setSelection(start, end - start); }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return field()->text().mid(start, end - start); }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int offset) const override
    {
        if (offset != field()->cursorPosition())
            return {};
        return QRect(field()->mapToGlobal(field()->cursorRect().topLeft()), field()->cursorRect().size());
    }
    int offsetAtPoint(const QPoint &) const override { return field()->cursorPosition(); }
    void scrollToSubstring(int start, int) override { field()->setCursorPosition(start); }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    // Goes through the selection and insert(), so a change made by assistive technology can be
    // undone and is announced like a typed one. An empty text deletes the range, which
    // deleteText() uses; equal ends only insert, which insertText() uses. Line breaks act as Enter
    // here too.
    void replaceText(int start, int end, const QString &text) override
    {
        field()->setSelection(start, end - start);
        field()->insert(text);
    }

private:
    CommandField *field() const { return static_cast<CommandField *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CommandField") && object && object->isWidgetType())
        return new CommandFieldAccessible(static_cast<CommandField *>(object));
    // A null result leaves the object to Qt's other accessibility factories.
    return nullptr;
}

} // namespace

CommandField::CommandField(QWidget *parent)
    : QWidget(parent)
{
    // The static's initializer runs once per process, with the first field created, so the factory
    // is not installed again for each further field.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFont(AppTheme::monoFont(AppTheme::FontSize::body));
    AppTheme::setTextColor(this, AppTheme::white);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Qt sends input method events only to widgets with this attribute; without it
    // inputMethodEvent() would not be reached.
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Replaces everything, puts the caret at the end and can be undone. When text and caret are
// already so, it returns early, and no empty undo step is stored.
void CommandField::setText(const QString &text)
{
    if (text == _text && !hasSelectedText() && _cursor == int(_text.size()))
        return;
    _remember(Edit::Other);
    const QString removed = _text;
    _text = text;
    _cursor = _anchor = int(_text.size());
    // The old scroll position belongs to the old text. Starting from zero lets _changed() scroll
    // to the new caret.
    _first = _shift = 0;
    _changed(0, removed, _text);
}

void CommandField::setPlaceholderText(const QString &text)
{
    _placeholder = text;
    update();
}

void CommandField::setCursorPosition(int position)
{
    _moveTo(position, false);
}

QString CommandField::selectedText() const
{
    return _text.mid(selectionStart(), qAbs(_cursor - _anchor));
}

// The start becomes the anchor and the start plus length the caret, each clamped to the text. In
// "hello", start 3 with length 10 selects 3 to 5. A negative length puts the caret before the
// anchor.
void CommandField::setSelection(int start, int length)
{
    const int size = int(_text.size());
    _anchor = qBound(0, start, size);
    _cursor = qBound(0, start + length, size);
    _scrollToCursor();
    _announceCursor();
}

void CommandField::insert(const QString &text)
{
    // Each line break enters the line before it, as Enter would: the line becomes the field's text and is
    // reported, and the next line starts a fresh command. What follows the caret goes with the last line, which
    // stays in the field to be edited when no line break ends it.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    // A single character counts as typing and may join the previous undo step; a longer piece gets
    // a step of its own.
    if (lines.size() == 1) {
        _replaceSelection(text, text.size() == 1 ? Edit::Typing : Edit::Other);
        return;
    }
    // Taken before the replacement, which collapses the selection and moves the caret. Example:
    // with "abcd" and the caret after "b", inserting "X", "Y" and "Z" on three lines saves "cd",
    // reports "abX" and then "Y", and leaves "Zcd" with the caret after "Z".
    const QString after = _text.mid(qMax(_cursor, _anchor));
    _replaceSelection(lines.constFirst(), Edit::Other);
    // The signal is emitted without the text, so the field must hold exactly the entered line by
    // then; the part after the caret is cut off first.
    setText(_text.left(_cursor));
    emit returnPressed();
    // The first and last lines are handled outside the loop. If the text ends with a line break,
    // the last line is empty and only the saved rest stays in the field.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        setText(lines[i]);
        emit returnPressed();
    }
    setText(lines.constLast() + after);
    setCursorPosition(int(lines.constLast().size()));
}

void CommandField::paste()
{
    // Inserting an empty text would delete the selection, so a clipboard without text is left out
    // here.
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        insert(text);
}

void CommandField::copy() const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void CommandField::cut()
{
    if (!hasSelectedText())
        return;
    copy();
    _replaceSelection(QString(), Edit::Other);
}

void CommandField::undo()
{
    if (_undo.empty())
        return;
    // The present state goes to the other stack so that redo() can return to it. _remember() must
    // not be used for this, as it clears the redo stack.
    _redo.push_back({_text, _cursor});
    // Copied, because pop_back() destroys the element.
    const State state = _undo.back();
    _undo.pop_back();
    _restore(state);
}

void CommandField::redo()
{
    if (_redo.empty())
        return;
    _undo.push_back({_text, _cursor});
    const State state = _redo.back();
    _redo.pop_back();
    _restore(state);
}

// Shared end of undo() and redo(). A selection is not part of a saved state, so the caret comes
// back alone, and the next typed character starts a new undo step.
void CommandField::_restore(const State &state)
{
    const QString removed = _text;
    _text = state.text;
    _cursor = _anchor = qBound(0, state.cursor, int(_text.size()));
    _first = _shift = 0;
    _lastEdit = Edit::Other;
    _changed(0, removed, _text);
}

// Must run before the text changes, since it stores the text and caret as they are. Typing "a",
// "b", "c" in a row stores one state, the one before "a". At the 101st state the oldest is
// dropped. Any new edit empties the redo stack, whose states no longer follow from the text.
void CommandField::_remember(Edit edit)
{
    // Characters typed one after the other are undone together.
    if (!(edit == Edit::Typing && _lastEdit == Edit::Typing && !_undo.empty())) {
        _undo.push_back({_text, _cursor});
        if (_undo.size() > undoDepth)
            _undo.erase(_undo.begin());
    }
    _redo.clear();
    _lastEdit = edit;
}

// The common path for typing, deleting and cutting. With "hello" and 1 to 3 selected, "X" gives
// "hXlo" and the caret at 2.
void CommandField::_replaceSelection(const QString &text, Edit edit)
{
    const int start = selectionStart();
    const int length = qAbs(_cursor - _anchor);
    // Nothing selected and nothing to insert, as with Backspace at the start of the text, leaves
    // no undo step behind.
    if (length == 0 && text.isEmpty())
        return;
    _remember(edit);
    const QString removed = _text.mid(start, length);
    _text.replace(start, length, text);
    _cursor = _anchor = start + int(text.size());
    _changed(start, removed, text);
}

// Callers set the text and caret first, because scrolling and the events read them. The position
// and the two strings describe the change for screen readers: both strings filled make a
// replacement, one alone a removal or an insertion.
void CommandField::_changed(int position, const QString &removed, const QString &inserted)
{
    _scrollToCursor();
    update();
    updateMicroFocus();
    // Spares building the events when no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent event(this, position, removed, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, position, removed);
        QAccessible::updateAccessibility(&event);
    } else if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, position, inserted);
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleValueChangeEvent value(this, _text);
    QAccessible::updateAccessibility(&value);
    _announceCursor();
}

void CommandField::_announceCursor()
{
    update();
    updateMicroFocus();
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent cursor(this, _cursor);
    QAccessible::updateAccessibility(&cursor);
    if (hasSelectedText()) {
        QAccessibleTextSelectionEvent selection(this, selectionStart(), qMax(_cursor, _anchor));
        QAccessible::updateAccessibility(&selection);
    }
}

// With select the anchor stays where it was, so the selection grows or shrinks towards the new
// caret. A move also ends a run of typing, so what is typed next is undone separately.
void CommandField::_moveTo(int position, bool select)
{
    _cursor = qBound(0, position, int(_text.size()));
    if (!select)
        _anchor = _cursor;
    _lastEdit = Edit::Other;
    _scrollToCursor();
    _announceCursor();
}

int CommandField::_nextPosition(int from) const
{
    // Whole characters: a surrogate pair and the marks that follow a character go with it.
    const int size = int(_text.size());
    if (from >= size)
        return size;
    // Example: "e" followed by a combining accent takes two units, so from 0 the next position is
    // 2 and the caret never stops between them.
    int next = from + 1;
    if (_text.at(from).isHighSurrogate() && next < size && _text.at(next).isLowSurrogate())
        ++next;
    while (next < size && _text.at(next).isMark())
        ++next;
    return next;
}

// The reverse of _nextPosition(): steps back over the marks first, then over the low half of a
// surrogate pair to its high half.
int CommandField::_previousPosition(int from) const
{
    if (from <= 0)
        return 0;
    int previous = from - 1;
    while (previous > 0 && _text.at(previous).isMark())
        --previous;
    if (previous > 0 && _text.at(previous).isLowSurrogate() && _text.at(previous - 1).isHighSurrogate())
        --previous;
    return previous;
}

// Skips the rest of the word and then the spaces, stopping where the next word starts: in "ls
// -la" from 0 to 4. Only white space separates words, so "-la" is one word.
int CommandField::_nextWord(int from) const
{
    const int size = int(_text.size());
    int position = from;
    while (position < size && !_text.at(position).isSpace())
        ++position;
    while (position < size && _text.at(position).isSpace())
        ++position;
    return position;
}

// Skips spaces first and then the word, in the opposite order to _nextWord(). In "ls  -la" it goes
// from 7 to 4, and from 4 to 0.
int CommandField::_previousWord(int from) const
{
    int position = from;
    while (position > 0 && _text.at(position - 1).isSpace())
        --position;
    while (position > 0 && !_text.at(position - 1).isSpace())
        --position;
    return position;
}

// A fractional width for walking character by character. A single unit is measured without
// building a string; pairs and characters with marks need one.
qreal CommandField::_advance(const QFontMetricsF &metrics, int from, int to) const
{
    return to - from == 1 ? metrics.horizontalAdvance(_text.at(from))
                          : metrics.horizontalAdvance(QStringView(_text).mid(from, to - from).toString());
}

// Measures the stretch as one run in whole pixels; the caret, the selection and the scrolling are
// placed by it.
int CommandField::_width(int from, int to) const
{
    return fontMetrics().horizontalAdvance(QStringView(_text).mid(from, to - from).toString());
}

QRect CommandField::lineRect() const
{
    const QRect contents = rect().adjusted(edge + padding, edge + padding, -edge - padding, -edge - padding);
    const int height = fontMetrics().height();
    // The added 1 rounds an odd remainder up: a line of 15 in a height of 20 starts 3 pixels down.
    return {contents.x() + textMargin, contents.y() + (contents.height() - height + 1) / 2,
            contents.width() - 2 * textMargin, height};
}

QRect CommandField::cursorRect() const
{
    const QRect line = lineRect();
    // Text is drawn _shift pixels to the left of the line's edge, so the caret is moved by the
    // same amount.
    const int x = line.x() - _shift + (_cursor >= _first ? _width(_first, _cursor) : 0);
    return {x, line.y() + 1, caretWidth, line.height()};
}

void CommandField::_scrollToCursor()
{
    // Scrolls as a text field does, by pixels: the caret that leaves at the right comes back at the right
    // edge, the one that leaves at the left at the left edge, and a text whose end comes inside the field
    // while some of it is hidden on the left shows its end near the right edge. Every measure starts at the
    // caret or the first character on screen and walks no further than the field is wide, so the cost follows
    // what shows and not how long the text is.
    const int lineWidth = lineRect().width();
    const int size = int(_text.size());
    // The text can have become shorter than the scroll position, and measuring from there would
    // start past its end.
    if (_first > size)
        _first = _shift = 0;
    // The first character and its shift that put position `at` `x` pixels from the line's left edge.
    const auto showAt = [this](int at, int x) {
        // Walked back by the characters' advances, then measured once as a run (the advances add up to the
        // run's width only within a rounding).
        const QFontMetricsF metrics(font());
        int first = at;
        qreal walked = 0;
        while (first > 0 && walked < x) {
            const int previous = _previousPosition(first);
            walked += _advance(metrics, previous, first);
            first = previous;
        }
        // The run's rounded width can fall just short of the sum of the advances, so a few more
        // characters may be needed to fill x pixels.
        int width = _width(first, at);
        while (first > 0 && width < x) {
            first = _previousPosition(first);
            width = _width(first, at);
        }
        _first = first;
        // What exceeds x is hidden at the left: a run of 205 pixels for x = 199 gives a shift of
        // 6. A text too short to fill x starts unshifted at the edge.
        _shift = qMax(0, width - x);
    };
    // The -1 stands for a caret before the first visible character, which needs no measuring.
    const int caret = _cursor >= _first ? _width(_first, _cursor) - _shift : -1;
    if (caret >= lineWidth) {
        showAt(_cursor, lineWidth - 1);
    } else if (caret < 0) {
        _first = _cursor;
        _shift = 0;
    } else if (_first > 0 || _shift > 0) {
        const int averageChar = qMax(1, fontMetrics().averageCharWidth());
        // Measures the rest of the text only if it is short enough to possibly end inside the
        // field. With a line of 200 pixels and an average character of 8, that is at most 50
        // characters.
        if (size - _first <= 2 * lineWidth / averageChar) {
            const int end = _width(_first, size) - _shift;
            if (end < lineWidth - 2)
                showAt(size, lineWidth - 2);
        }
    }
}

// Picks the boundary nearest to x: for a character from 10 to 18, x = 13 gives the position before
// it and x = 15 the one after.
int CommandField::_positionAt(int x) const
{
    const QRect line = lineRect();
    const QFontMetricsF metrics(font());
    int position = _first;
    qreal left = line.x() - _shift;
    while (position < int(_text.size())) {
        const int next = _nextPosition(position);
        const qreal advance = _advance(metrics, position, next);
        if (x < left + advance / 2)
            break;
        left += advance;
        position = next;
        // Ends the walk just past the right edge, so a click beyond it does not run through a long
        // text.
        if (left > line.right() + advance)
            break;
    }
    return position;
}

QSize CommandField::sizeHint() const
{
    // As tall as a text field in the same face: a line, the field's margins, its padding and edge.
    const QFontMetrics metrics = fontMetrics();
    const int extra = 2 * (edge + padding);
    return {metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * textMargin + extra, metrics.height() + 2 + extra};
}

QSize CommandField::minimumSizeHint() const
{
    // Room for about four characters; the height equals the size hint's, so a narrow field is no
    // lower.
    return {fontMetrics().horizontalAdvance(QLatin1Char('x')) * 4 + 2 * (textMargin + edge + padding),
            sizeHint().height()};
}

void CommandField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The ring a bare text field shows when the keyboard brings the focus.
    if (AppTheme::showsFocusRing(this))
        RoundedPanel::paint(painter, rect(),
                            {.edge = QColor::fromRgba(AppTheme::accent), .radius = AppTheme::Radius::control});
    const QRect line = lineRect();
    // Set after the ring, which lies outside this area. It is wider than the line by the text
    // margin, so a two-pixel caret on the line's last pixel is still drawn whole.
    painter.setClipRect(rect().adjusted(edge + padding, edge + padding, -edge - padding, -edge - padding));
    const QFontMetrics metrics = fontMetrics();
    if (_text.isEmpty() && !_placeholder.isEmpty()) {
        // As the theme's text fields show theirs: the text's colour at half strength.
        QColor placeholder = palette().text().color();
        placeholder.setAlpha(128);
        painter.setPen(placeholder);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(_placeholder, Qt::ElideRight, line.width()));
    }

    // Only what fits is measured and drawn.
    const QFontMetricsF advances(font());
    int last = _first;
    // The width is counted from the start of the first character, _shift pixels left of the line,
    // so that much more has to be covered: for a line of 200 and a shift of 6, until 206 is
    // passed.
    for (qreal width = 0; last < int(_text.size()) && width <= line.width() + _shift;) {
        const int next = _nextPosition(last);
        width += _advance(advances, last, next);
        last = next;
    }
    const QString shown = _text.mid(_first, last - _first);
    const QPoint baseline(line.x() - _shift, line.y() + metrics.ascent());
    painter.setPen(palette().text().color());
    painter.drawText(baseline, shown);
    if (hasSelectedText()) {
        // Both ends are limited to the drawn characters; a selection entirely off screen shrinks
        // to zero width.
        const int from = qBound(_first, selectionStart(), last);
        const int to = qBound(_first, qMax(_cursor, _anchor), last);
        const QRect selected(baseline.x() + _width(_first, from), line.y(), _width(from, to), line.height());
        painter.fillRect(selected, palette().highlight());
        painter.save();
        // The same text is drawn again from the same baseline, clipped to the selection. The
        // letters stay in place and only their colour changes; restore() then lifts the clip.
        painter.setClipRect(selected, Qt::IntersectClip);
        painter.setPen(palette().highlightedText().color());
        painter.drawText(baseline, shown);
        painter.restore();
    } else if (hasFocus()) {
        // The caret shows only with the focus and without a selection.
        painter.fillRect(cursorRect(), QColor::fromRgba(AppTheme::accent));
    }
}

// The order of the tests matters: word moves and word deletions usually share their key with the
// plain arrows, Backspace and Delete, so they must be matched first.
void CommandField::keyPressEvent(QKeyEvent *event)
{
    const bool select = event->modifiers() & Qt::ShiftModifier;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord)) {
        _moveTo(_nextWord(_cursor), select);
    } else if (event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord)) {
        _moveTo(_previousWord(_cursor), select);
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // Deletions without a selection first stretch one from the caret to the target and then
        // remove it. At the text's edge it stays empty and nothing happens.
        if (!hasSelectedText())
            _anchor = _previousWord(_cursor);
        _replaceSelection(QString(), Edit::Other);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelectedText())
            _anchor = _nextWord(_cursor);
        _replaceSelection(QString(), Edit::Other);
    } else if (event->key() == Qt::Key_Left) {
        // Without Shift, an arrow first collapses a selection to its edge: with 2 to 5 selected,
        // Left goes to 2 and Right to 5.
        _moveTo(hasSelectedText() && !select ? selectionStart() : _previousPosition(_cursor), select);
    } else if (event->key() == Qt::Key_Right) {
        _moveTo(hasSelectedText() && !select ? qMax(_cursor, _anchor) : _nextPosition(_cursor), select);
    } else if (event->key() == Qt::Key_Home || event->matches(QKeySequence::MoveToStartOfLine) ||
               event->matches(QKeySequence::SelectStartOfLine)) {
        _moveTo(0, select);
    } else if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfLine) ||
               event->matches(QKeySequence::SelectEndOfLine)) {
        _moveTo(int(_text.size()), select);
    } else if (event->key() == Qt::Key_Backspace) {
        if (!hasSelectedText())
            _anchor = _previousPosition(_cursor);
        _replaceSelection(QString(), Edit::Other);
    } else if (event->key() == Qt::Key_Delete) {
        if (!hasSelectedText())
            _anchor = _nextPosition(_cursor);
        _replaceSelection(QString(), Edit::Other);
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        insert(event->text());
    } else {
        // Left to the parent widgets, so keys such as Escape still reach a surrounding dialog.
        event->ignore();
        return;
    }
    event->accept();
}

void CommandField::inputMethodEvent(QInputMethodEvent *event)
{
    // The replaced stretch is given relative to the caret: with the caret at 10, start -3 and
    // length 3 select 7 to 10, which the commit below then replaces.
    if (event->replacementLength() > 0)
        setSelection(_cursor + event->replacementStart(), event->replacementLength());
    // An empty commit still has to remove a selection, including the one just made for a
    // replacement.
    if (!event->commitString().isEmpty() || hasSelectedText())
        insert(event->commitString());
    event->accept();
}

QVariant CommandField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // An input method is shown the text around the caret, not all of it.
    const int from = qMax(0, _cursor - surroundingRoom);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return _cursor - from;
    case Qt::ImAnchorPosition:
        return qBound(0, _anchor - from, 2 * surroundingRoom);
    case Qt::ImSurroundingText:
        return _text.mid(from, 2 * surroundingRoom);
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void CommandField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A plain click drops the selection; with Shift it extends from the existing anchor.
    _moveTo(_positionAt(event->position().toPoint().x()), event->modifiers() & Qt::ShiftModifier);
}

void CommandField::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int x = event->position().toPoint().x();
    const QRect line = lineRect();
    // Dragging past an edge selects on into the text beyond it, a character per move.
    if (x < line.left())
        _moveTo(_previousPosition(_cursor), true);
    else if (x > line.right())
        _moveTo(_nextPosition(_cursor), true);
    else
        _moveTo(_positionAt(x), true);
}

void CommandField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = _positionAt(event->position().toPoint().x());
    // Grows both ways from the click until white space: in "ls -la" a hit at 4 selects 3 to 6.
    // Between two spaces nothing is selected.
    int start = at;
    while (start > 0 && !_text.at(start - 1).isSpace())
        --start;
    int end = at;
    while (end < int(_text.size()) && !_text.at(end).isSpace())
        ++end;
    setSelection(start, end - start);
}

void CommandField::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once, so the menu has to outlive this method; it deletes itself when
    // closed. Which entries are enabled is settled here, as the menu opens.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Undo"), this, &CommandField::undo)->setEnabled(!_undo.empty());
    menu->addAction(QStringLiteral("Redo"), this, &CommandField::redo)->setEnabled(!_redo.empty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Cut"), this, &CommandField::cut)->setEnabled(hasSelectedText());
    menu->addAction(QStringLiteral("Copy"), this, &CommandField::copy)->setEnabled(hasSelectedText());
    menu->addAction(QStringLiteral("Paste"), this, &CommandField::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"), this, &CommandField::selectAll)->setEnabled(!_text.isEmpty());
    menu->popup(event->globalPos());
}

void CommandField::focusInEvent(QFocusEvent *event)
{
    // The caret and the focus ring depend on the focus, so each change of it needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void CommandField::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void CommandField::resizeEvent(QResizeEvent *event)
{
    // A narrower line may leave the caret outside, and a wider one may leave room for hidden text.
    _scrollToCursor();
    QWidget::resizeEvent(event);
}

void CommandField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The new font changes every measured width, so the scroll position is worked out again,
        // and the layout is told because the size hints come from the font.
        _scrollToCursor();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
