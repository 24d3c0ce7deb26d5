// Not a test: an ordinary X client for the live-screen tests, on the display of $DISPLAY. It covers the
// screen with a window that shows a known picture and reports every click and key it receives on stdout,
// one line each, as a program on the host desk would see them:
//   ready WIDTH HEIGHT         the picture is on screen
//   button N X Y               button N pressed at (X, Y) of the screen
//   text T                     a key press that made the text T (UTF-8)
//   key NAME                   a key press that made no text (its keysym's name)
// The picture (--picture NAME): "patches", eight large patches of plain colours in two rows, or "text", the
// same patches with lines of small black-on-white and coloured text across the middle. It ends when its
// standard input closes.
//   marlox_x_probe [--picture patches|text]
// With --close PID it asks every top-level window of that process to close, as a window manager's close
// button does (WM_DELETE_WINDOW), and exits.
//   marlox_x_probe --close PID
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The patches, left to right, top row first.
constexpr unsigned long colours[8] = {0xE53935, 0x43A047, 0x1E88E5, 0xFDD835, 0x8E24AA, 0x00ACC1, 0xFB8C00, 0x6D4C41};

std::string utf8(unsigned long codepoint)
{
    std::string out;
    if (codepoint < 0x80) {
        out += char(codepoint);
    } else if (codepoint < 0x800) {
        out += char(0xC0 | (codepoint >> 6));
        out += char(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += char(0xE0 | (codepoint >> 12));
        out += char(0x80 | ((codepoint >> 6) & 0x3F));
        out += char(0x80 | (codepoint & 0x3F));
    } else {
        out += char(0xF0 | (codepoint >> 18));
        out += char(0x80 | ((codepoint >> 12) & 0x3F));
        out += char(0x80 | ((codepoint >> 6) & 0x3F));
        out += char(0x80 | (codepoint & 0x3F));
    }
    return out;
}

// The character a keysym stands for, or 0: Latin-1 keysyms are their code points, Unicode keysyms carry
// theirs, and a few others are listed.
unsigned long character(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return keysym;
    if ((keysym & 0xFF000000) == 0x01000000)
        return keysym & 0x00FFFFFF;
    switch (keysym) {
    case XK_EuroSign:
        return 0x20AC;
    case XK_Cyrillic_ZHE:
        return 0x0416;
    case XK_Cyrillic_zhe:
        return 0x0436;
    default:
        return 0;
    }
}

void paint(Display *display, Window window, GC gc, int width, int height, bool text)
{
    const int columns = 4;
    const int rows = 2;
    for (int i = 0; i < columns * rows; ++i) {
        XSetForeground(display, gc, colours[i]);
        const int x = (i % columns) * width / columns;
        const int y = (i / columns) * height / rows;
        XFillRectangle(display, window, gc, x, y, unsigned(width / columns + 1), unsigned(height / rows + 1));
    }
    if (text) {
        const int top = height / 3;
        const int bottom = 2 * height / 3;
        XSetForeground(display, gc, 0xFFFFFF);
        XFillRectangle(display, window, gc, 0, top, unsigned(width), unsigned(bottom - top));
        const char *line = "The quick brown fox jumps over the lazy dog 0123456789 !\"#$%&'()*+,-./:;<=>?@[]^_{|}~";
        int row = 0;
        for (int y = top + 14; y < bottom - 4; y += 14, ++row) {
            XSetForeground(display, gc, row % 3 == 2 ? 0x1565C0 : row % 3 == 1 ? 0xC62828 : 0x000000);
            for (int x = 4; x < width; x += int(std::strlen(line)) * 6 + 12)
                XDrawString(display, window, gc, x + (row % 5) * 3, y, line, int(std::strlen(line)));
        }
    }
    XFlush(display);
}

} // namespace

// Sends WM_DELETE_WINDOW to the windows below the root whose _NET_WM_PID is `pid`; how many there were.
int closeWindowsOf(Display *display, long pid)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int closed = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &value) == Success &&
            value && items == 1 && *reinterpret_cast<unsigned long *>(value) == static_cast<unsigned long>(pid)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, children[i], False, NoEventMask, &event);
            ++closed;
        }
        if (value)
            XFree(value);
    }
    if (children)
        XFree(children);
    XSync(display, False);
    return closed;
}

int main(int argc, char **argv)
{
    if (argc == 3 && !std::strcmp(argv[1], "--close")) {
        Display *display = XOpenDisplay(nullptr);
        const int closed = display ? closeWindowsOf(display, std::atol(argv[2])) : 0;
        if (display)
            XCloseDisplay(display);
        return closed > 0 ? 0 : 1;
    }
    bool text = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--picture") && i + 1 < argc)
            text = !std::strcmp(argv[++i], "text");
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // Xlib reads the keyboard's map, and asks to hear of its changes, only when it first needs a symbol:
    // now, as a toolkit does when it starts, so that a key bound while the first keys arrive is not missed.
    XkbKeycodeToKeysym(display, 38, 0, 0);
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XSetWindowAttributes attributes{};
    // Above every other window, as no window manager would place it otherwise.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    bool ready = false;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) {
                    paint(display, window, gc, width, height, text);
                    if (!ready) {
                        // Focus follows the pointer, so keys reach this window wherever the pointer is.
                        XSetInputFocus(display, window, RevertToParent, CurrentTime);
                        XSync(display, False);
                        std::printf("ready %d %d\n", width, height);
                        std::fflush(stdout);
                        ready = true;
                    }
                }
                break;
            case ButtonPress:
                std::printf("button %u %d %d\n", event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root);
                std::fflush(stdout);
                break;
            case KeyPress: {
                char bytes[16];
                KeySym keysym = NoSymbol;
                XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
                if (const unsigned long codepoint = character(keysym))
                    std::printf("text %s\n", utf8(codepoint).c_str());
                else
                    std::printf("key %s\n", keysym == NoSymbol ? "none" : XKeysymToString(keysym));
                std::fflush(stdout);
                break;
            }
            case MappingNotify:
                // A key bound to a new symbol: read the keymap again before the key comes.
                XRefreshKeyboardMapping(&event.xmapping);
                break;
            default:
                break;
            }
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[1].revents & (POLLHUP | POLLERR))
            break;
        if (fds[1].revents & POLLIN) {
            char bytes[64];
            if (read(STDIN_FILENO, bytes, sizeof bytes) <= 0)
                break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
