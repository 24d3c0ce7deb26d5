#include "vterm_emulator.h"

#include "live/terminal_wire.h"

#include <algorithm>

namespace {

VTermEmulator *self(void *user)
{
    return static_cast<VTermEmulator *>(user);
}

quint32 colourOf(const VTermColor &colour)
{
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return TerminalColor::defaultKind;
    if (VTERM_COLOR_IS_INDEXED(&colour))
        return TerminalColor::indexed(colour.indexed.idx);
    return TerminalColor::rgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

void setBit(quint16 &attrs, quint16 bit, bool on)
{
    attrs = on ? quint16(attrs | bit) : quint16(attrs & ~bit);
}

// An empty cell that looks like nothing: the end of a line the scroll-back need not keep.
bool isDefaultBlank(const TerminalCell &cell)
{
    return (cell.ch == 0 || cell.ch == U' ') && cell.width == 1 && cell.attrs == 0 && TerminalColor::isDefault(cell.bg);
}

// A control sequence as libvterm 0.1 can take it. It keeps at most 16 arguments and writes past its array
// when given more (17 or more, ';' and ':' both counting): such an SGR is given to it in parts of 16 at
// most (a colour's parameters kept together), and any other such sequence but a mode's is dropped. And it
// sets or resets only the first mode of a DECSET or DECRST: each mode goes in a sequence of its own.
QList<QByteArray> forLibvterm(const QByteArray &sequence)
{
    constexpr int maxArguments = 16;
    const char final = sequence.back();
    qsizetype begin = 2; // after ESC [
    while (begin < sequence.size() - 1 && sequence[begin] >= 0x3C && sequence[begin] <= 0x3F)
        ++begin;
    qsizetype end = sequence.size() - 1;
    while (end > begin && sequence[end - 1] >= 0x20 && sequence[end - 1] <= 0x2F)
        --end;
    const QByteArray parameters = sequence.mid(begin, end - begin);
    const QByteArray prefix = sequence.left(begin);
    const QByteArray suffix = sequence.mid(end);
    const bool intermediates = suffix.size() > 1;
    const QList<QByteArray> tokens = parameters.split(';');
    if ((final == 'h' || final == 'l') && !intermediates && tokens.size() > 1) {
        QList<QByteArray> parts;
        for (const QByteArray &token : tokens) {
            if (token.count(':') < maxArguments)
                parts << prefix + token + suffix;
        }
        return parts;
    }
    const int arguments = 1 + int(parameters.count(';') + parameters.count(':'));
    if (arguments <= maxArguments)
        return {sequence};
    // Groups of tokens that must stay in one part, and how many arguments each holds.
    QList<QList<QByteArray>> groups;
    if (final == 'm' && begin == 2 && !intermediates) {
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            QList<QByteArray> group{tokens[i]};
            const QByteArray &token = tokens[i];
            if ((token == "38" || token == "48" || token == "58") && i + 1 < tokens.size()) {
                const int more = tokens[i + 1] == "5" ? 2 : tokens[i + 1] == "2" ? 4 : 0;
                for (int k = 1; k <= more && i + 1 < tokens.size(); ++k)
                    group << tokens[++i];
            }
            groups << group;
        }
    } else {
        return {};
    }
    QList<QByteArray> parts;
    QList<QByteArray> current;
    int held = 0;
    const auto weigh = [](const QList<QByteArray> &group) {
        int weight = 0;
        for (const QByteArray &token : group)
            weight += 1 + int(token.count(':'));
        return weight;
    };
    const auto close = [&] {
        if (!current.isEmpty())
            parts << prefix + current.join(';') + suffix;
        current.clear();
        held = 0;
    };
    for (const QList<QByteArray> &group : std::as_const(groups)) {
        const int weight = weigh(group);
        if (weight > maxArguments)
            continue; // one colour with sub-parameters beyond reason
        if (held + weight > maxArguments)
            close();
        current << group;
        held += weight;
    }
    close();
    return parts;
}

} // namespace

VTermEmulator::VTermEmulator(int rows, int columns, int scrollbackLimit)
    : _rows(std::clamp(rows, 1, TerminalWire::maxRows))
    , _columns(std::clamp(columns, 1, TerminalWire::maxColumns))
    , _scrollbackLimit(std::max(0, scrollbackLimit))
{
    // libvterm's state layer reads the bytes; the screen is ours.
    static const VTermStateCallbacks callbacks = [] {
        VTermStateCallbacks c{};
        c.putglyph = &VTermEmulator::_putGlyph;
        c.movecursor = &VTermEmulator::_moveCursor;
        c.scrollrect = &VTermEmulator::_scrollRect;
        c.moverect = &VTermEmulator::_moveRect;
        c.erase = &VTermEmulator::_erase;
        c.initpen = &VTermEmulator::_initPen;
        c.setpenattr = &VTermEmulator::_setPenAttr;
        c.settermprop = &VTermEmulator::_setTermProp;
        c.resize = &VTermEmulator::_resize;
        return c;
    }();
    _resizeScreen(_primary, _rows, _columns);
    _vt = vterm_new(_rows, _columns);
    vterm_set_utf8(_vt, 1);
    vterm_output_set_callback(_vt, &VTermEmulator::_writeOutput, this);
    _state = vterm_obtain_state(_vt);
    vterm_state_set_callbacks(_state, &callbacks, this);
    // Bold text in one of the eight basic colours is drawn in its bright twin, as xterm does; the view
    // does that when it paints, so the state keeps the colour the program chose.
    vterm_state_set_bold_highbright(_state, 0);
    vterm_state_reset(_state, 1);
    _damageAll();
}

VTermEmulator::~VTermEmulator()
{
    vterm_free(_vt);
}

void VTermEmulator::write(const char *bytes, qsizetype size)
{
    if (size > 0)
        _guardedWrite(bytes, size);
}

void VTermEmulator::_flushToState(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (toLibvtermForTests)
        toLibvtermForTests(bytes.constData(), size_t(bytes.size()));
    vterm_input_write(_vt, bytes.constData(), size_t(bytes.size()));
    bytes.clear();
}

void VTermEmulator::_guardedWrite(const char *bytes, qsizetype size)
{
    // Reads the bytes as libvterm's parser does (what ends, cancels or ignores a sequence, where a control
    // sequence starts), holding back each escape and control sequence until its last byte.
    QByteArray out;
    out.reserve(size + 8);
    const auto flushLead = [&] {
        if (_heldLead) {
            _heldLead = false;
            out.append('\xc2');
        }
    };
    // A control sequence that is not given to libvterm: its C0 controls still are (libvterm carries them
    // out as they come, inside a sequence too).
    const auto dropSequence = [&] {
        for (const char c : std::as_const(_sequence)) {
            if (uchar(c) < 0x20 && c != 0x1B)
                out.append(c);
        }
        _sequence.clear();
    };
    const auto startSequence = [this] {
        _scan = Scan::Sequence;
        _stage = Stage::Leader;
        _sequence = QByteArrayLiteral("\x1b[");
        _sequenceTooLong = false;
    };
    // A byte after ESC and its intermediate bytes (held in _sequence).
    const auto inEscape = [&](uchar byte) {
        if (byte == '[') {
            // With intermediate bytes or without, libvterm 0.1 starts a control sequence here.
            startSequence();
        } else if (byte >= 0x20 && byte <= 0x2F) {
            if (_sequence.size() < maxSequenceBytes)
                _sequence.append(char(byte));
        } else if (byte == 'P') {
            // A device control string is held back whole (below). As with '[', libvterm 0.1 starts one here
            // whatever intermediate bytes came before.
            _scan = Scan::Device;
            _sequence = QByteArrayLiteral("\x1bP");
            _sequenceTooLong = false;
        } else if (byte >= 0x30 && byte <= 0x7E) {
            if (byte == 'c' && _sequence.size() == 1)
                _regionTop = 0; // a full reset
            out.append(_sequence);
            out.append(char(byte));
            // An operating system command starts after intermediate bytes too; the other strings without them.
            const bool string = byte == ']' || (_sequence.size() == 1 && (byte == 'X' || byte == '^' || byte == '_'));
            _sequence.clear();
            _scan = string ? Scan::String : Scan::Ground;
        }
        // Anything else libvterm passes over, still in the escape.
    };

    // The end of a device control string. libvterm 0.1 answers DECRQSS ($q) by reading a table at the
    // request's byte, sign and all: a byte outside printable ASCII reads past it, and what is there would
    // go back to the other desk in the answer. Only a string of printable ASCII within maxSequenceBytes is
    // given to libvterm (it makes nothing of any other: no sixels, no terminfo queries); any other is dropped.
    // Its answer to a setting it does not know passes a length where its format reads a text, so a DECRQSS
    // reaches it only for the settings it answers (SGR, the scrolling region, the margins, the cursor's
    // shape, the protection attribute).
    const auto endDevice = [&](bool terminated) {
        const QByteArray body = _sequence.mid(2);
        const bool printable =
            std::all_of(body.cbegin(), body.cend(), [](char c) { return uchar(c) >= 0x20 && uchar(c) <= 0x7E; });
        const bool known = !body.startsWith("$q") || body == "$qm" || body == "$qr" || body == "$qs" ||
                           body == "$q q" || body == "$q\"q";
        if (terminated && printable && known && !_sequenceTooLong) {
            out.append(_sequence);
            out.append("\x1b\\");
        }
        _sequence.clear();
        _scan = Scan::Ground;
    };

    for (qsizetype i = 0; i < size; ++i) {
        const uchar byte = uchar(bytes[i]);
        if (_scan == Scan::Device || _scan == Scan::DeviceEscape) {
            if (_scan == Scan::DeviceEscape) {
                if (byte == '\\') {
                    endDevice(true);
                    continue;
                }
                // Another escape ends the string unanswered, and goes on as an escape of its own.
                endDevice(false);
                _scan = Scan::Escape;
                _sequence = QByteArrayLiteral("\x1b");
            } else if (byte == 0x1B) {
                _scan = Scan::DeviceEscape;
                continue;
            } else if (byte == 0x07) {
                endDevice(true);
                continue;
            } else if (byte == 0x18 || byte == 0x1A) {
                endDevice(false);
                out.append(char(byte));
                continue;
            } else {
                if (_sequence.size() < maxSequenceBytes)
                    _sequence.append(char(byte));
                else
                    _sequenceTooLong = true;
                continue;
            }
        }
        // NUL and DEL: libvterm passes over them wherever they are.
        if (byte == 0x00 || byte == 0x7F) {
            if (_scan == Scan::Ground || _scan == Scan::String) {
                flushLead();
                out.append(char(byte));
            }
            continue;
        }
        // CAN and SUB cancel whatever was under way.
        if (byte == 0x18 || byte == 0x1A) {
            flushLead();
            if (_scan == Scan::Sequence)
                dropSequence();
            _sequence.clear();
            _scan = Scan::Ground;
            out.append(char(byte));
            continue;
        }
        if (byte == 0x1B) {
            flushLead();
            if (_scan == Scan::Sequence)
                dropSequence();
            if (_scan == Scan::String || _scan == Scan::StringEscape) {
                _scan = Scan::StringEscape;
            } else {
                _scan = Scan::Escape;
                _sequence = QByteArrayLiteral("\x1b");
            }
            continue;
        }
        if (byte < 0x20 && !(byte == 0x07 && _scan == Scan::String)) {
            // Other C0 controls are carried out at once, and what was under way goes on.
            flushLead();
            if (_scan == Scan::Sequence)
                _sequence.append(char(byte));
            else
                out.append(char(byte));
            continue;
        }
        switch (_scan) {
        case Scan::Ground:
            if (_heldLead) {
                _heldLead = false;
                if (byte >= 0x80 && byte <= 0x9F) {
                    out.append("\xef\xbf\xbd"); // U+FFFD in place of the C1 control
                    break;
                }
                out.append('\xc2');
            }
            if (byte == 0xC2)
                _heldLead = true;
            else
                out.append(char(byte));
            break;
        case Scan::Escape:
            inEscape(byte);
            break;
        case Scan::Sequence: {
            if (_sequence.size() < maxSequenceBytes)
                _sequence.append(char(byte));
            else
                _sequenceTooLong = true;
            if (_stage == Stage::Leader && byte >= 0x3C && byte <= 0x3F)
                break;
            if (_stage != Stage::Intermediates && ((byte >= '0' && byte <= '9') || byte == ';' || byte == ':')) {
                _stage = Stage::Arguments;
                break;
            }
            _stage = Stage::Intermediates;
            if (byte >= 0x20 && byte <= 0x2F)
                break;
            _scan = Scan::Ground;
            if (byte < 0x40 || byte > 0x7E || _sequenceTooLong) {
                dropSequence(); // not a control sequence libvterm would carry out, or one beyond reason
            } else if (byte == 'b') {
                QByteArray repeat;
                for (const char c : std::as_const(_sequence)) {
                    if (uchar(c) >= 0x20 || c == 0x1B)
                        repeat.append(c);
                }
                dropSequence();
                _flushToState(out);
                _repeat(repeat);
            } else {
                _noteMargins(_sequence);
                for (const QByteArray &part : forLibvterm(_sequence))
                    out.append(part);
                _sequence.clear();
            }
            break;
        }
        case Scan::String:
            out.append(char(byte));
            if (byte == 0x07)
                _scan = Scan::Ground;
            break;
        case Scan::StringEscape:
            if (byte == '\\') {
                out.append("\x1b\\");
                _scan = Scan::Ground;
            } else {
                // The ESC ends the string (it is given its end here) and starts an escape of its own.
                out.append("\x1b\\");
                _scan = Scan::Escape;
                _sequence = QByteArrayLiteral("\x1b");
                inEscape(byte);
            }
            break;
        case Scan::Device:
        case Scan::DeviceEscape:
            break; // taken above
        }
    }
    _flushToState(out);
}

void VTermEmulator::_repeat(const QByteArray &sequence)
{
    // "ESC [ Ps b" only. Any other sequence that ends in 'b' (a private marker, intermediate bytes,
    // sub-parameters) is nothing a program needs and could still be a repeat to libvterm: it is dropped.
    const QByteArray parameters = sequence.mid(2, sequence.size() - 3);
    for (const char c : parameters) {
        if (!(c >= '0' && c <= '9') && c != ';')
            return;
    }
    if (_lastGlyph.isEmpty() || _lastGlyphWidth < 1)
        return;
    bool number = false;
    const QByteArray first = parameters.split(';').value(0);
    const int asked = first.size() > 6 ? _columns : first.toInt(&number);
    const int count = std::min(std::max(number ? asked : 1, 1), (_columns - _cursor.column) / _lastGlyphWidth);
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text.append(_lastGlyph);
    _flushToState(text);
}

void VTermEmulator::resize(int rows, int columns)
{
    rows = std::clamp(rows, 1, TerminalWire::maxRows);
    columns = std::clamp(columns, 1, TerminalWire::maxColumns);
    if (rows == _rows && columns == _columns)
        return;
    vterm_set_size(_vt, rows, columns);
    // libvterm 0.1 keeps the bottom of the scrolling region within a smaller screen but not its top: a
    // region that now starts below the screen's last row would scroll by a negative amount of memory.
    // The region goes (it no longer fits; the program draws again at the new size).
    if (_regionTop > rows) {
        QByteArray reset = QByteArrayLiteral("\x1b[r");
        _flushToState(reset);
        _regionTop = 0;
    }
}

void VTermEmulator::_noteMargins(const QByteArray &sequence)
{
    // DECSTBM (ESC [ top ; bottom r): where the scrolling region starts, by its top row (1, or 0 for none).
    // Only digits, ';' and ':' may stand between (C0 controls inside are carried out apart from it): with a
    // private leader or an intermediate byte it is another sequence, which leaves the region as it was.
    QByteArray parameters = sequence.mid(2, sequence.size() - 3);
    parameters.removeIf([](char byte) { return uchar(byte) < 0x20; });
    const bool decstbm = sequence.back() == 'r' && sequence.size() >= 3 &&
                         std::all_of(parameters.begin(), parameters.end(), [](char byte) {
                             return (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
                         });
    if (decstbm) {
        // The first argument as libvterm reads it: its digits, up to a ';' or a ':' (which libvterm takes
        // for a sub-parameter and still counts as the end of the top).
        qsizetype digits = 0;
        while (digits < parameters.size() && parameters[digits] >= '0' && parameters[digits] <= '9')
            ++digits;
        _regionTop = digits > 6 ? TerminalWire::maxRows + 1 : parameters.left(digits).toInt();
    }
    // A soft reset (ESC [ ! p) leaves libvterm 0.1's region as it was, so it leaves this one too.
}

std::span<const TerminalCell> VTermEmulator::line(int row) const
{
    if (row >= 0 && row < _rows)
        return _screen->at(row).cells;
    const int back = int(_scrollback.size()) + row;
    if (row < 0 && back >= 0)
        return _scrollback[size_t(back)].cells;
    return {};
}

bool VTermEmulator::wraps(int row) const
{
    if (row >= 0 && row < _rows)
        return _screen->at(row).wraps;
    const int back = int(_scrollback.size()) + row;
    return row < 0 && back >= 0 && _scrollback[size_t(back)].wraps;
}

QString VTermEmulator::text(const TerminalCell &cell) const
{
    if (cell.width == 0)
        return {};
    if (cell.ch == 0)
        return QStringLiteral(" ");
    if (cell.ch & TerminalCell::combiningBit) {
        const size_t index = cell.ch & ~TerminalCell::combiningBit;
        if (index < _clusters.size()) {
            const std::u32string &cluster = _clusters[index];
            return QString::fromUcs4(cluster.data(), qsizetype(cluster.size()));
        }
        return QStringLiteral(" ");
    }
    return QString::fromUcs4(&cell.ch, 1);
}

QString VTermEmulator::lineText(int row, int from, int to) const
{
    const std::span<const TerminalCell> cells = line(row);
    const int end = to < 0 ? int(cells.size()) : std::min(to, int(cells.size()));
    QString result;
    for (int column = std::max(0, from); column < end; ++column)
        result += text(cells[size_t(column)]);
    while (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

TerminalDamage VTermEmulator::takeDamage()
{
    TerminalDamage taken = _damageRecord;
    _damageRecord = {};
    return taken;
}

// --- the screen ---

TerminalCell VTermEmulator::_blank() const
{
    TerminalCell cell;
    cell.fg = _pen.fg;
    cell.bg = _pen.bg;
    // An erase fills with the pen's background (and its reverse), never with its underline or other marks.
    cell.attrs = _pen.attrs & TerminalAttribute::reverse;
    return cell;
}

void VTermEmulator::_blankLine(Line &line) const
{
    line.cells.assign(size_t(_columns), _blank());
    line.wraps = false;
}

void VTermEmulator::_damage(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, _rows - 1);
    if (first > last)
        return;
    if (_damageRecord.firstRow < 0) {
        _damageRecord.firstRow = first;
        _damageRecord.lastRow = last;
    } else {
        _damageRecord.firstRow = std::min(_damageRecord.firstRow, first);
        _damageRecord.lastRow = std::max(_damageRecord.lastRow, last);
    }
}

void VTermEmulator::_pushToScrollback(Line &line)
{
    if (_scrollbackLimit == 0)
        return;
    size_t length = line.cells.size();
    while (length > 0 && isDefaultBlank(line.cells[length - 1]))
        --length;
    Line kept;
    kept.wraps = line.wraps;
    if (length * 2 < line.cells.capacity()) {
        // A short line gets a buffer of its own size; the screen keeps the wide one for its next line.
        kept.cells.assign(line.cells.begin(), line.cells.begin() + qsizetype(length));
    } else {
        line.cells.resize(length);
        kept.cells.swap(line.cells);
        if (int(_scrollback.size()) >= _scrollbackLimit) {
            // The oldest line's buffer becomes the screen's next one.
            line.cells.swap(_scrollback.front().cells);
            _scrollback.pop_front();
        }
    }
    if (int(_scrollback.size()) >= _scrollbackLimit)
        _scrollback.pop_front();
    _scrollback.push_back(std::move(kept));
    ++_damageRecord.linesScrolled;
}

void VTermEmulator::_scrollLines(int start, int end, int downward)
{
    const int height = end - start;
    const bool keep = start == 0 && _screen == &_primary && downward > 0;
    const int count = std::min(std::abs(downward), height);
    if (keep) {
        for (int row = start; row < start + count; ++row)
            _pushToScrollback(_screen->at(row));
    }
    if (count < height) {
        if (height == _rows) {
            // The whole screen: the ring turns, no line moves.
            const int size = _rows;
            _screen->top = ((_screen->top + (downward > 0 ? count : size - count)) % size + size) % size;
        } else if (downward > 0) {
            for (int row = start; row < end - count; ++row)
                std::swap(_screen->at(row), _screen->at(row + count));
        } else {
            for (int row = end - 1; row >= start + count; --row)
                std::swap(_screen->at(row), _screen->at(row - count));
        }
    }
    const int firstNew = downward > 0 ? end - count : start;
    for (int row = firstNew; row < firstNew + count; ++row)
        _blankLine(_screen->at(row));
    if (_edgeRow >= start && _edgeRow < end)
        _edgeRow -= downward;
    _damage(start, end - 1);
}

void VTermEmulator::_moveCells(VTermRect rect, int downward, int rightward)
{
    const int height = rect.end_row - rect.start_row;
    const int width = rect.end_col - rect.start_col;
    if (height <= 0 || width <= 0)
        return;
    std::vector<TerminalCell> copy(size_t(height) * size_t(width));
    for (int row = 0; row < height; ++row) {
        const Line &line = _screen->at(rect.start_row + row);
        std::copy_n(line.cells.begin() + rect.start_col, width, copy.begin() + qsizetype(row) * width);
    }
    const TerminalCell blank = _blank();
    for (int row = 0; row < height; ++row) {
        Line &line = _screen->at(rect.start_row + row);
        const int fromRow = row + downward;
        for (int column = 0; column < width; ++column) {
            const int fromColumn = column + rightward;
            const bool inside = fromRow >= 0 && fromRow < height && fromColumn >= 0 && fromColumn < width;
            line.cells[size_t(rect.start_col + column)] =
                inside ? copy[size_t(fromRow) * size_t(width) + size_t(fromColumn)] : blank;
        }
        _repairRow(line);
    }
    _damage(rect.start_row, rect.end_row - 1);
}

void VTermEmulator::_eraseCells(VTermRect rect, bool selective)
{
    const TerminalCell blank = _blank();
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        Line &line = _screen->at(row);
        for (int column = rect.start_col; column < rect.end_col; ++column) {
            TerminalCell &cell = line.cells[size_t(column)];
            if (!selective || !(cell.attrs & TerminalAttribute::protectedCell))
                cell = blank;
        }
        if (rect.end_col == _columns)
            line.wraps = false;
        _repairRow(line);
    }
    _damage(rect.start_row, rect.end_row - 1);
}

void VTermEmulator::_repairRow(Line &line)
{
    std::vector<TerminalCell> &cells = line.cells;
    const size_t size = cells.size();
    for (size_t column = 0; column < size; ++column) {
        TerminalCell &cell = cells[column];
        if (cell.width == 2 && (column + 1 >= size || cells[column + 1].width != 0)) {
            cell.ch = 0;
            cell.width = 1;
        } else if (cell.width == 0 && (column == 0 || cells[column - 1].width != 2)) {
            cell.ch = 0;
            cell.width = 1;
        }
    }
}

void VTermEmulator::_resizeScreen(Screen &screen, int rows, int columns)
{
    std::vector<Line> lines(static_cast<size_t>(rows));
    const int kept = screen.lines.empty() ? 0 : std::min(rows, int(screen.lines.size()));
    for (int row = 0; row < kept; ++row)
        lines[size_t(row)] = std::move(screen.at(row));
    TerminalCell empty;
    for (int row = 0; row < rows; ++row) {
        Line &line = lines[size_t(row)];
        line.cells.resize(size_t(columns), empty);
        if (row >= kept)
            line.wraps = false;
        _repairRow(line);
    }
    screen.lines = std::move(lines);
    screen.top = 0;
}

char32_t VTermEmulator::_cluster(const uint32_t *chars)
{
    std::u32string cluster;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i)
        cluster.push_back(char32_t(chars[i]));
    if (cluster.size() <= 1)
        return cluster.empty() ? 0 : cluster[0];
    if (const auto found = _clusterKeys.find(cluster); found != _clusterKeys.end())
        return found->second;
    if (int(_clusters.size()) >= maxClusters)
        return cluster[0];
    const char32_t key = TerminalCell::combiningBit | char32_t(_clusters.size());
    _clusters.push_back(cluster);
    _clusterKeys.emplace(std::move(cluster), key);
    return key;
}

// --- libvterm's state ---

int VTermEmulator::_putGlyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    VTermEmulator *emulator = self(user);
    if (pos.row < 0 || pos.row >= emulator->_rows || pos.col < 0 || pos.col >= emulator->_columns)
        return 1;
    Line &line = emulator->_screen->at(pos.row);
    std::vector<TerminalCell> &cells = line.cells;
    const size_t column = size_t(pos.col);
    const bool wide = info->width == 2 && column + 1 < cells.size();
    // A glyph at the start of a row right after one that filled the row above: the line wrapped.
    if (pos.col == 0 && emulator->_edgeRow >= 0 && emulator->_edgeRow == pos.row - 1)
        emulator->_screen->at(emulator->_edgeRow).wraps = true;
    emulator->_edgeRow = -1;

    // Half of a wide character that this glyph overwrites leaves the other half empty.
    const auto clear = [&cells](size_t at) {
        cells[at].ch = 0;
        cells[at].width = 1;
    };
    if (cells[column].width == 0 && column > 0)
        clear(column - 1);
    const size_t last = column + (wide ? 1 : 0);
    if (cells[last].width == 2 && last + 1 < cells.size())
        clear(last + 1);

    emulator->_lastGlyph.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && info->chars[i]; ++i) {
        const char32_t point = char32_t(info->chars[i]);
        emulator->_lastGlyph.append(QString::fromUcs4(&point, 1).toUtf8());
    }
    emulator->_lastGlyphWidth = info->width;

    TerminalCell cell;
    cell.ch = emulator->_cluster(info->chars);
    cell.fg = emulator->_pen.fg;
    cell.bg = emulator->_pen.bg;
    cell.attrs = emulator->_pen.attrs;
    setBit(cell.attrs, TerminalAttribute::protectedCell, info->protected_cell);
    cell.width = wide ? 2 : 1;
    cells[column] = cell;
    if (wide) {
        cell.ch = 0;
        cell.width = 0;
        cells[column + 1] = cell;
    }
    if (int(last) + 1 >= emulator->_columns) {
        emulator->_edgeRow = pos.row;
        emulator->_edgeColumn = pos.col;
    }
    emulator->_damage(pos.row, pos.row);
    return 1;
}

int VTermEmulator::_moveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user)
{
    VTermEmulator *emulator = self(user);
    // Any move away from the glyph that filled its row (where the cursor waits to wrap) breaks the line.
    if (emulator->_edgeRow >= 0 && (pos.row != emulator->_edgeRow || pos.col != emulator->_edgeColumn))
        emulator->_edgeRow = -1;
    emulator->_cursor.row = std::clamp(pos.row, 0, emulator->_rows - 1);
    emulator->_cursor.column = std::clamp(pos.col, 0, emulator->_columns - 1);
    emulator->_cursor.visible = visible;
    emulator->_damage(oldpos.row, oldpos.row);
    emulator->_damage(pos.row, pos.row);
    return 1;
}

int VTermEmulator::_scrollRect(VTermRect rect, int downward, int rightward, void *user)
{
    VTermEmulator *emulator = self(user);
    rect.start_row = std::max(rect.start_row, 0);
    rect.end_row = std::min(rect.end_row, emulator->_rows);
    rect.start_col = std::max(rect.start_col, 0);
    rect.end_col = std::min(rect.end_col, emulator->_columns);
    if (rect.start_row >= rect.end_row || rect.start_col >= rect.end_col)
        return 1;
    if (rightward == 0 && rect.start_col == 0 && rect.end_col == emulator->_columns)
        emulator->_scrollLines(rect.start_row, rect.end_row, downward);
    else
        emulator->_moveCells(rect, downward, rightward);
    return 1;
}

int VTermEmulator::_moveRect(VTermRect dest, VTermRect src, void *user)
{
    // Only asked for when a scroll is not taken whole (never here): a move is a scroll of the union.
    VTermRect rect{std::min(dest.start_row, src.start_row), std::max(dest.end_row, src.end_row),
                   std::min(dest.start_col, src.start_col), std::max(dest.end_col, src.end_col)};
    return _scrollRect(rect, src.start_row - dest.start_row, src.start_col - dest.start_col, user);
}

int VTermEmulator::_erase(VTermRect rect, int selective, void *user)
{
    VTermEmulator *emulator = self(user);
    rect.start_row = std::max(rect.start_row, 0);
    rect.end_row = std::min(rect.end_row, emulator->_rows);
    rect.start_col = std::max(rect.start_col, 0);
    rect.end_col = std::min(rect.end_col, emulator->_columns);
    if (rect.start_row < rect.end_row && rect.start_col < rect.end_col)
        emulator->_eraseCells(rect, selective);
    return 1;
}

int VTermEmulator::_initPen(void *user)
{
    self(user)->_pen = TerminalCell();
    return 1;
}

int VTermEmulator::_setPenAttr(VTermAttr attr, VTermValue *value, void *user)
{
    TerminalCell &pen = self(user)->_pen;
    switch (attr) {
    case VTERM_ATTR_BOLD:
        setBit(pen.attrs, TerminalAttribute::bold, value->boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        setBit(pen.attrs, TerminalAttribute::underline, value->number == VTERM_UNDERLINE_SINGLE);
        setBit(pen.attrs, TerminalAttribute::doubleUnderline, value->number >= VTERM_UNDERLINE_DOUBLE);
        break;
    case VTERM_ATTR_ITALIC:
        setBit(pen.attrs, TerminalAttribute::italic, value->boolean);
        break;
    case VTERM_ATTR_BLINK:
        setBit(pen.attrs, TerminalAttribute::blink, value->boolean);
        break;
    case VTERM_ATTR_REVERSE:
        setBit(pen.attrs, TerminalAttribute::reverse, value->boolean);
        break;
    case VTERM_ATTR_STRIKE:
        setBit(pen.attrs, TerminalAttribute::strike, value->boolean);
        break;
    case VTERM_ATTR_FOREGROUND:
        pen.fg = colourOf(value->color);
        break;
    case VTERM_ATTR_BACKGROUND:
        pen.bg = colourOf(value->color);
        break;
    default:
        break;
    }
    return 1;
}

int VTermEmulator::_setTermProp(VTermProp prop, VTermValue *value, void *user)
{
    VTermEmulator *emulator = self(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        emulator->_cursor.visible = value->boolean;
        emulator->_damage(emulator->_cursor.row, emulator->_cursor.row);
        break;
    case VTERM_PROP_CURSORSHAPE:
        emulator->_cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? TerminalCursor::Shape::Underline
                                  : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursor::Shape::Bar
                                                                                     : TerminalCursor::Shape::Block;
        emulator->_damage(emulator->_cursor.row, emulator->_cursor.row);
        break;
    case VTERM_PROP_ALTSCREEN:
        // The state erases the alternate screen when it switches to it.
        if (value->boolean && emulator->_screen != &emulator->_alternate) {
            emulator->_resizeScreen(emulator->_alternate, emulator->_rows, emulator->_columns);
            emulator->_screen = &emulator->_alternate;
        } else if (!value->boolean && emulator->_screen != &emulator->_primary) {
            emulator->_screen = &emulator->_primary;
            emulator->_alternate.lines.clear();
        }
        emulator->_edgeRow = -1;
        emulator->_damageAll();
        break;
    case VTERM_PROP_REVERSE:
        emulator->_reverse = value->boolean;
        emulator->_damageAll();
        break;
    case VTERM_PROP_MOUSE:
        emulator->_mouse = value->number == VTERM_PROP_MOUSE_CLICK  ? TerminalMouse::Click
                           : value->number == VTERM_PROP_MOUSE_DRAG ? TerminalMouse::Drag
                           : value->number == VTERM_PROP_MOUSE_MOVE ? TerminalMouse::Move
                                                                    : TerminalMouse::None;
        break;
    default:
        // The title and icon name are not shown anywhere; the cursor's blink is not drawn.
        break;
    }
    return 1;
}

int VTermEmulator::_resize(int rows, int columns, VTermPos *delta, void *user)
{
    VTermEmulator *emulator = self(user);
    const bool primary = emulator->_screen == &emulator->_primary;
    if (primary && rows < emulator->_rows) {
        // Fewer rows: the lines below the cursor that are empty go first, then lines leave at the top
        // (into the scroll-back) so that the cursor's line stays on the screen.
        int firstBlank = emulator->_rows;
        for (int row = emulator->_rows - 1; row >= rows; --row) {
            const Line &line = emulator->_screen->at(row);
            const bool empty = std::all_of(line.cells.begin(), line.cells.end(), isDefaultBlank);
            if (!empty || row == emulator->_cursor.row)
                break;
            firstBlank = row;
        }
        // Never past the cursor's own line: libvterm 0.1 would take a cursor moved above the screen to a
        // negative row (and index its tables by it); what does not fit below the cursor is cut instead.
        const int gone = std::min(firstBlank - rows, emulator->_cursor.row);
        if (gone > 0) {
            emulator->_scrollLines(0, emulator->_rows, gone);
            delta->row -= gone;
        }
    }
    const int oldRows = emulator->_rows;
    emulator->_resizeScreen(emulator->_primary, rows, columns);
    if (!emulator->_alternate.lines.empty())
        emulator->_resizeScreen(emulator->_alternate, rows, columns);
    emulator->_rows = rows;
    emulator->_columns = columns;
    if (primary && rows > oldRows) {
        // More rows: lines come back from the scroll-back at the top.
        for (int added = 0; added < rows - oldRows && !emulator->_scrollback.empty(); ++added) {
            Line back = std::move(emulator->_scrollback.back());
            emulator->_scrollback.pop_back();
            for (int row = rows - 1; row > 0; --row)
                std::swap(emulator->_primary.at(row), emulator->_primary.at(row - 1));
            back.cells.resize(size_t(columns), TerminalCell());
            emulator->_repairRow(back);
            emulator->_primary.at(0) = std::move(back);
            ++delta->row;
        }
    }
    emulator->_edgeRow = -1;
    emulator->_cursor.row = std::clamp(emulator->_cursor.row + delta->row, 0, rows - 1);
    emulator->_cursor.column = std::clamp(emulator->_cursor.column, 0, columns - 1);
    emulator->_damageAll();
    return 1;
}

void VTermEmulator::_writeOutput(const char *bytes, size_t size, void *user)
{
    VTermEmulator *emulator = self(user);
    if (emulator->_output && size > 0)
        emulator->_output(bytes, qsizetype(size));
}

// --- the keyboard, pastes and the mouse ---

VTermModifier VTermEmulator::_modifiers(int modifiers) const
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & TerminalModifier::shift)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & TerminalModifier::alt)
        mod |= VTERM_MOD_ALT;
    if (modifiers & TerminalModifier::ctrl)
        mod |= VTERM_MOD_CTRL;
    return VTermModifier(mod);
}

void VTermEmulator::key(TerminalKey key, int modifiers)
{
    VTermKey code = VTERM_KEY_NONE;
    switch (key) {
    case TerminalKey::Enter:
        code = VTERM_KEY_ENTER;
        break;
    case TerminalKey::Tab:
        code = VTERM_KEY_TAB;
        break;
    case TerminalKey::Backspace:
        code = VTERM_KEY_BACKSPACE;
        break;
    case TerminalKey::Escape:
        code = VTERM_KEY_ESCAPE;
        break;
    case TerminalKey::Up:
        code = VTERM_KEY_UP;
        break;
    case TerminalKey::Down:
        code = VTERM_KEY_DOWN;
        break;
    case TerminalKey::Left:
        code = VTERM_KEY_LEFT;
        break;
    case TerminalKey::Right:
        code = VTERM_KEY_RIGHT;
        break;
    case TerminalKey::Insert:
        code = VTERM_KEY_INS;
        break;
    case TerminalKey::Delete:
        code = VTERM_KEY_DEL;
        break;
    case TerminalKey::Home:
        code = VTERM_KEY_HOME;
        break;
    case TerminalKey::End:
        code = VTERM_KEY_END;
        break;
    case TerminalKey::PageUp:
        code = VTERM_KEY_PAGEUP;
        break;
    case TerminalKey::PageDown:
        code = VTERM_KEY_PAGEDOWN;
        break;
    case TerminalKey::KeypadEnter:
        code = VTERM_KEY_KP_ENTER;
        break;
    default:
        code = VTermKey(VTERM_KEY_FUNCTION(1 + int(key) - int(TerminalKey::F1)));
        break;
    }
    vterm_keyboard_key(_vt, code, _modifiers(modifiers));
}

void VTermEmulator::character(char32_t character, int modifiers)
{
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return;
    if (modifiers & TerminalModifier::ctrl) {
        // The control characters xterm sends; libvterm would spell Ctrl+I, J, M, [ and the digits as CSI u
        // sequences, which shells do not read.
        int control = -1;
        if ((character >= U'a' && character <= U'z') || (character >= U'A' && character <= U'Z'))
            control = int(character & 0x1F);
        else if (character == U'[' || character == U'3')
            control = 0x1B;
        else if (character == U'@' || character == U'2' || character == U' ')
            control = 0x00;
        else if (character >= U'4' && character <= U'7')
            control = 0x1C + int(character - U'4');
        else if (character == U'/')
            control = 0x1F;
        else if (character == U'?' || character == U'8')
            control = 0x7F;
        if (control >= 0) {
            if (_output) {
                const char bytes[2] = {'\x1b', char(control)};
                const bool alt = modifiers & TerminalModifier::alt;
                _output(alt ? bytes : bytes + 1, alt ? 2 : 1);
            }
            return;
        }
    }
    vterm_keyboard_unichar(_vt, uint32_t(character), _modifiers(modifiers));
}

void VTermEmulator::paste(const QString &text)
{
    QByteArray clean;
    clean.reserve(text.size());
    const QList<uint> points = text.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint point = points[i];
        if (point == '\r' || point == '\n') {
            clean.append('\r');
            if (point == '\r' && i + 1 < points.size() && points[i + 1] == '\n')
                ++i;
        } else if (point == '\t' || (point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0))) {
            const char32_t single = char32_t(point);
            clean.append(QString::fromUcs4(&single, 1).toUtf8());
        }
    }
    if (clean.isEmpty())
        return;
    vterm_keyboard_start_paste(_vt);
    if (_output)
        _output(clean.constData(), clean.size());
    vterm_keyboard_end_paste(_vt);
}

void VTermEmulator::mouseMove(int row, int column, int modifiers)
{
    if (_mouse == TerminalMouse::None)
        return;
    vterm_mouse_move(_vt, std::clamp(row, 0, _rows - 1), std::clamp(column, 0, _columns - 1), _modifiers(modifiers));
}

void VTermEmulator::mouseButton(int button, bool pressed, int modifiers)
{
    if (_mouse == TerminalMouse::None || button < 1 || button > 5)
        return;
    vterm_mouse_button(_vt, button, pressed, _modifiers(modifiers));
}

extern "C" __attribute__((visibility("default"))) TerminalEmulator *marlox_terminal_emulator(int rows, int columns,
                                                                                             int scrollbackLines)
{
    return new VTermEmulator(rows, columns, scrollbackLines);
}
