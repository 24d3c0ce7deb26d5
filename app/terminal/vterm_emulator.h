#pragma once

#include "live/terminal_emulator.h"

#include <vterm.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// The terminal emulator over libvterm's parser and state: libvterm reads the program's bytes (UTF-8, every
// escape sequence, modes, margins, the pen, the alternate screen, the answers to queries) and encodes the
// keyboard; the cells are kept here. The screen is a ring of lines, so a line feed at the bottom moves no
// cells (libvterm's own screen moves every cell of the screen at each one), and a line that leaves the top
// goes into the scroll-back whole, trimmed of its empty end.
class VTermEmulator final : public TerminalEmulator {
public:
    VTermEmulator(int rows, int columns, int scrollbackLimit);
    ~VTermEmulator() override;
    VTermEmulator(const VTermEmulator &) = delete;
    VTermEmulator &operator=(const VTermEmulator &) = delete;

    void setOutput(Output output) override { _output = std::move(output); }
    void write(const char *bytes, qsizetype size) override;
    void resize(int rows, int columns) override;
    int rows() const override { return _rows; }
    int columns() const override { return _columns; }

    int scrollbackLines() const override { return int(_scrollback.size()); }
    int scrollbackLimit() const override { return _scrollbackLimit; }
    std::span<const TerminalCell> line(int row) const override;
    bool wraps(int row) const override;
    QString text(const TerminalCell &cell) const override;
    QString lineText(int row, int from, int to) const override;

    TerminalCursor cursor() const override { return _cursor; }
    bool alternateScreen() const override { return _screen == &_alternate; }
    bool reverseVideo() const override { return _reverse; }
    TerminalMouse mouseMode() const override { return _mouse; }

    TerminalDamage takeDamage() override;

    void key(TerminalKey key, int modifiers) override;
    void character(char32_t character, int modifiers) override;
    void paste(const QString &text) override;
    void mouseMove(int row, int column, int modifiers) override;
    void mouseButton(int button, bool pressed, int modifiers) override;

    // Clusters of a character and its combining marks are kept once each, up to this many; past it a new
    // cluster keeps its first character only, so no stream of marks grows the table without end.
    static constexpr int maxClusters = 65536;
    // Fuzzing only: sees every byte given to libvterm.
    static inline void (*toLibvtermForTests)(const char *bytes, size_t size) = nullptr;
    static constexpr qsizetype maxSequenceBytes = 256;

private:
    struct Line {
        std::vector<TerminalCell> cells;
        bool wraps = false;
    };
    // The screen's lines in a ring: row r is lines[(top + r) % size].
    struct Screen {
        std::vector<Line> lines;
        int top = 0;
        Line &at(int row) { return lines[size_t((top + row) % int(lines.size()))]; }
        const Line &at(int row) const { return lines[size_t((top + row) % int(lines.size()))]; }
    };

    static int _putGlyph(VTermGlyphInfo *info, VTermPos pos, void *user);
    static int _moveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int _scrollRect(VTermRect rect, int downward, int rightward, void *user);
    static int _moveRect(VTermRect dest, VTermRect src, void *user);
    static int _erase(VTermRect rect, int selective, void *user);
    static int _initPen(void *user);
    static int _setPenAttr(VTermAttr attr, VTermValue *value, void *user);
    static int _setTermProp(VTermProp prop, VTermValue *value, void *user);
    static int _resize(int rows, int columns, VTermPos *delta, void *user);
    static void _writeOutput(const char *bytes, size_t size, void *user);

    // What the program's bytes go through on their way to libvterm. Two things libvterm 0.1 gets wrong are
    // put right here: a repeat (CSI Ps b) with no character to repeat, or one of no width, never ends; and
    // a C1 control sent as UTF-8 text (U+0080 to U+009F) counts as a character of width -1 and walks the
    // cursor off the left edge. A repeat is done here, with the last character written (what ncurses
    // means by it), within the line, and no other sequence ending in 'b' reaches libvterm; a C1 control in
    // text becomes U+FFFD. A control sequence longer than any real one (maxSequenceBytes) is dropped whole,
    // one of more arguments than libvterm keeps is cut into parts it can take, and the modes of a DECSET or
    // DECRST go one by one (libvterm would set the first only). A device control string reaches libvterm
    // only whole and in printable ASCII (its DECRQSS answer reads memory past a table otherwise).
    void _guardedWrite(const char *bytes, qsizetype size);
    void _flushToState(QByteArray &bytes);
    void _repeat(const QByteArray &sequence);
    void _noteMargins(const QByteArray &sequence);
    int _regionTop = 0; // the top row of the scrolling region the program set (DECSTBM), 0 for none
    enum class Scan { Ground, Escape, Sequence, String, StringEscape, Device, DeviceEscape };
    enum class Stage { Leader, Arguments, Intermediates }; // of a control sequence
    Scan _scan = Scan::Ground;
    Stage _stage = Stage::Leader;
    QByteArray _sequence; // an escape or control sequence held until its final byte
    bool _sequenceTooLong = false;
    bool _heldLead = false; // a 0xC2 that may start an encoded C1 control
    QByteArray _lastGlyph;  // the last character written, as UTF-8, for a repeat
    int _lastGlyphWidth = 0;

    TerminalCell _blank() const;
    void _blankLine(Line &line) const;
    void _damage(int first, int last);
    void _damageAll() { _damageRecord.everything = true; }
    void _pushToScrollback(Line &line);
    void _scrollLines(int start, int end, int downward);
    void _moveCells(VTermRect rect, int downward, int rightward);
    void _eraseCells(VTermRect rect, bool selective);
    // Mends the halves of wide characters that an edit split in this row.
    void _repairRow(Line &line);
    void _resizeScreen(Screen &screen, int rows, int columns);
    char32_t _cluster(const uint32_t *chars);
    VTermModifier _modifiers(int modifiers) const;

    VTerm *_vt = nullptr;
    VTermState *_state = nullptr;
    int _rows;
    int _columns;
    const int _scrollbackLimit;
    Screen _primary;
    Screen _alternate;
    Screen *_screen = &_primary;
    std::deque<Line> _scrollback;
    TerminalCell _pen;
    TerminalCursor _cursor;
    bool _reverse = false;
    TerminalMouse _mouse = TerminalMouse::None;
    TerminalDamage _damageRecord;
    Output _output;
    // A glyph that filled the last column of this row: if the next one lands at the start of the next row,
    // the line wrapped there.
    int _edgeRow = -1;
    int _edgeColumn = -1;
    std::vector<std::u32string> _clusters;
    std::unordered_map<std::u32string, char32_t> _clusterKeys;
};
