#include "screen_branch.h"

#include "live/screen_share.h"
#include "media/callback_gate.h"
#include "media/portal_screen_cast.h"
#include "media/screen_canvas.h"
#include "media/screen_source.h"
#include "media/x11_screen_capture.h"
#include "media/xtest_injector.h"

#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <unistd.h>

namespace {

struct CapsUnref {
    void operator()(GstCaps *caps) const { gst_caps_unref(caps); }
};
using Caps = std::unique_ptr<GstCaps, CapsUnref>;

// What a missing element costs, in words, with the Debian package that has it.
QString lacking(const char *element, const char *package)
{
    return QStringLiteral("GStreamer lacks %1 (install %2)").arg(QLatin1String(element), QLatin1String(package));
}

struct Needed {
    const char *element;
    const char *package;
};

// The first of `elements` this machine lacks, in words; empty when it has them all.
template <std::size_t N> QString firstMissing(const std::array<Needed, N> &elements)
{
    for (const Needed &need : elements) {
        if (!Gst::Ref<GstElementFactory>(gst_element_factory_find(need.element)))
            return lacking(need.element, need.package);
    }
    return {};
}

// ---- host ----

class ShareFace final : public ScreenShare {
public:
    explicit ShareFace(std::shared_ptr<ScreenSource::Counters> counters)
        : _counters(std::move(counters))
        , _tick(new QTimer(this))
    {
        // Four looks a second: the first picture, and the pictures of the last second.
        _tick->setInterval(250);
        connect(_tick, &QTimer::timeout, this, [this] {
            const uint64_t frames = _counters->frames;
            _history[_next++ % _history.size()] = frames;
            _perSecond = int(frames - _history[_next % _history.size()]);
            if (frames > 0 && !_announced && _problem.isEmpty()) {
                _announced = true;
                emit capturing(_size);
            }
        });
    }

    void start(QSize size, std::unique_ptr<XTestInjector> injector, const QString &controlProblem)
    {
        _size = size;
        _injector = std::move(injector);
        _controlProblem = controlProblem;
        _tick->start();
    }
    void setProblem(const QString &problem) { _problem = problem; }
    // The screen cannot be shared after all (the portal was declined, its stream ended).
    void fail(const QString &problem)
    {
        _problem = problem;
        emit failed(problem);
    }

    QString problem() const override { return _problem; }
    QSize screenSize() const override { return _size; }
    int framesPerSecond() const override { return _perSecond; }
    QString controlProblem() const override { return _controlProblem; }

    void inject(const InputWire::Event &event) override
    {
        if (!_injector)
            return;
        const auto map = [](int value, int from, int to) {
            return from <= 0 ? 0 : int((qint64(value) * to + from / 2) / from);
        };
        const QSize screen = _injector->screenSize();
        switch (event.kind) {
        case InputWire::Kind::Pointer:
            _injector->moveTo(map(event.x, event.width, screen.width()), map(event.y, event.height, screen.height()));
            break;
        case InputWire::Kind::Button:
            _injector->moveTo(map(event.x, event.width, screen.width()), map(event.y, event.height, screen.height()));
            _injector->button(event.button, event.down);
            break;
        case InputWire::Kind::Wheel:
            _wheel(event.dx, event.dy);
            break;
        case InputWire::Kind::Key:
            _injector->key(event.keysym, event.code, event.down);
            break;
        case InputWire::Kind::Release:
            _injector->releaseAll();
            break;
        case InputWire::Kind::Malformed:
        case InputWire::Kind::Control:
            return;
        }
        _injector->flush();
    }

    void releaseAll() override
    {
        if (_injector)
            _injector->releaseAll();
    }

private:
    // A notch is 120; what is left of a turn waits for the rest of it. X buttons 4 and 5 turn the wheel up
    // and down, 6 and 7 left and right.
    void _wheel(int dx, int dy)
    {
        _wheelX += dx;
        _wheelY += dy;
        const auto clicks = [this](int &turn, int positive, int negative) {
            // At most a few dozen clicks for one message: a flood of turns is cut short.
            for (int i = 0; i < 100 && std::abs(turn) >= 120; ++i) {
                const int button = turn > 0 ? positive : negative;
                _injector->button(button, true);
                _injector->button(button, false);
                turn += turn > 0 ? -120 : 120;
            }
            turn = std::clamp(turn, -119, 119);
        };
        clicks(_wheelY, 4, 5);
        clicks(_wheelX, 6, 7);
    }

    std::shared_ptr<ScreenSource::Counters> _counters;
    QTimer *_tick;
    std::array<uint64_t, 5> _history{};
    std::size_t _next = 0;
    int _perSecond = 0;
    bool _announced = false;
    QSize _size;
    QString _problem;
    QString _controlProblem;
    std::unique_ptr<XTestInjector> _injector;
    int _wheelX = 0;
    int _wheelY = 0;
};

// Watches webrtcbin: once the other desk is connected, one more picture goes out. The first ones went out
// before anyone could receive them; if the keyframe among them was lost, the viewer asks for another.
struct PictureOnConnect {
    Gst::Ref<GstElement> source;
};

class HostBranch final : public MediaBranch {
public:
    bool attach(const BranchContext &context, QString *) override
    {
        auto counters = std::make_shared<ScreenSource::Counters>();
        _face = new ShareFace(counters);
        if (const QString missing = firstMissing(std::array<Needed, 2>{
                {{"x264enc", "gstreamer1.0-plugins-ugly"}, {"rtph264pay", "gstreamer1.0-plugins-good"}}});
            !missing.isEmpty()) {
            _face->setProblem(QStringLiteral("This desk cannot share its screen: %1.").arg(missing));
            _face->start({}, nullptr, QStringLiteral("This desk cannot be controlled without its screen."));
            return true;
        }
        // A Wayland session's X server (Xwayland) sees only the programs that use it, not the screen: there,
        // the portal.
        const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                             !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        QString why;
        std::unique_ptr<X11ScreenCapture> capture = wayland ? nullptr : X11ScreenCapture::open(QString(), &why);
        if (!capture) {
            if (PortalScreenCast::available())
                return _attachPortal(context, counters);
            if (wayland)
                why = QStringLiteral("this Wayland session has no screen-sharing portal (xdg-desktop-portal)");
            else
                why += QStringLiteral(", and there is no screen-sharing portal (xdg-desktop-portal)");
            _face->setProblem(QStringLiteral("This desk cannot share its screen: %1.").arg(why));
            _face->start({}, nullptr, QStringLiteral("This desk cannot be controlled without its screen."));
            return true;
        }
        const QSize size(capture->width(), capture->height());
        GstElement *encoder = _makeEncoder();
        // A still screen is refined with a higher bit rate: the rate control lowers its quantizer at once.
        auto refining = std::make_shared<std::atomic<bool>>(false);
        GstElement *source = ScreenSource::create(std::move(capture), counters, [encoder, refining](bool now) {
            *refining = now;
            g_object_set(encoder, "bitrate", guint(now ? stillBitrateKbps : screenBitrateKbps), "vbv-buf-capacity",
                         guint(now ? stillRateBufferMs : screenRateBufferMs), nullptr);
        });
        gst_bin_add(context.pipeline, source);
        if (!_linkEncoder(context, source, encoder))
            return true;

        // A keyframe asked for (the viewer's PLI, on its way upstream) is sent at once, even from a still
        // screen that would send nothing.
        Gst::Ref<GstPad> encoded(gst_element_get_static_pad(encoder, "src"));
        gst_pad_add_probe(
            encoded.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
            +[](GstPad *, GstPadProbeInfo *info, gpointer data) {
                if (gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info)))
                    ScreenSource::requestFrame(static_cast<GstElement *>(data));
                return GST_PAD_PROBE_OK;
            },
            gst_object_ref(source), gst_object_unref);
        g_signal_connect_data(
            context.webrtc, "notify::connection-state",
            G_CALLBACK(+[](GstElement *webrtc, GParamSpec *, gpointer data) {
                GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
                g_object_get(webrtc, "connection-state", &state, nullptr);
                if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
                    ScreenSource::requestFrame(static_cast<PictureOnConnect *>(data)->source.get());
            }),
            new PictureOnConnect{Gst::addRef(source)},
            [](gpointer data, GClosure *) { delete static_cast<PictureOnConnect *>(data); }, GConnectFlags(0));

        // Repeats that come out of the encoder next to empty add nothing more: the refinement has settled.
        struct Settling {
            Gst::Ref<GstElement> source;
            std::shared_ptr<std::atomic<bool>> refining;
            int empty = 0;
        };
        gst_pad_add_probe(
            encoded.get(), GST_PAD_PROBE_TYPE_BUFFER,
            +[](GstPad *, GstPadProbeInfo *info, gpointer data) {
                auto *settling = static_cast<Settling *>(data);
                const bool empty = *settling->refining && gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)) < 512;
                settling->empty = empty ? settling->empty + 1 : 0;
                if (settling->empty >= 2)
                    ScreenSource::settle(settling->source.get());
                return GST_PAD_PROBE_OK;
            },
            new Settling{Gst::addRef(source), refining, 0},
            [](gpointer data) { delete static_cast<Settling *>(data); });
        QString controlProblem;
        std::unique_ptr<XTestInjector> injector = XTestInjector::open(QString(), &controlProblem);
        if (!injector)
            controlProblem = QStringLiteral("This desk cannot be controlled: %1.").arg(controlProblem);
        _face->start(size, std::move(injector), controlProblem);
        return true;
    }

    QObject *face() override { return _face; }

private:
    static GstElement *_makeEncoder()
    {
        GstElement *encoder = gst_element_factory_make("x264enc", "screen-encoder");
        gst_util_set_object_arg(G_OBJECT(encoder), "tune", "zerolatency");
        gst_util_set_object_arg(G_OBJECT(encoder), "speed-preset", "ultrafast");
        g_object_set(encoder, "bitrate", guint(screenBitrateKbps), "vbv-buf-capacity", guint(screenRateBufferMs),
                     // Keyframes when the viewer asks (after a loss), not on a schedule.
                     "key-int-max", guint(1 << 20), "threads", guint(4),
                     // The quantizer may move far from one picture to the next: from a refined still screen
                     // to a fast change and back.
                     "qp-step", guint(20), nullptr);
        return encoder;
    }

    // `first` (in the pipeline) -> the encoder -> 4:4:4 High profile -> RTP with NACK and PLI -> webrtcbin,
    // sending only. False, with the problem told, when it does not link.
    bool _linkEncoder(const BranchContext &context, GstElement *first, GstElement *encoder)
    {
        GstElement *profile = gst_element_factory_make("capsfilter", nullptr);
        GstElement *payloader = gst_element_factory_make("rtph264pay", nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        // The parameter sets before every keyframe, each picture sent at once.
        gst_util_set_object_arg(G_OBJECT(payloader), "aggregate-mode", "zero-latency");
        g_object_set(payloader, "config-interval", -1, "mtu", guint(1200), nullptr);
        // 4:4:4 (the payloader would propose Baseline first, which cannot carry it).
        const Caps highProfile(gst_caps_new_simple("video/x-h264", "profile", G_TYPE_STRING, "high-4:4:4", nullptr));
        g_object_set(profile, "caps", highProfile.get(), nullptr);
        const Caps caps(videoSendCaps("H264", 96));
        g_object_set(filter, "caps", caps.get(), nullptr);
        gst_bin_add_many(context.pipeline, encoder, profile, payloader, filter, nullptr);
        Gst::Ref<GstPad> sink(gst_element_request_pad_simple(context.webrtc, "sink_%u"));
        Gst::Ref<GstPad> filtered(gst_element_get_static_pad(filter, "src"));
        if (!gst_element_link_many(first, encoder, profile, payloader, filter, nullptr) || !sink ||
            gst_pad_link(filtered.get(), sink.get()) != GST_PAD_LINK_OK) {
            _face->setProblem(QStringLiteral("This desk cannot share its screen: its video pipeline does not link."));
            _face->start({}, nullptr, QStringLiteral("This desk cannot be controlled without its screen."));
            return false;
        }
        GstWebRTCRTPTransceiver *rawTransceiver = nullptr;
        g_object_get(sink.get(), "transceiver", &rawTransceiver, nullptr);
        if (Gst::Ref<GstWebRTCRTPTransceiver> transceiver(rawTransceiver); transceiver) {
            g_object_set(transceiver.get(), "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
            // What it sends is known before the first picture (which the portal may give much later).
            g_object_set(transceiver.get(), "codec-preferences", caps.get(), nullptr);
        }
        return true;
    }

    // No X server: the portal asks the local user, then pipewiresrc joins the pipeline in front of the
    // conversion to 4:4:4. Input has no way in without an X server.
    bool _attachPortal(const BranchContext &context, const std::shared_ptr<ScreenSource::Counters> &counters)
    {
        if (const QString missing = firstMissing(std::array<Needed, 2>{
                {{"pipewiresrc", "gstreamer1.0-pipewire"}, {"videoconvert", "gstreamer1.0-plugins-base"}}});
            !missing.isEmpty()) {
            _face->setProblem(QStringLiteral("This desk cannot share its screen: %1.").arg(missing));
            _face->start({}, nullptr, QStringLiteral("This desk cannot be controlled without its screen."));
            return true;
        }
        GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement *format = gst_element_factory_make("capsfilter", nullptr);
        const Caps y444(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "Y444", nullptr));
        g_object_set(format, "caps", y444.get(), nullptr);
        gst_bin_add_many(context.pipeline, convert, format, nullptr);
        if (!gst_element_link(convert, format) || !_linkEncoder(context, format, _makeEncoder()))
            return true;
        // Every picture counts for the face's figures.
        Gst::Ref<GstPad> input(gst_element_get_static_pad(convert, "sink"));
        gst_pad_add_probe(
            input.get(), GST_PAD_PROBE_TYPE_BUFFER,
            +[](GstPad *, GstPadProbeInfo *, gpointer data) {
                ++static_cast<ScreenSource::Counters *>(data)->frames;
                return GST_PAD_PROBE_OK;
            },
            new std::shared_ptr<ScreenSource::Counters>(counters),
            [](gpointer data) { delete static_cast<std::shared_ptr<ScreenSource::Counters> *>(data); });
        _face->start({}, nullptr,
                     QStringLiteral("This desk cannot be controlled: it has no X server (a Wayland session)."));
        auto *portal = new PortalScreenCast(_face);
        Gst::Ref<GstElement> pipeline = Gst::addRef(GST_ELEMENT(context.pipeline));
        Gst::Ref<GstElement> into = Gst::addRef(convert);
        ShareFace *face = _face;
        QObject::connect(portal, &PortalScreenCast::failed, face, [face](const QString &problem) {
            face->fail(QStringLiteral("This desk cannot share its screen: %1.").arg(problem));
        });
        QObject::connect(
            portal, &PortalScreenCast::started, face,
            [face, pipeline = std::shared_ptr<GstElement>(pipeline.release(), Gst::ObjectUnref()),
             into = std::shared_ptr<GstElement>(into.release(), Gst::ObjectUnref())](int fd, quint32 node) {
                // The session may be on its way out by now.
                if (GST_STATE_TARGET(pipeline.get()) != GST_STATE_PLAYING) {
                    close(fd);
                    return;
                }
                GstElement *source = gst_element_factory_make("pipewiresrc", "screen");
                g_object_set(source, "fd", fd, "path", QByteArray::number(node).constData(), "do-timestamp", TRUE,
                             // A still screen is sent again now and then, so that it refines.
                             "keepalive-time", 250, nullptr);
                gst_bin_add(GST_BIN(pipeline.get()), source);
                if (!gst_element_link(source, into.get())) {
                    face->fail(QStringLiteral("This desk cannot share its screen: the portal's stream does not link."));
                    return;
                }
                gst_element_sync_state_with_parent(source);
            });
        portal->start();
        return true;
    }

    ShareFace *_face = nullptr;
};

// ---- viewer ----

class StreamFace final : public ScreenStream {
public:
    StreamFace()
        : _gate(CallbackGate::create())
    {
        _gate->open(this);
    }
    ~StreamFace() override { _gate->close(); }

    std::shared_ptr<CallbackGate> gate() const { return _gate; }

private:
    std::shared_ptr<CallbackGate> _gate;
};

// What the appsink's callback holds: the way to the face, the canvas that makes the pictures, and how many
// pictures are on their way to the window.
struct Delivery {
    std::shared_ptr<CallbackGate> gate;
    ScreenCanvas canvas;
    std::shared_ptr<std::atomic<int>> inFlight = std::make_shared<std::atomic<int>>(0);
};

GstFlowReturn newSample(GstAppSink *sink, gpointer data)
{
    auto *delivery = static_cast<Delivery *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    // The window paints the newest picture; when it falls behind, pictures beyond two in flight are skipped
    // rather than queued (the next one is compared with the last one taken, so its changes include theirs).
    if (delivery->inFlight->load() >= 2) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    std::optional<ScreenFrame> frame = delivery->canvas.take(sample);
    if (!frame)
        return GST_FLOW_OK;
    ++*delivery->inFlight;
    delivery->gate->post([frame = std::move(*frame), inFlight = delivery->inFlight](QObject *target) {
        --*inFlight;
        emit static_cast<StreamFace *>(target)->frame(frame);
    });
    return GST_FLOW_OK;
}

// Nothing reaches the decoder before a whole keyframe: a picture predicted from one it never had, or had only
// part of, would show grey where it is missing. Until one has come, a keyframe is asked for (the other desk hears a
// PLI) a few times a second while packets arrive, whether or not the depayloader lets any picture through (it drops
// what it cannot use and says nothing).
struct FirstKeyframe {
    std::atomic<bool> seen{false};
    std::atomic<gint64> askedAt{0};
};
using SharedKeyframe = std::shared_ptr<FirstKeyframe>;

GstPadProbeReturn askForKeyframe(GstPad *pad, GstPadProbeInfo *, gpointer data)
{
    FirstKeyframe &gate = **static_cast<SharedKeyframe *>(data);
    if (gate.seen)
        return GST_PAD_PROBE_REMOVE;
    const gint64 now = g_get_monotonic_time();
    if (now - gate.askedAt > 250 * 1000) {
        gate.askedAt = now;
        gst_pad_push_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    }
    return GST_PAD_PROBE_OK;
}

// Whether a keyframe holds its first slice (an IDR slice that starts at macroblock 0: its first bit, the
// ue(v) code of 0, is a one); one that began before the connection did has lost it. Length-prefixed NAL
// units (what the depayloader makes), or start codes.
bool beginsWhole(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const auto firstSlice = [](const guint8 *unit, gsize length) {
        return length >= 2 && (unit[0] & 0x1F) == 5 && (unit[1] & 0x80) != 0;
    };
    bool found = false;
    const guint8 *data = map.data;
    const gsize size = map.size;
    if (size >= 4 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1))) {
        for (gsize i = 0; i + 4 < size && !found; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
                found = firstSlice(data + i + 3, size - i - 3);
        }
    } else {
        for (gsize at = 0; at + 4 < size && !found;) {
            const gsize length = (gsize(data[at]) << 24) | (gsize(data[at + 1]) << 16) | (gsize(data[at + 2]) << 8) |
                                 gsize(data[at + 3]);
            found = firstSlice(data + at + 4, std::min<gsize>(length, size - at - 4));
            at += 4 + length;
        }
    }
    gst_buffer_unmap(buffer, &map);
    return found;
}

GstPadProbeReturn awaitKeyframe(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    FirstKeyframe &gate = **static_cast<SharedKeyframe *>(data);
    if (gate.seen)
        return GST_PAD_PROBE_REMOVE;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) && beginsWhole(buffer)) {
        gate.seen = true;
        return GST_PAD_PROBE_REMOVE;
    }
    return GST_PAD_PROBE_DROP;
}

class ViewerBranch final : public MediaBranch {
public:
    bool attach(const BranchContext &, QString *problem) override
    {
        const QString missing = firstMissing(std::array<Needed, 3>{{{"rtph264depay", "gstreamer1.0-plugins-good"},
                                                                    {"avdec_h264", "gstreamer1.0-libav"},
                                                                    {"videoconvert", "gstreamer1.0-plugins-base"}}});
        if (!missing.isEmpty()) {
            *problem = QStringLiteral("This desk cannot show the other desk's screen: %1.").arg(missing);
            return false;
        }
        _face = new StreamFace;
        _gate = _face->gate();
        return true;
    }

    bool takeIncomingPad(const BranchContext &context, GstPad *pad) override
    {
        const Caps caps(gst_pad_get_current_caps(pad));
        const GstStructure *structure = caps ? gst_caps_get_structure(caps.get(), 0) : nullptr;
        const char *encoding = structure ? gst_structure_get_string(structure, "encoding-name") : nullptr;
        if (!encoding || g_ascii_strcasecmp(encoding, "H264") != 0)
            return false;
        GstElement *depayloader = gst_element_factory_make("rtph264depay", nullptr);
        GstElement *decoder = gst_element_factory_make("avdec_h264", nullptr);
        GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement *sink = gst_element_factory_make("appsink", "screen-sink");
        if (!depayloader || !decoder || !convert || !sink) {
            for (GstElement *element : {depayloader, decoder, convert, sink}) {
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            }
            return false;
        }
        tuneDepayloader(depayloader);
        tuneDecoder(decoder);
        gst_util_set_object_arg(G_OBJECT(decoder), "thread-type", "slice");
        // A picture the decoder had to patch up (a slice lost: grey in its place) is not shown; the next
        // whole one is.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "output-corrupt"))
            g_object_set(decoder, "output-corrupt", FALSE, nullptr);
        // 4:4:4 as it is sent (the conversion passes it through); the canvas makes the window's pixels.
        const Caps pixels(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "Y444", nullptr));
        g_object_set(sink, "caps", pixels.get(), "sync", FALSE, "async", FALSE, "qos", FALSE, "enable-last-sample",
                     FALSE, "max-buffers", guint(2), nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new Delivery{_gate},
                                   [](gpointer data) { delete static_cast<Delivery *>(data); });
        gst_bin_add_many(context.pipeline, depayloader, decoder, convert, sink, nullptr);
        if (!gst_element_link_many(depayloader, decoder, convert, sink, nullptr))
            return false;
        for (GstElement *element : {sink, convert, decoder, depayloader})
            gst_element_sync_state_with_parent(element);
        Gst::Ref<GstPad> decoderInput(gst_element_get_static_pad(decoder, "sink"));
        const auto keyframe = std::make_shared<FirstKeyframe>();
        const auto freeShare = [](gpointer data) { delete static_cast<SharedKeyframe *>(data); };
        gst_pad_add_probe(decoderInput.get(), GST_PAD_PROBE_TYPE_BUFFER, awaitKeyframe, new SharedKeyframe(keyframe),
                          freeShare);
        Gst::Ref<GstPad> input(gst_element_get_static_pad(depayloader, "sink"));
        gst_pad_add_probe(input.get(), GST_PAD_PROBE_TYPE_BUFFER, askForKeyframe, new SharedKeyframe(keyframe),
                          freeShare);
        return gst_pad_link(pad, input.get()) == GST_PAD_LINK_OK;
    }

    QObject *face() override { return _face; }

private:
    StreamFace *_face = nullptr;
    std::shared_ptr<CallbackGate> _gate;
};

} // namespace

std::unique_ptr<MediaBranch> makeScreenBranch(PeerRole role)
{
    if (role == PeerRole::Host)
        return std::make_unique<HostBranch>();
    return std::make_unique<ViewerBranch>();
}
