/*
 * Replays pointer and key actions on an X server and remembers what it holds down. key() turns a
 * symbol into a key code through a local copy of the keyboard map, or through _bind(), which gives
 * the symbol to a spare code on the server and in the copy alike. Presses are recorded under the
 * viewer's code, so a release finds its key code without another lookup. xcb buffers the requests,
 * so a caller ends a batch with flush(); releaseAll() flushes by itself.
 */
#include "xtest_injector.h"

#include "xcb_screen.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint32_t shiftLeft = 0xFFE1;
constexpr uint32_t shiftRight = 0xFFE2;

} // namespace

std::unique_ptr<XTestInjector> XTestInjector::open(const QString &display, QString *problem)
{
    std::unique_ptr<XTestInjector> injector(new XTestInjector);
    if (!injector->_open(display, problem))
        return nullptr;
    return injector;
}

bool XTestInjector::_open(const QString &display, QString *problem)
{
    const xcb_screen_t *screen =
        connectToScreen(display, &_connection, QStringLiteral("there is no X display to control"), problem);
    if (!screen)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(_connection);
    _root = screen->root;
    _screen = QSize(screen->width_in_pixels, screen->height_in_pixels);
    const xcb_query_extension_reply_t *test = xcb_get_extension_data(_connection, &xcb_test_id);
    if (!test || !test->present) {
        *problem = QStringLiteral("the X display has no XTEST extension");
        return false;
    }
    _minKeycode = setup->min_keycode;
    _maxKeycode = setup->max_keycode;
    if (!_loadKeymap()) {
        *problem = QStringLiteral("the X display's keyboard map cannot be read");
        return false;
    }
    _clock.start();
    return true;
}

bool XTestInjector::_loadKeymap()
{
    const int count = _maxKeycode - _minKeycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        _connection, xcb_get_keyboard_mapping(_connection, _minKeycode, uint8_t(count)), nullptr);
    if (!reply)
        return false;
    _perKeycode = reply->keysyms_per_keycode;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    _keymap.assign(symbols, symbols + length);
    std::free(reply);
    // Lookups read columns 0 and 1 and _bind() writes both, and the indexing relies on a full row
    // for each code, so a smaller map is refused.
    if (_perKeycode < 2 || length < count * _perKeycode)
        return false;
    _spare.clear();
    for (int code = _minKeycode; code <= _maxKeycode; ++code) {
        const auto first = _keymap.begin() + (code - _minKeycode) * _perKeycode;
        if (std::all_of(first, first + _perKeycode, [](uint32_t symbol) { return symbol == 0; }))
            _spare.push_back(uint8_t(code));
    }
    return true;
}

XTestInjector::~XTestInjector()
{
    if (_connection && !xcb_connection_has_error(_connection)) {
        // Keys go up before the mapping is cleared, while their codes still have symbols.
        releaseAll();
        // The spare codes go back to having no symbol.
        const std::vector<xcb_keysym_t> none(std::size_t(_perKeycode), 0);
        for (const Binding &binding : std::as_const(_bound))
            xcb_change_keyboard_mapping(_connection, 1, binding.keycode, uint8_t(_perKeycode), none.data());
        xcb_flush(_connection);
    }
    if (_connection)
        xcb_disconnect(_connection);
}

uint32_t XTestInjector::_symbolAt(uint8_t keycode, int column) const
{
    // With first code 8 and 7 symbols a code, code 10 in column 1 is entry 2 * 7 + 1 = 15.
    return _keymap[std::size_t(keycode - _minKeycode) * std::size_t(_perKeycode) + std::size_t(column)];
}

uint8_t XTestInjector::_keycodeFor(uint32_t keysym)
{
    // Looked up first to renew usedAt. The search below could find the bound code in _keymap too,
    // but would leave it looking old to _bind().
    if (const auto bound = _bound.find(keysym); bound != _bound.end()) {
        bound->usedAt = _clock.elapsed();
        return bound->keycode;
    }
    // Without Shift held, 'A' does not match a key whose columns are 'a' and 'A', so unless
    // another key has it plain it goes to _bind(). With Shift held, that key matches. The lowest
    // matching code wins.
    const bool shifted = _shiftsHeld > 0;
    for (int code = _minKeycode; code <= _maxKeycode; ++code) {
        const uint32_t plain = _symbolAt(uint8_t(code), 0);
        const uint32_t withShift = _symbolAt(uint8_t(code), 1);
        // A key without a shifted symbol makes the same one with Shift.
        if (shifted ? (withShift == keysym || (withShift == 0 && plain == keysym)) : plain == keysym)
            return uint8_t(code);
    }
    return _bind(keysym);
}

uint8_t XTestInjector::_bind(uint32_t keysym)
{
    if (_spare.empty())
        return 0;
    uint8_t code = 0;
    for (uint8_t candidate : _spare) {
        const bool taken = std::any_of(_bound.cbegin(), _bound.cend(),
                                       [candidate](const Binding &binding) { return binding.keycode == candidate; });
        if (!taken) {
            code = candidate;
            break;
        }
    }
    if (!code) {
        // Every spare code is bound: the one used longest ago, unless a key held now sits on it.
        qint64 oldest = std::numeric_limits<qint64>::max();
        uint32_t oldestSymbol = 0;
        for (auto it = _bound.cbegin(); it != _bound.cend(); ++it) {
            // A held code keeps its symbol, since its key is still down. When every bound code is
            // held, code stays 0 and key() drops the press.
            const bool held = std::find(_heldKeys.cbegin(), _heldKeys.cend(), it->keycode) != _heldKeys.cend();
            if (!held && it->usedAt < oldest) {
                oldest = it->usedAt;
                oldestSymbol = it.key();
                code = it->keycode;
            }
        }
        if (!code)
            return 0;
        _bound.remove(oldestSymbol);
    }
    // The same symbol with and without Shift: the key makes it whatever the viewer holds.
    std::vector<xcb_keysym_t> symbols(std::size_t(_perKeycode), 0);
    symbols[0] = keysym;
    symbols[1] = keysym;
    // Sent on the same connection before the key press, so the server handles the new symbol
    // first.
    xcb_change_keyboard_mapping(_connection, 1, code, uint8_t(_perKeycode), symbols.data());
    // The copy must follow the server: this makes the new symbol findable and wipes the replaced
    // one, which would otherwise still match this code.
    std::copy(symbols.begin(), symbols.end(),
              _keymap.begin() + std::ptrdiff_t(code - _minKeycode) * std::ptrdiff_t(_perKeycode));
    _bound.insert(keysym, Binding{code, _clock.elapsed()});
    return code;
}

void XTestInjector::_fake(uint8_t type, uint8_t detail, int x, int y)
{
    xcb_test_fake_input(_connection, type, detail, XCB_CURRENT_TIME, _root, int16_t(x), int16_t(y), XCB_NONE);
}

void XTestInjector::moveTo(int x, int y)
{
    _fake(XCB_MOTION_NOTIFY, 0, std::clamp(x, 0, _screen.width() - 1), std::clamp(y, 0, _screen.height() - 1));
}

void XTestInjector::button(int button, bool down)
{
    if (button < 1 || button > 9)
        return;
    const auto held = std::find(_heldButtons.begin(), _heldButtons.end(), button);
    if (down) {
        if (held == _heldButtons.end())
            _heldButtons.push_back(button);
    } else {
        // A release without a recorded press is dropped, so a button not pressed through here is
        // left alone. A repeated press is sent again but recorded once.
        if (held == _heldButtons.end())
            return;
        _heldButtons.erase(held);
    }
    _fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button));
}

void XTestInjector::key(uint32_t keysym, int code, bool down)
{
    if (!down) {
        const auto held = _heldKeys.find(code);
        if (held == _heldKeys.end())
            return;
        const uint8_t keycode = *held;
        _heldKeys.erase(held);
        if (keysym == shiftLeft || keysym == shiftRight)
            _shiftsHeld = std::max(0, _shiftsHeld - 1);
        _fake(XCB_KEY_RELEASE, keycode);
        return;
    }
    // A press of a key already down repeats it.
    uint8_t keycode = _heldKeys.value(code);
    // 0 stands for no entry, as X key codes start at 8. A repeat keeps the first press's key code,
    // even if its keysym now differs.
    if (!keycode) {
        keycode = _keycodeFor(keysym);
        // Nothing is recorded, so the matching release is ignored too.
        if (!keycode)
            return;
        _heldKeys.insert(code, keycode);
        // Counted after the lookup, so Shift affects later keys and not its own. Repeats skip this
        // block and are not counted again.
        if (keysym == shiftLeft || keysym == shiftRight)
            ++_shiftsHeld;
    }
    _fake(XCB_KEY_PRESS, keycode);
}

void XTestInjector::releaseAll()
{
    for (const uint8_t keycode : std::as_const(_heldKeys))
        _fake(XCB_KEY_RELEASE, keycode);
    _heldKeys.clear();
    _shiftsHeld = 0;
    for (const int button : _heldButtons)
        _fake(XCB_BUTTON_RELEASE, uint8_t(button));
    _heldButtons.clear();
    flush();
}

void XTestInjector::flush()
{
    xcb_flush(_connection);
}
