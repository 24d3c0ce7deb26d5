#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

// The viewer's pointer and keys on this desk's X server, through XTEST: what a person at the machine would
// do, seen by every program as real input. A key is sent as its symbol; the key that makes that symbol on
// this keyboard (with the Shift the viewer holds) is pressed. A symbol this keyboard lacks (é, €, Ж, 中, or a
// capital on a key whose Shift makes something else) is bound to a spare key code first, and the binding is
// kept: a program reads a key press with the keymap it has when it gets to the event, so a binding undone
// at once would read as nothing. Spare codes are reused oldest first and given back when the injector goes.
// One X connection of its own, used on one thread.
class XTestInjector {
public:
    // Null, with the reason in words, when there is no X server or it has no XTEST.
    static std::unique_ptr<XTestInjector> open(const QString &display, QString *problem);
    ~XTestInjector();
    XTestInjector(const XTestInjector &) = delete;
    XTestInjector &operator=(const XTestInjector &) = delete;

    QSize screenSize() const { return _screen; }

    // The pointer to (x, y) of this screen, clamped to it.
    void moveTo(int x, int y);
    // X button 1 to 9.
    void button(int button, bool down);
    // `code` is the viewer's own name for the physical key, so that its release lets go of what its press
    // pressed whatever the symbol says then.
    void key(uint32_t keysym, int code, bool down);
    void releaseAll();
    void flush();

    // Spare key codes this keyboard has (for tests), and how many symbols are bound to them now.
    int spareCodes() const { return int(_spare.size()); }
    int boundSymbols() const { return int(_bound.size()); }

private:
    XTestInjector() = default;
    bool _open(const QString &display, QString *problem);
    bool _loadKeymap();
    // The key code that makes `keysym` with the Shift held now, binding a spare one when none does; 0 if
    // there is no way.
    uint8_t _keycodeFor(uint32_t keysym);
    uint8_t _bind(uint32_t keysym);
    uint32_t _symbolAt(uint8_t keycode, int column) const;
    void _fake(uint8_t type, uint8_t detail, int x = 0, int y = 0);

    xcb_connection_t *_connection = nullptr;
    uint32_t _root = 0;
    QSize _screen;
    uint8_t _minKeycode = 0;
    uint8_t _maxKeycode = 0;
    int _perKeycode = 0;
    std::vector<uint32_t> _keymap; // _perKeycode symbols for each code from _minKeycode
    std::vector<uint8_t> _spare;   // codes with no symbol at all when the injector started
    struct Binding {
        uint8_t keycode;
        qint64 usedAt;
    };
    QHash<uint32_t, Binding> _bound; // keysym -> spare code bound to it
    QHash<int, uint8_t> _heldKeys;   // viewer's code -> key code pressed here
    std::vector<int> _heldButtons;
    int _shiftsHeld = 0;
    QElapsedTimer _clock;
};
