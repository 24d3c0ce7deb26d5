// Feeds arbitrary bytes to the readers of a Remote Desktop session's data channels: the input channel's
// events and the clipboard's parts. The first byte picks the reader; the rest is the input.
#include "live/clipboard_wire.h"
#include "live/input_wire.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// One result for every input, within the bounds the reader promises; an event read back from what its
// writer makes of it is the same event.
void inputEvent(const QByteArray &bytes)
{
    using InputWire::Kind;
    const InputWire::Event event = InputWire::read(bytes);
    check((event.kind == Kind::Malformed) == !event.error.isEmpty());
    QByteArray again;
    switch (event.kind) {
    case Kind::Pointer:
    case Kind::Button:
        check(event.width >= 1 && event.width <= InputWire::maxSide && event.height >= 1 &&
              event.height <= InputWire::maxSide);
        again = event.kind == Kind::Pointer
                    ? InputWire::pointer(event.x, event.y, event.width, event.height)
                    : InputWire::button(event.button, event.down, event.x, event.y, event.width, event.height);
        break;
    case Kind::Wheel:
        check(std::abs(event.dx) <= InputWire::maxWheel && std::abs(event.dy) <= InputWire::maxWheel);
        again = InputWire::wheel(event.dx, event.dy);
        break;
    case Kind::Key:
        check(event.keysym >= 1 && event.keysym <= InputWire::maxKeysym);
        again = InputWire::key(event.keysym, event.code, event.down);
        break;
    case Kind::Control:
        again = InputWire::control(event.allowed);
        break;
    case Kind::Release:
        again = InputWire::release();
        break;
    case Kind::Malformed:
        return;
    }
    const InputWire::Event back = InputWire::read(again);
    check(back.kind == event.kind && back.x == event.x && back.y == event.y && back.button == event.button &&
          back.down == event.down && back.dx == event.dx && back.dy == event.dy && back.keysym == event.keysym &&
          back.code == event.code && back.allowed == event.allowed);
}

// The input cut into parts at the lengths its bytes give: whatever comes out is a text within the bound;
// after anything at all, a whole text still reads back.
void clipboardParts(const QByteArray &bytes)
{
    ClipboardWire::Assembler assembler;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = qMin<qsizetype>(quint8(bytes[at]) * 64, bytes.size() - at - 1);
        const QByteArray part = bytes.mid(at + 1, length);
        at += 1 + length;
        if (const std::optional<QString> text = assembler.add(part)) {
            check(text->toUtf8().size() <= ClipboardWire::maxTextBytes || text->contains(QChar::ReplacementCharacter));
            check(assembler.error().isEmpty());
        }
    }
    // What the writer makes of the input's text reads back whole.
    const QString text = QString::fromUtf8(bytes.left(4096));
    std::optional<QString> whole;
    for (const QByteArray &part : ClipboardWire::parts(text, 5))
        whole = assembler.add(part);
    check(whole.has_value() && *whole == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0)
        inputEvent(input);
    else
        clipboardParts(input);
    return 0;
}
