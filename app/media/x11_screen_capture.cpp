/*
 * Opens an X connection, checks that the screen's pixels and extensions suit, then tracks and
 * copies screen changes. The server announces new drawing by an event: hasDamage() drains events
 * into one flag, takeDamage() turns the flag into rectangles and rearms the event, and grab() has
 * the server write such rectangles into memory shared by both sides. The caller reads them there
 * until the next grab() overwrites them. A failed open leaves a half-built object whose destructor
 * gives back what was made.
 */
#include "x11_screen_capture.h"

#include "xcb_screen.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <utility>

namespace {

// Frees a reply that xcb allocated with malloc, on early returns too. A null value means that no
// reply came.
template <typename T> struct Reply {
    T *value = nullptr;
    ~Reply() { std::free(value); }
    T *operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

} // namespace

std::unique_ptr<X11ScreenCapture> X11ScreenCapture::open(const QString &display, QString *problem)
{
    std::unique_ptr<X11ScreenCapture> capture(new X11ScreenCapture);
    if (!capture->_open(display, problem))
        return nullptr;
    return capture;
}

bool X11ScreenCapture::_open(const QString &display, QString *problem)
{
    const xcb_screen_t *screen =
        connectToScreen(display, &_connection, QStringLiteral("there is no X display to capture"), problem);
    if (!screen)
        return false;
    const xcb_setup_t *setup = xcb_get_setup(_connection);
    _root = screen->root;
    _width = screen->width_in_pixels;
    _height = screen->height_in_pixels;

    // Pixels as B, G, R, x in 32 bits: a depth of 24 or 32 stored in 32 bits, least significant byte first,
    // with the usual masks.
    bool layout = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Depth alone does not settle the storage: a server may keep depth 24 in 24 bits a pixel,
    // which would break the 4 bytes a pixel that grab() counts on.
    bool bits32 = false;
    for (xcb_format_iterator_t formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            bits32 = formats.data->bits_per_pixel == 32;
    }
    bool masks = false;
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                masks = visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00 &&
                        visuals.data->blue_mask == 0xFF;
        }
    }
    if (!layout || !bits32 || !masks || (screen->root_depth != 24 && screen->root_depth != 32)) {
        *problem = QStringLiteral("the X display's pixel format (depth %1) cannot be captured").arg(screen->root_depth);
        return false;
    }

    const auto present = [this](xcb_extension_t *extension) {
        const xcb_query_extension_reply_t *data = xcb_get_extension_data(_connection, extension);
        return data && data->present ? data : nullptr;
    };
    const xcb_query_extension_reply_t *damage = present(&xcb_damage_id);
    if (!present(&xcb_shm_id) || !damage || !present(&xcb_xfixes_id)) {
        *problem = QStringLiteral("the X display lacks an extension that capture needs (MIT-SHM, DAMAGE, XFIXES)");
        return false;
    }
    _damageEvent = damage->first_event;
    // Both versions must be asked for before either extension is used.
    Reply<xcb_xfixes_query_version_reply_t> fixes{
        xcb_xfixes_query_version_reply(_connection, xcb_xfixes_query_version(_connection, 5, 0), nullptr)};
    Reply<xcb_damage_query_version_reply_t> damageVersion{
        xcb_damage_query_version_reply(_connection, xcb_damage_query_version(_connection, 1, 1), nullptr)};
    if (!fixes || !damageVersion) {
        *problem = QStringLiteral("the X display's DAMAGE or XFIXES extension does not answer");
        return false;
    }

    // Room for one full screen, the most that disjoint areas inside it can need: 1920 x 1080 takes
    // 8294400 bytes.
    _memoryBytes = std::size_t(_width) * std::size_t(_height) * 4;
    const int id = shmget(IPC_PRIVATE, _memoryBytes, IPC_CREAT | 0600);
    if (id < 0) {
        *problem = QStringLiteral("no shared memory for the screen");
        return false;
    }
    void *memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        // A System V segment outlives its process unless it is removed, so this early return must
        // remove it too.
        shmctl(id, IPC_RMID, nullptr);
        *problem = QStringLiteral("no shared memory for the screen");
        return false;
    }
    _memory = static_cast<uint8_t *>(memory);
    _segment = xcb_generate_id(_connection);
    // The check waits for the server's answer, so by the next step the server has attached the
    // segment or refused it, and the id is no longer needed.
    xcb_generic_error_t *error = xcb_request_check(_connection, xcb_shm_attach_checked(_connection, _segment, id, 0));
    // Removed once both sides let go of it; it never outlives the two processes.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        // The server holds no such segment, so the destructor must not ask it to detach one.
        _segment = 0;
        *problem = QStringLiteral("the X server cannot share memory with this desk (is it on another machine?)");
        return false;
    }

    _damage = xcb_generate_id(_connection);
    xcb_damage_create(_connection, _damage, _root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    _region = xcb_generate_id(_connection);
    xcb_xfixes_create_region(_connection, _region, 0, nullptr);
    xcb_flush(_connection);
    return !broken();
}

X11ScreenCapture::~X11ScreenCapture()
{
    if (_connection && !xcb_connection_has_error(_connection)) {
        if (_damage)
            xcb_damage_destroy(_connection, _damage);
        if (_region)
            xcb_xfixes_destroy_region(_connection, _region);
        if (_segment)
            xcb_shm_detach(_connection, _segment);
        xcb_flush(_connection);
    }
    if (_memory)
        shmdt(_memory);
    if (_connection)
        xcb_disconnect(_connection);
}

int X11ScreenCapture::fd() const
{
    return xcb_get_file_descriptor(_connection);
}

bool X11ScreenCapture::broken() const
{
    return xcb_connection_has_error(_connection) != 0;
}

bool X11ScreenCapture::hasDamage()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
        // The top bit marks events sent through SendEvent and is masked off before comparing.
        if ((event->response_type & 0x7F) == _damageEvent + XCB_DAMAGE_NOTIFY)
            _damaged = true;
        std::free(event);
    }
    return _damaged;
}

std::vector<QRect> X11ScreenCapture::takeDamage()
{
    const QRect screen(0, 0, _width, _height);
    if (!hasDamage())
        return {};
    // An event that arrives from here on waits in the queue for the next hasDamage(). If its
    // damage was already taken into this region, the next takeDamage() may find the region empty
    // and return no areas.
    _damaged = false;
    // The damage so far moves into the region, and the next drawing reports itself again.
    xcb_damage_subtract(_connection, _damage, XCB_NONE, _region);
    Reply<xcb_xfixes_fetch_region_reply_t> fetched{
        xcb_xfixes_fetch_region_reply(_connection, xcb_xfixes_fetch_region(_connection, _region), nullptr)};
    // The damage has already left the server's record, so a failed fetch must report the whole
    // screen or the change would be lost. It also leaves _first set, since the exchange is then
    // not reached.
    if (!fetched || std::exchange(_first, false))
        return {screen};
    std::vector<QRect> areas;
    const xcb_rectangle_t *rectangles = xcb_xfixes_fetch_region_rectangles(fetched.value);
    const int count = xcb_xfixes_fetch_region_rectangles_length(fetched.value);
    QRect bounds;
    for (int i = 0; i < count; ++i) {
        // Clipped because grab() needs areas inside the screen: on a screen 1920 wide, x 1900 with
        // width 40 becomes width 20.
        const QRect area = QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height) & screen;
        if (area.isEmpty())
            continue;
        areas.push_back(area);
        bounds |= area;
    }
    // 16 areas are returned as they are; a 17th turns the answer into one box, which may cover
    // unchanged pixels but still fits the shared memory.
    if (areas.size() > maxAreas)
        return {bounds};
    return areas;
}

bool X11ScreenCapture::grab(const std::vector<QRect> &areas)
{
    _offsets.clear();
    std::vector<xcb_shm_get_image_cookie_t> cookies;
    std::size_t offset = 0;
    for (const QRect &area : areas) {
        // Areas are packed one after another: 100 x 50 and then 10 x 10 start at offsets 0 and
        // 20000, and a third would start at 20400.
        const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
        if (offset + bytes > _memoryBytes)
            return false;
        _offsets.push_back(offset);
        // Sent without waiting for the reply, so that several areas share a round trip. ~0u asks
        // for every bit plane.
        cookies.push_back(xcb_shm_get_image(_connection, _root, int16_t(area.x()), int16_t(area.y()),
                                            uint16_t(area.width()), uint16_t(area.height()), ~0u,
                                            XCB_IMAGE_FORMAT_Z_PIXMAP, _segment, uint32_t(offset)));
        offset += bytes;
    }
    bool complete = true;
    // A successful reply means that the server has written that area. The loop goes on after a
    // failure so that the remaining replies are still collected.
    for (const xcb_shm_get_image_cookie_t &cookie : cookies) {
        xcb_generic_error_t *error = nullptr;
        Reply<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(_connection, cookie, &error)};
        if (error) {
            std::free(error);
            complete = false;
        }
        complete = complete && bool(reply);
    }
    return complete;
}
