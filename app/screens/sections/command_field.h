#pragma once

#include "app_export.h"

#include <QString>
#include <QWidget>

#include <vector>

class QFontMetricsF;

// The console's command line: white monospace text on the console, no box of its own, and a cyan caret that
// stays lit while the field has the focus. It keeps a command of any length and answers a key as fast with
// thirty thousand characters in it as with ten: it measures and paints only the characters on screen (a
// text field lays out and measures its whole text at every key and every repaint). Enter reports the
// command; a pasted text with line breaks reports each of its lines in turn, as Enter after each would, and
// keeps the last line, if nothing ends it, to be edited. Screen readers meet an editable text field.
class MARLOX_APP_EXPORT CommandField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString placeholderText READ placeholderText WRITE setPlaceholderText)

public:
    explicit CommandField(QWidget *parent = nullptr);

    QString text() const { return _text; }
    // Replaces the text, with the caret at its end (one step to undo).
    void setText(const QString &text);
    void clear() { setText(QString()); }
    QString placeholderText() const { return _placeholder; }
    void setPlaceholderText(const QString &text);

    int cursorPosition() const { return _cursor; }
    void setCursorPosition(int position);
    bool hasSelectedText() const { return _anchor != _cursor; }
    QString selectedText() const;
    int selectionStart() const { return qMin(_anchor, _cursor); }
    // Selects `length` characters from `start`, the caret at the end of them.
    void setSelection(int start, int length);
    void selectAll() { setSelection(0, int(_text.size())); }

    // Types the text at the caret, in place of the selection; each line break in it enters the line before.
    void insert(const QString &text);
    void paste();
    void copy() const;
    void cut();
    void undo();
    void redo();

    // The caret, in the field's coordinates: as tall as a line of text.
    QRect cursorRect() const;
    // Where the text starts and how tall a line is: the box the characters are drawn in.
    QRect lineRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Enter, or the end of a pasted line: the text holds the command.
    void returnPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct State {
        QString text;
        int cursor = 0;
    };
    enum class Edit { Typing, Other };

    // Replaces the selection (or nothing, at the caret) with `text`, which holds no line break.
    void _replaceSelection(const QString &text, Edit edit);
    void _remember(Edit edit);
    void _restore(const State &state);
    void _moveTo(int position, bool select);
    int _nextPosition(int from) const;
    int _previousPosition(int from) const;
    int _nextWord(int from) const;
    int _previousWord(int from) const;
    // The advance of the text between two positions, measured on that stretch alone.
    int _width(int from, int to) const;
    // The advance of one character (a cluster between two neighbouring positions), unrounded.
    qreal _advance(const QFontMetricsF &metrics, int from, int to) const;
    // Keeps the caret on screen: the characters from _first on are shown, the first _shift pixels left of the
    // line's edge.
    void _scrollToCursor();
    int _positionAt(int x) const;
    void _changed(int position, const QString &removed, const QString &inserted);
    void _announceCursor();

    QString _text;
    QString _placeholder;
    int _cursor = 0;
    int _anchor = 0;
    int _first = 0; // the first character on screen
    int _shift = 0; // how far it starts left of the line's edge
    std::vector<State> _undo;
    std::vector<State> _redo;
    Edit _lastEdit = Edit::Other;
};
