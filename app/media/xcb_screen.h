#pragma once

#include <QString>

#include <xcb/xcb.h>

// Connects to the X display named `display` (the environment's when empty) and finds the screen the name
// chooses. On failure it returns null with `problem` saying why: `noDisplay` when the display cannot be
// reached at all. The connection, failed or not, is the caller's to disconnect.
const xcb_screen_t *connectToScreen(const QString &display, xcb_connection_t **connection, const QString &noDisplay,
                                    QString *problem);
