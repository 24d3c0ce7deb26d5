/*
 * Opens the connection and steps through the server's screens to the one the display name asks
 * for.
 */
#include "xcb_screen.h"

const xcb_screen_t *connectToScreen(const QString &display, xcb_connection_t **connection, const QString &noDisplay,
                                    QString *problem)
{
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    *connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(*connection)) {
        *problem = noDisplay;
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(*connection));
    // The name ":0.1" gives screenNumber 1, so one step; rem reaches 0 when there are too few
    // screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        *problem = QStringLiteral("the X display has no such screen");
        return nullptr;
    }
    // Points into the connection's setup data, so it is valid until the disconnect.
    return screens.data;
}
