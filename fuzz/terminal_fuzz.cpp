// Feeds arbitrary bytes to the live terminal's emulator, as a program on the other desk could write them,
// mixed with the viewer's own doings (sizes, keys, pastes): nothing crashes, and the screen stays within
// its bounds (every row as wide as the screen, the cursor on it, each wide character whole, the scroll-back
// no longer than its limit). What reaches libvterm is read again by a parser of libvterm's own: it must
// hold no repeat (CSI b) and no control sequence of more than 16 arguments, the two things libvterm 0.1
// cannot take. The first two bytes pick the size; then each byte below 0xF0 starts a run of output of that
// length, and the others are a resize, a key, a character or a paste.
#include "vterm_emulator.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The second reader of what the emulator gives libvterm: its parser alone.
VTerm *reader = nullptr;

int onText(const char *, size_t length, void *)
{
    return int(length);
}
int onControl(unsigned char, void *)
{
    return 1;
}
int onEscape(const char *, size_t, void *)
{
    return 1;
}
int onSequence(const char *, const long[], int arguments, const char *, char command, void *)
{
    check(command != 'b');
    check(arguments <= 16);
    return 1;
}
int onString(const char *, size_t, void *)
{
    return 1;
}

const VTermParserCallbacks readerCallbacks = [] {
    VTermParserCallbacks callbacks{};
    callbacks.text = onText;
    callbacks.control = onControl;
    callbacks.escape = onEscape;
    callbacks.csi = onSequence;
    callbacks.osc = onString;
    callbacks.dcs = onString;
    return callbacks;
}();

void readAgain(const char *bytes, size_t size)
{
    vterm_input_write(reader, bytes, size);
}

void checkScreen(const TerminalEmulator &emulator, int scrollbackLimit)
{
    const int rows = emulator.rows();
    const int columns = emulator.columns();
    check(rows >= 1 && columns >= 1);
    const TerminalCursor cursor = emulator.cursor();
    check(cursor.row >= 0 && cursor.row < rows && cursor.column >= 0 && cursor.column < columns);
    check(emulator.scrollbackLines() <= scrollbackLimit);
    for (int row = -emulator.scrollbackLines(); row < rows; ++row) {
        const std::span<const TerminalCell> cells = emulator.line(row);
        check(row < 0 ? int(cells.size()) <= 1000 : int(cells.size()) == columns);
        for (size_t column = 0; column < cells.size(); ++column) {
            if (cells[column].width == 2)
                check(column + 1 < cells.size() && cells[column + 1].width == 0);
            if (cells[column].width == 0)
                check(column > 0 && cells[column - 1].width == 2);
        }
        emulator.lineText(row, 0, -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    constexpr int scrollbackLimit = 40;
    reader = vterm_new(24, 80);
    vterm_set_utf8(reader, 1);
    vterm_parser_set_callbacks(reader, &readerCallbacks, nullptr);
    VTermEmulator::toLibvtermForTests = readAgain;
    VTermEmulator emulator(1 + data[0] % 60, 1 + data[1] % 200, scrollbackLimit);
    size_t output = 0;
    emulator.setOutput([&output](const char *, qsizetype bytes) { output += size_t(bytes); });
    for (size_t at = 2; at < size;) {
        const uint8_t op = data[at++];
        if (op < 0xF0) {
            const size_t length = std::min<size_t>(op, size - at);
            emulator.write(reinterpret_cast<const char *>(data + at), qsizetype(length));
            at += length;
        } else if (op == 0xF0 && at + 1 < size) {
            emulator.resize(1 + data[at] % 80, 1 + data[at + 1] % 250);
            at += 2;
        } else if (op == 0xF1 && at < size) {
            emulator.key(TerminalKey(data[at] % (int(TerminalKey::KeypadEnter) + 1)), data[at] >> 5);
            ++at;
        } else if (op == 0xF2 && at + 1 < size) {
            emulator.character(char32_t(data[at] | data[at + 1] << 8), data[at] & 7);
            at += 2;
        } else if (op == 0xF3) {
            const size_t length = std::min<size_t>(16, size - at);
            emulator.paste(QString::fromUtf8(reinterpret_cast<const char *>(data + at), qsizetype(length)));
            at += length;
        }
        checkScreen(emulator, scrollbackLimit);
    }
    emulator.takeDamage();
    vterm_free(reader);
    reader = nullptr;
    return 0;
}
