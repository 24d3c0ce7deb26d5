#pragma once

// What the client sees of a terminal emulator: a grid of cells with a scroll-back above it, fed with the
// bytes a program writes, and an encoder of keys and pastes into the bytes that program reads. The terminal
// library (libMarloxTerminal.so, over libvterm) implements it and is loaded when the first live terminal
// opens (TerminalLibrary), so nothing of libvterm is loaded before that. Plain C++ and QtCore types: no
// display, no widgets, no signals; whoever feeds it asks what changed (takeDamage).

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

// A colour as the program chose it: the terminal's default, one of the 256 of the palette, or 24-bit.
namespace TerminalColor {
inline constexpr quint32 kindMask = 0xFF000000u;
inline constexpr quint32 defaultKind = 0;
inline constexpr quint32 indexedKind = 0x01000000u;
inline constexpr quint32 rgbKind = 0x02000000u;
constexpr quint32 indexed(quint8 index)
{
    return indexedKind | index;
}
constexpr quint32 rgb(quint8 red, quint8 green, quint8 blue)
{
    return rgbKind | quint32(red) << 16 | quint32(green) << 8 | blue;
}
constexpr bool isDefault(quint32 colour)
{
    return (colour & kindMask) == defaultKind;
}
} // namespace TerminalColor

namespace TerminalAttribute {
inline constexpr quint16 bold = 1 << 0;
inline constexpr quint16 italic = 1 << 1;
inline constexpr quint16 underline = 1 << 2;       // single
inline constexpr quint16 doubleUnderline = 1 << 3; // also curly
inline constexpr quint16 blink = 1 << 4;
inline constexpr quint16 reverse = 1 << 5;
inline constexpr quint16 strike = 1 << 6;
inline constexpr quint16 protectedCell = 1 << 7; // not erased by a selective erase (DECSCA)
} // namespace TerminalAttribute

struct TerminalCell {
    // The character; 0 for an empty cell. A character with combining marks is a key of the emulator's
    // table of clusters (combiningBit set): text() spells it.
    char32_t ch = 0;
    quint32 fg = 0; // TerminalColor
    quint32 bg = 0;
    quint16 attrs = 0; // TerminalAttribute
    // 1; 2 for the left half of a wide character; 0 for its right half, which shows nothing of its own.
    quint8 width = 1;
    quint8 spare = 0;

    static constexpr char32_t combiningBit = 0x80000000u;
    bool isBlank() const { return ch == 0 || ch == U' '; }
};

struct TerminalCursor {
    int row = 0;
    int column = 0;
    bool visible = true;
    enum class Shape { Block, Underline, Bar } shape = Shape::Block;
};

// What changed since the last takeDamage(): the screen rows to paint again, and how many lines went into
// the scroll-back (a view that shows the scroll-back keeps its place by as many).
struct TerminalDamage {
    int firstRow = -1; // -1: no row changed
    int lastRow = -1;
    int linesScrolled = 0;
    bool everything = false; // a new size, another screen, another look: paint all

    bool isEmpty() const { return firstRow < 0 && linesScrolled == 0 && !everything; }
};

// Keys that are not characters.
enum class TerminalKey {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    KeypadEnter,
};

namespace TerminalModifier {
inline constexpr int shift = 1;
inline constexpr int alt = 2;
inline constexpr int ctrl = 4;
} // namespace TerminalModifier

// What the program asked of the mouse: nothing (the mouse selects), clicks, drags, every move.
enum class TerminalMouse { None, Click, Drag, Move };

class TerminalEmulator {
public:
    virtual ~TerminalEmulator() = default;

    // What the emulator writes for the program: keys, pastes, answers to the program's queries.
    using Output = std::function<void(const char *bytes, qsizetype size)>;
    virtual void setOutput(Output output) = 0;

    // Bytes the program wrote: parsed as a VT/xterm terminal does, whatever they hold.
    virtual void write(const char *bytes, qsizetype size) = 0;
    // A new size, within 1 x 1 and the bounds of TerminalWire; lines that leave the top go to the scroll-back.
    virtual void resize(int rows, int columns) = 0;
    virtual int rows() const = 0;
    virtual int columns() const = 0;

    // Lines above the screen, oldest first: line(-scrollbackLines()) to line(-1). At most scrollbackLimit().
    virtual int scrollbackLines() const = 0;
    virtual int scrollbackLimit() const = 0;
    // Row `row` of the screen (0 to rows() - 1) or of the scroll-back (negative). A line of the scroll-back
    // may be shorter than the screen is wide: the rest is empty.
    virtual std::span<const TerminalCell> line(int row) const = 0;
    // Whether the line ends where the screen's edge wrapped it (it goes on in the next line).
    virtual bool wraps(int row) const = 0;
    // The characters of a cell (a cluster with its combining marks).
    virtual QString text(const TerminalCell &cell) const = 0;
    // The text of a line from `from` to before `to` (columns), without the blanks at its end.
    virtual QString lineText(int row, int from = 0, int to = -1) const = 0;

    virtual TerminalCursor cursor() const = 0;
    virtual bool alternateScreen() const = 0;
    virtual bool reverseVideo() const = 0;
    virtual TerminalMouse mouseMode() const = 0;
    virtual TerminalDamage takeDamage() = 0;

    // Input from the user, encoded as the program asked (application cursor keys, bracketed paste).
    virtual void key(TerminalKey key, int modifiers) = 0;
    virtual void character(char32_t character, int modifiers) = 0;
    // The text as a paste: line breaks become Enter, control characters are dropped (a paste can never end
    // the bracketed paste early or send its own escape sequences), bracketed when the program asked for it.
    virtual void paste(const QString &text) = 0;
    virtual void mouseMove(int row, int column, int modifiers) = 0;
    virtual void mouseButton(int button, bool pressed, int modifiers) = 0;
};

// The one export of the terminal library: a new emulator of that size with that much scroll-back.
#define MARLOX_TERMINAL_ENTRY_POINT "marlox_terminal_emulator"
using MarloxTerminalEntryPoint = TerminalEmulator *(*)(int rows, int columns, int scrollbackLines);
