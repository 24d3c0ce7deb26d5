#pragma once

// The messages of a Remote Desktop session's "input" data channel, with one reader and one writer here
// (QtCore and nlohmann only, so that the reader is tested and fuzzed alone). Compact JSON text, one event per
// message, each with its "type" and the writer's "version":
// - viewer to host: "pointer" (the pointer is at x, y of a picture w by h: the shared screen as the viewer
//   last saw it, so that any scale maps right), "button" (an X button number pressed or released there),
//   "wheel" (dx, dy in eighths of a degree, as Qt counts: 120 is one notch), "key" (an X keysym pressed or
//   released; "code" names the physical key, so that its release finds what its press did), "release"
//   (everything the viewer holds is let go: it lost the keyboard).
// - host to viewer: "control" (whether the host allows control now).
// The reader bounds every member; the host still clamps what it injects to its own screen.

#include "core_export.h"

#include <QByteArray>
#include <QString>

namespace InputWire {

inline constexpr int version = 1;
// No message this desk writes is larger; a received one that is larger is malformed.
inline constexpr qsizetype maxMessageBytes = 512;
// The largest picture side a message may name, and how far outside it a position may lie (a drag that
// leaves the view); the host clamps positions to its screen.
inline constexpr int maxSide = 32768;
// X keysyms are 29-bit values.
inline constexpr qint64 maxKeysym = 0x1FFFFFFF;
inline constexpr int maxKeyCode = 0xFFFF;
// X pointer buttons: 1 left, 2 middle, 3 right, 4 to 7 the wheels, 8 and 9 back and forward.
inline constexpr int maxButton = 9;
// One message's wheel turn, in eighths of a degree (a hundred notches).
inline constexpr int maxWheel = 12000;

enum class Kind { Malformed, Pointer, Button, Wheel, Key, Release, Control };

struct Event {
    Kind kind = Kind::Malformed;
    QString error; // Malformed: why
    int x = 0;     // Pointer, Button: a position in the picture
    int y = 0;
    int width = 0; // Pointer, Button: the picture's size
    int height = 0;
    int button = 0;    // Button: 1 to maxButton
    bool down = false; // Button, Key
    int dx = 0;        // Wheel
    int dy = 0;
    quint32 keysym = 0;   // Key
    int code = 0;         // Key: the viewer's physical key
    bool allowed = false; // Control
};

MARLOX_CORE_EXPORT Event read(const QByteArray &text);

MARLOX_CORE_EXPORT QByteArray pointer(int x, int y, int width, int height);
MARLOX_CORE_EXPORT QByteArray button(int button, bool down, int x, int y, int width, int height);
MARLOX_CORE_EXPORT QByteArray wheel(int dx, int dy);
MARLOX_CORE_EXPORT QByteArray key(quint32 keysym, int code, bool down);
MARLOX_CORE_EXPORT QByteArray release();
MARLOX_CORE_EXPORT QByteArray control(bool allowed);

} // namespace InputWire
