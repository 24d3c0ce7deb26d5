/*
 * A live GStreamer source that hands out a picture when the X screen changes, when one is asked
 * for, and a limited number of times afterwards to refine a still screen. The streaming thread
 * loops in create(): it converts the damaged areas into a stored whole picture and copies that
 * into a pool buffer, or sleeps in poll(). Other threads reach it through the atomic flags in
 * State, with an eventfd to end the sleep where that cannot wait. GStreamer calls start() before
 * create(), and unlock() to get create() out of its wait.
 */
#include "screen_source.h"

#include "media/screen_pixels.h"
#include "media/x11_screen_capture.h"

#include <gst/base/gstpushsrc.h>
#include <gst/video/video.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

namespace {

struct State {
    std::unique_ptr<X11ScreenCapture> capture;
    std::shared_ptr<ScreenSource::Counters> counters;
    ScreenSource::Refining refining;
    bool refiningNow = false;
    GstVideoInfo info;
    // The screen as last captured, in the layout of one output picture.
    std::vector<uint8_t> picture;
    Gst::Ref<GstBufferPool> pool;
    int wake = -1;
    std::atomic<bool> flushing{false};
    std::atomic<bool> wanted{false};
    std::atomic<bool> settled{false};
    int repeatsLeft = 0;
    gint64 repeatAt = 0;
    // Far in the past, so that the pace does not hold back the first picture.
    gint64 lastChangeAt = G_MININT64 / 2;
};

struct Source {
    GstPushSrc parent;
    State *state;
};

struct SourceClass {
    GstPushSrcClass parent;
};

GstPushSrcClass *parentClass = nullptr;

State &stateOf(gpointer object)
{
    return *reinterpret_cast<Source *>(object)->state;
}

void wakeUp(State &state)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(state.wake, &one, sizeof one);
}

// The descriptor does not block, so this returns at once when nothing is pending; one read clears
// any number of wakes.
void drainWake(State &state)
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(state.wake, &count, sizeof count);
}

// Writes the given areas into the stored picture and leaves the rest as it was, so that the
// picture stays whole. pixels(i) is read as tightly packed rows: those of an area 200 pixels wide
// lie 800 bytes apart.
bool captureAreas(State &state, const std::vector<QRect> &areas)
{
    if (!state.capture->grab(areas))
        return false;
    const ScreenPixels::Planes planes{state.picture.data() + GST_VIDEO_INFO_PLANE_OFFSET(&state.info, 0),
                                      state.picture.data() + GST_VIDEO_INFO_PLANE_OFFSET(&state.info, 1),
                                      state.picture.data() + GST_VIDEO_INFO_PLANE_OFFSET(&state.info, 2),
                                      GST_VIDEO_INFO_PLANE_STRIDE(&state.info, 0)};
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const QRect &area = areas[i];
        ScreenPixels::toY444(state.capture->pixels(i), area.width() * 4, area.width(), area.height(), planes, area.x(),
                             area.y());
    }
    return true;
}

// Hands out a copy, because the stored picture goes on changing while elements downstream may
// still hold the buffer.
GstFlowReturn output(GstPushSrc *source, State &state, GstBuffer **out)
{
    GstBuffer *buffer = nullptr;
    const GstFlowReturn acquired = gst_buffer_pool_acquire_buffer(state.pool.get(), &buffer, nullptr);
    if (acquired != GST_FLOW_OK)
        return acquired;
    gst_buffer_fill(buffer, 0, state.picture.data(), state.picture.size());
    ++state.counters->frames;
    *out = buffer;
    (void)source;
    return GST_FLOW_OK;
}

// Rounds up: 1500 microseconds give 2 ms. Rounded down, the last 400 microseconds would become a
// timeout of 0 and make create() spin until the moment came.
int millisecondsUntil(gint64 moment, gint64 now)
{
    return moment <= now ? 0 : int((moment - now + 999) / 1000);
}

GstFlowReturn create(GstPushSrc *source, GstBuffer **out)
{
    State &state = stateOf(source);
    for (;;) {
        if (state.flushing)
            return GST_FLOW_FLUSHING;
        if (state.capture->broken()) {
            GST_ELEMENT_ERROR(source, RESOURCE, READ, ("The X display of the shared screen went away."), (nullptr));
            return GST_FLOW_ERROR;
        }
        const gint64 now = g_get_monotonic_time();
        // Comes before the repeat is decided, so settling cancels the repeats still due, while a
        // change found in this same turn starts a new series.
        if (state.settled.exchange(false))
            state.repeatsLeft = 0;
        // Changes are paced against the change before, so that a flood of them costs at most one picture
        // every minFrameIntervalMs; a repeat never holds a change back.
        const gint64 earliest = state.lastChangeAt + gint64(ScreenSource::minFrameIntervalMs) * 1000;
        const bool damaged = state.capture->hasDamage();
        const bool wanted = state.wanted;
        const bool repeat = state.repeatsLeft > 0 && now >= state.repeatAt && !damaged && !wanted;
        if (((damaged || wanted) && now >= earliest) || repeat) {
            bool changed = false;
            if (damaged) {
                const std::vector<QRect> areas = state.capture->takeDamage();
                if (!areas.empty()) {
                    if (!captureAreas(state, areas) && state.capture->broken())
                        continue;
                    changed = true;
                }
            }
            if (!changed && !wanted && !repeat)
                continue; // damage that came to nothing on screen
            // A change, or a picture asked for (a keyframe), starts the refinement over; a repeat refines.
            const bool refining = !changed && !wanted;
            if (refining) {
                --state.repeatsLeft;
            } else {
                state.repeatsLeft = ScreenSource::stillRepeats;
                state.lastChangeAt = now;
            }
            if (state.refining && state.refiningNow != refining) {
                state.refiningNow = refining;
                state.refining(refining);
            }
            state.wanted = false;
            state.repeatAt = now + gint64(ScreenSource::stillRepeatIntervalMs) * 1000;
            return output(source, state, out);
        }
        // Wait for the screen (unless it has already changed and only the pace holds it back), for the next
        // repeat, or to be woken (a picture wanted, the element stopping).
        int timeout = -1;
        // With a change or request pending, this point is reached only before earliest: if the
        // last change was at 100 ms and the interval were 10 ms, damage seen at 104 ms would wait
        // 6 ms.
        if (damaged || wanted)
            timeout = millisecondsUntil(earliest, now);
        else if (state.repeatsLeft > 0)
            timeout = millisecondsUntil(state.repeatAt, now);
        pollfd fds[2] = {{state.wake, POLLIN, 0}, {state.capture->fd(), POLLIN, 0}};
        // The X descriptor is left out while the pace holds a picture back, since more damage
        // would end the wait without letting the picture out sooner.
        const int count = damaged || wanted ? 1 : 2;
        if (poll(fds, nfds_t(count), timeout) > 0 && (fds[0].revents & POLLIN))
            drainWake(state);
    }
}

GstCaps *getCaps(GstBaseSrc *source, GstCaps *filter)
{
    GstCaps *caps = gst_video_info_to_caps(&stateOf(source).info);
    if (!filter)
        return caps;
    GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    return both;
}

gboolean start(GstBaseSrc *source)
{
    State &state = stateOf(source);
    state.pool.reset(gst_buffer_pool_new());
    GstStructure *config = gst_buffer_pool_get_config(state.pool.get());
    GstCaps *caps = gst_video_info_to_caps(&state.info);
    // Two buffers to start with and no upper limit (0), so output() does not wait for a slow
    // consumer to give one back.
    gst_buffer_pool_config_set_params(config, caps, guint(state.info.size), 2, 0);
    gst_caps_unref(caps);
    // The pool takes over config, and takes it only while inactive, so it has to be set before the
    // pool is activated.
    return gst_buffer_pool_set_config(state.pool.get(), config) && gst_buffer_pool_set_active(state.pool.get(), TRUE);
}

gboolean stop(GstBaseSrc *source)
{
    State &state = stateOf(source);
    if (state.pool)
        gst_buffer_pool_set_active(state.pool.get(), FALSE);
    state.pool.reset();
    return TRUE;
}

// Called from outside the streaming thread. The flag is set before the wake; the other way round,
// create() could wake, find nothing to do and sleep again.
gboolean unlock(GstBaseSrc *source)
{
    State &state = stateOf(source);
    state.flushing = true;
    wakeUp(state);
    return TRUE;
}

gboolean unlockStop(GstBaseSrc *source)
{
    State &state = stateOf(source);
    state.flushing = false;
    // A wake left over from unlock() would end the next poll() for nothing. A request drained with
    // it is not lost, as wanted stays set.
    drainWake(state);
    return TRUE;
}

// GObject frees the instance without running C++ destructors, so State is deleted by hand; the
// parent's finalize still has to run after it.
void finalize(GObject *object)
{
    State *state = reinterpret_cast<Source *>(object)->state;
    if (state->wake >= 0)
        close(state->wake);
    delete state;
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer)
{
    parentClass = static_cast<GstPushSrcClass *>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Marlox screen", "Source/Video",
                                          "The X screen, captured when it changes", "Marlox");
    static GstStaticPadTemplate pad = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                              GST_STATIC_CAPS("video/x-raw, format=(string)Y444"));
    gst_element_class_add_static_pad_template(element, &pad);
    GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
    base->get_caps = getCaps;
    base->start = start;
    base->stop = stop;
    base->unlock = unlock;
    base->unlock_stop = unlockStop;
    GST_PUSH_SRC_CLASS(klass)->create = create;
}

// Leaves capture, counters and info to be filled in by ScreenSource::create(), so an element made
// from the type alone cannot run.
void instanceInit(GTypeInstance *instance, gpointer)
{
    auto *source = reinterpret_cast<Source *>(instance);
    source->state = new State;
    source->state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    GstBaseSrc *base = GST_BASE_SRC(instance);
    gst_base_src_set_live(base, TRUE);
    gst_base_src_set_format(base, GST_FORMAT_TIME);
    // Pictures come at irregular moments, so the base class stamps each one with the running time
    // at which it is produced.
    gst_base_src_set_do_timestamp(base, TRUE);
}

GType sourceType()
{
    static const GType type = [] {
        GTypeInfo info{};
        info.class_size = sizeof(SourceClass);
        info.class_init = classInit;
        info.instance_size = sizeof(Source);
        info.instance_init = instanceInit;
        return g_type_register_static(GST_TYPE_PUSH_SRC, "MarloxScreenSource", &info, GTypeFlags(0));
    }();
    return type;
}

} // namespace

namespace ScreenSource {

GstElement *create(std::unique_ptr<X11ScreenCapture> capture, std::shared_ptr<Counters> counters, Refining refining)
{
    auto *element = static_cast<GstElement *>(g_object_new(sourceType(), "name", "screen", nullptr));
    State &state = stateOf(element);
    // This resets the whole info, so the frame rate and colorimetry have to be set after it; it
    // also needs capture before that is moved away.
    gst_video_info_set_format(&state.info, GST_VIDEO_FORMAT_Y444, guint(capture->width()), guint(capture->height()));
    // A ceiling, not a clock: the encoder's rate control counts its bits per picture against it.
    state.info.fps_n = 60;
    state.info.fps_d = 1;
    // These four describe to the decoding side what ScreenPixels computes (full range, BT.709
    // matrix), so they have to change together with its coefficients.
    state.info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
    state.info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT709;
    state.info.colorimetry.transfer = GST_VIDEO_TRANSFER_BT709;
    state.info.colorimetry.primaries = GST_VIDEO_COLOR_PRIMARIES_BT709;
    state.picture.assign(state.info.size, 0);
    state.capture = std::move(capture);
    state.counters = std::move(counters);
    state.refining = std::move(refining);
    return element;
}

// Does not wake create(): if that is waiting for the next repeat, it finds the flag when the wait
// ends and drops the repeat.
void settle(GstElement *source)
{
    stateOf(source).settled = true;
}

// Requests made before create() gets to them melt into one picture. Without damage it is the
// stored picture again, and it is paced like a change.
void requestFrame(GstElement *source)
{
    State &state = stateOf(source);
    state.wanted = true;
    wakeUp(state);
}

} // namespace ScreenSource
