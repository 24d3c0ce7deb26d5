#pragma once

#include "app_export.h"
#include "live/terminal_emulator.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFont>
#include <QRegion>

#include <memory>
#include <vector>

class QTimer;

// A terminal on screen: the cells of a TerminalEmulator in the monospace face of the Terminal section, with
// its scroll-back above them (the wheel, Shift+Page Up and Page Down, the scroll bar), selection with the
// mouse (a double click takes a word, a triple click a line) and copy (Ctrl+Shift+C, the context menu; a
// selection is also the X primary selection), paste (Ctrl+Shift+V, Shift+Insert, the middle button), and
// the keyboard for the program (Ctrl, Alt, function keys, Tab; Ctrl+Tab and Ctrl+Shift+Tab leave the
// terminal). Only the cells on screen are painted, and no more often than frameIntervalMs: a program that
// prints without end costs a frame now and then, while keys go out the moment they are pressed. Its size in
// cells follows the widget's; sizeChanged() says so. Screen readers meet a terminal whose text is the screen.
class MARLOX_APP_EXPORT TerminalView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TerminalView(QWidget *parent = nullptr);
    ~TerminalView() override;

    // The emulator shown; the view owns it and sizes it to itself.
    void setEmulator(std::unique_ptr<TerminalEmulator> emulator);
    TerminalEmulator *emulator() const { return _emulator.get(); }
    // Bytes the program wrote.
    void feed(const QByteArray &bytes);
    // A terminal whose program has ended takes no more input.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return _readOnly; }

    int columns() const { return _emulator ? _emulator->columns() : 0; }
    int rows() const { return _emulator ? _emulator->rows() : 0; }
    QSizeF cellSize() const { return {_cellWidth, qreal(_cellHeight)}; }
    // Lines scrolled back from the live screen (0: the screen itself is shown).
    int scrolledBack() const { return _scrolledBack; }
    void scrollBack(int lines);

    // The text of the screen, a line per row without the blanks at their ends.
    QString screenText() const;
    QString selectedText() const;
    bool hasSelection() const { return _selecting || _anchor != _extent; }
    void selectAll();
    void copySelection();
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);
    // Frames painted so far.
    quint64 framesPainted() const { return _frames; }

    // The colour of a cell's character or background, as painted.
    QColor colour(quint32 colour, bool foreground, bool bold) const;

    static constexpr int scrollbackLimit = 10000;
    static constexpr int frameIntervalMs = 16;
    static constexpr int padding = 6;
    static constexpr int fontPixelSize = 12;

signals:
    // What the emulator writes for the program (keys, pastes, answers).
    void input(const QByteArray &bytes);
    void sizeChanged(int columns, int rows);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A place in the text that stays put while lines go into the scroll-back: the line counted from the
    // first line this terminal ever had.
    struct Place {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Place &) const = default;
    };

    void _measure();
    void _fitToView();
    void _scheduleFrame(bool mayPaintNow = false);
    void _frame(bool now);
    void _settleFrame();
    void _updateScrollBar();
    bool _handleKey(QKeyEvent *event);
    void _sendText(const QString &text, int modifiers);
    int _emulatorLine(int visibleRow) const { return visibleRow - _scrolledBack; }
    Place _placeAt(const QPoint &point) const;
    qint64 _stableLine(int emulatorLine) const { return _pushed + emulatorLine; }
    bool _isSelected(qint64 line, int column) const;
    void _selectWordAt(const Place &place);
    bool _mouseGoesToProgram(const QMouseEvent *event) const;
    int _modifiers(Qt::KeyboardModifiers modifiers) const;
    bool _simpleGlyph(char32_t ch);

    std::unique_ptr<TerminalEmulator> _emulator;
    QFont _fonts[4]; // regular, bold, italic, bold italic
    qreal _cellWidth = 7;
    int _cellHeight = 14;
    int _ascent = 11;
    int _scrolledBack = 0;
    qint64 _pushed = 0; // lines gone into the scroll-back since the start
    bool _readOnly = false;
    bool _focused = false;

    TerminalDamage _pending;
    QTimer *_frameTimer = nullptr;
    QElapsedTimer _sinceFrame;
    quint64 _frames = 0;
    // What the last frames put on the screen, in the window's coordinates (see _settleFrame()).
    QRegion _unsettled;
    bool _settleDue = false;

    Place _anchor;
    Place _extent;
    bool _selecting = false;
    enum class Unit { Character, Word, Line } _unit = Unit::Character;
    QElapsedTimer _sinceDoubleClick;
    int _mouseButtons = 0;

    // Characters the regular face draws in one cell (so a run of them can be drawn at once): 0 unknown,
    // 1 yes, 2 no.
    std::vector<quint8> _inFace;
};
