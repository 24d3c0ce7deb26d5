#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

// The screen of an X server, read the way a sharing desk needs it: what changed (DAMAGE, reported once
// the damage becomes non-empty, so that a busy screen costs one event per frame), and the changed parts
// copied through shared memory (MIT-SHM). One X connection of its own, used by one thread at a time.
// xcb rather than Xlib: errors come back with the request that caused them, so nothing here touches the
// process-wide Xlib error handler the toolkit relies on.
class X11ScreenCapture {
public:
    // Connects to `display` (empty: $DISPLAY). Null, with the reason in words, when there is no X server
    // or it lacks what capture needs.
    static std::unique_ptr<X11ScreenCapture> open(const QString &display, QString *problem);
    ~X11ScreenCapture();
    X11ScreenCapture(const X11ScreenCapture &) = delete;
    X11ScreenCapture &operator=(const X11ScreenCapture &) = delete;

    int width() const { return _width; }
    int height() const { return _height; }
    // The connection's descriptor: readable when an event (damage) may be waiting.
    int fd() const;
    bool broken() const;

    // Whether the screen changed since the last takeDamage(): reads what the X server has sent so far,
    // without waiting.
    bool hasDamage();
    // The parts of the screen that changed since the last call (empty: none), as disjoint rectangles;
    // more than a few are merged into their bounding box.
    std::vector<QRect> takeDamage();

    // Copies `areas` of the screen (disjoint, inside it) into shared memory. Afterwards pixels(i) is the
    // top-left pixel of area i, rows 4 * width bytes apart, each pixel B, G, R, x.
    bool grab(const std::vector<QRect> &areas);
    const uint8_t *pixels(std::size_t area) const { return _memory + _offsets.at(area); }

    static constexpr std::size_t maxAreas = 16;

private:
    X11ScreenCapture() = default;
    bool _open(const QString &display, QString *problem);

    xcb_connection_t *_connection = nullptr;
    uint32_t _root = 0;
    int _width = 0;
    int _height = 0;
    uint8_t _damageEvent = 0;
    uint32_t _damage = 0;
    uint32_t _region = 0;
    uint32_t _segment = 0;
    uint8_t *_memory = nullptr;
    std::size_t _memoryBytes = 0;
    std::vector<std::size_t> _offsets;
    bool _damaged = true;
    bool _first = true; // the first call reports the whole screen
};
