#pragma once

#include "app_export.h"

#include <QtGlobal>

class QKeyEvent;

// The X keysym a key press stands for, as the other desk's keyboard will be asked to make it, and a number
// that names the physical key (so that its release lets go of what its press pressed). On X11 and Wayland
// the platform gives the keysym itself; elsewhere it comes from Qt's key and the text it made.
namespace KeySymbols {

struct Key {
    quint32 keysym = 0; // 0: a key this desk cannot name
    int code = 0;
};

MARLOX_APP_EXPORT Key of(const QKeyEvent *event);

} // namespace KeySymbols
