/*
 * Runs one WebRTC peer connection: builds a pipeline around webrtcbin, negotiates it with the
 * other desk and hands out its data channels and media branches. The constructor builds, start()
 * sets the pipeline playing, and the descriptions and candidates then travel through
 * localDescription(), localCandidate(), setRemoteDescription() and addRemoteCandidate(). The host
 * makes the single offer; the viewer answers the offer it is given. GStreamer's callbacks post to
 * the session through its gate, so its state changes in one place, while the branch list is shared
 * with the streaming threads. Closing shuts the gate before the pipeline is given away.
 */
#include "webrtc_session.h"

#include "live/ice_server.h"
#include "media/pipeline_reaper.h"
#include "media/webrtc_channel.h"

#include <QSet>

#include <gst/sdp/sdp.h>

std::atomic<int> WebRtcSession::_alive{0};

namespace {

// The unchecked cast holds because the constructor opens the gate with the session itself.
WebRtcSession *self(QObject *target)
{
    return static_cast<WebRtcSession *>(target);
}

// What a promise's callback needs on whichever thread it runs: webrtcbin (a reference of its own) and the
// way back to the session.
struct PromiseContext {
    Gst::Ref<GstElement> webrtc;
    std::shared_ptr<CallbackGate> gate;
};

// The context lives as long as the promise: the destroy function deletes it when the promise goes,
// whether or not the callback ran. Each callback used here takes over the promise's reference in
// its first line, so the caller does not release it after emitting the signal.
GstPromise *newPromise(GstElement *webrtc, const std::shared_ptr<CallbackGate> &gate, GstPromiseChangeFunc func)
{
    return gst_promise_new_with_change_func(func, new PromiseContext{Gst::addRef(webrtc), gate},
                                            [](gpointer data) { delete static_cast<PromiseContext *>(data); });
}

// The error a promise was answered with, or an empty text.
QString promiseError(GstPromise *promise)
{
    // Inside a change callback the promise is already settled, so this returns at once. An
    // interrupted or expired promise has no reply to read and counts as an error.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return QStringLiteral("no answer");
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError *raw = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &raw, nullptr);
    Gst::Error error(raw);
    // An error field that holds no error still gives a text, because the callers take an empty
    // text for success.
    return error ? QString::fromUtf8(error->message) : QStringLiteral("refused");
}

// The local description in a create-offer or create-answer reply: set on webrtcbin, its text posted to
// the session.
void takeLocalDescription(GstPromise *raw, gpointer data, const char *field)
{
    Gst::Promise promise(raw);
    auto *context = static_cast<PromiseContext *>(data);
    const QString error = promiseError(promise.get());
    GstWebRTCSessionDescription *rawDescription = nullptr;
    // The reply is read only when it carries no error; otherwise rawDescription stays null and the
    // failure is posted below.
    if (const GstStructure *reply = gst_promise_get_reply(promise.get()); error.isEmpty() && reply)
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &rawDescription, nullptr);
    Gst::Description description(rawDescription);
    if (!description) {
        context->gate->post([error](QObject *target) {
            emit self(target)->failed(QStringLiteral("The live session could not be negotiated (%1).").arg(error));
        });
        return;
    }
    Gst::Promise done(gst_promise_new());
    // In WebRTC, setting the local description is what lets the gathering of ICE candidates begin,
    // so it is done here on the callback's thread, without a detour through the session.
    g_signal_emit_by_name(context->webrtc.get(), "set-local-description", description.get(), done.get());
    Gst::Text text(gst_sdp_message_as_text(description->sdp));
    // The field name doubles as the description's type: "offer" or "answer" is what
    // localDescription() passes on, and what setRemoteDescription() compares on the other side.
    context->gate->post([type = QString::fromLatin1(field), sdp = QString::fromUtf8(text.get())](QObject *target) {
        emit self(target)->localDescription(type, sdp);
    });
}

// The other desk's offer is set: the answer follows.
void remoteOfferSet(GstPromise *raw, gpointer data)
{
    Gst::Promise promise(raw);
    auto *context = static_cast<PromiseContext *>(data);
    if (const QString error = promiseError(promise.get()); !error.isEmpty()) {
        context->gate->post([error](QObject *target) {
            emit self(target)->failed(QStringLiteral("The other desk's offer was refused (%1).").arg(error));
        });
        return;
    }
    // An answer can only be made once the remote offer is set, hence this second promise from
    // within the first one's callback. It gets a context of its own, since the current one goes
    // with the current promise. The lambda is there because a promise callback has no room for the
    // field name.
    GstPromise *answer = newPromise(context->webrtc.get(), context->gate, [](GstPromise *promise, gpointer data) {
        takeLocalDescription(promise, data, "answer");
    });
    g_signal_emit_by_name(context->webrtc.get(), "create-answer", nullptr, answer);
}

void remoteAnswerSet(GstPromise *raw, gpointer data)
{
    Gst::Promise promise(raw);
    auto *context = static_cast<PromiseContext *>(data);
    // Success needs no further step: the answer ends the exchange, and the connection's progress
    // is reported through "notify::connection-state".
    if (const QString error = promiseError(promise.get()); !error.isEmpty()) {
        context->gate->post([error](QObject *target) {
            emit self(target)->failed(QStringLiteral("The other desk's answer was refused (%1).").arg(error));
        });
    }
}

// Sessions of this process that still hold a pipeline (UI thread only).
QSet<WebRtcSession *> &openSessions()
{
    static QSet<WebRtcSession *> sessions;
    return sessions;
}

// Counts from 1, so the pipelines of successive sessions bear different names.
int sessionNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

WebRtcSession::WebRtcSession(const PeerSessionConfig &config, QObject *parent)
    : PeerSession(parent)
    , _config(config)
    , _gate(CallbackGate::create())
    , _branches(std::make_shared<Branches>(Branches{config.role, {}}))
{
    // Opened before _build(), which connects webrtcbin's signals and the bus to this gate.
    _gate->open(this);
    if (!_build()) {
        // Set directly and without a signal: nobody can be connected to an object still under
        // construction. start() emits failed() with the stored problem instead.
        _state = State::Failed;
        if (_pipeline) {
            PipelineReaper::instance().retire(_pipeline.release());
            _webrtc = nullptr;
        }
    }
}

WebRtcSession::~WebRtcSession()
{
    _teardown();
}

void WebRtcSession::_teardown()
{
    // Set before the channels are detached: detach() emits closed() directly, and a slot that then
    // calls close() on the session finds it already closing and returns.
    _closed = true;
    // Shut before the pipeline is handed over, so that whatever GStreamer still reports while it
    // stops does not reach a session that is closing or being destroyed.
    _gate->close();
    for (WebRtcChannel *channel : std::as_const(_channels))
        channel->detach();
    // A second pass, such as the destructor after close(), finds no pipeline and skips this.
    if (_pipeline) {
        openSessions().remove(this);
        --_alive;
        PipelineReaper::instance().retire(_pipeline.release());
        // The pipeline owned webrtcbin, so the raw pointer must not outlive it here; the methods
        // that signal webrtcbin from outside test it for null.
        _webrtc = nullptr;
    }
}

bool WebRtcSession::_build()
{
    // The new pipeline's reference is floating: sunk, it is the one this session holds.
    _pipeline.reset(static_cast<GstElement *>(gst_object_ref_sink(
        gst_pipeline_new(QByteArray("marlox-session-" + QByteArray::number(sessionNumber())).constData()))));
    _webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!_webrtc) {
        _problem = QStringLiteral("Live sessions cannot start on this desk: GStreamer's webrtcbin is missing.");
        return false;
    }
    gst_bin_add(GST_BIN(_pipeline.get()), _webrtc);
    ++_alive;
    openSessions().insert(this);

    // Max-bundle carries all media and data over one transport, so only one path has to be found
    // between the desks.
    g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(receiveLatencyMs),
                 nullptr);
    // With the relay policy only TURN candidates are used, so a connection then depends on a TURN
    // server among those added below.
    if (_config.relayOnly)
        g_object_set(_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);

    bool haveStun = false;
    for (const IceServer &server : _config.iceServers) {
        for (const QString &url : server.urls) {
            const QByteArray uri = IceServers::webrtcUri(server, url).toUtf8();
            if (uri.startsWith("stun://")) {
                // webrtcbin takes one STUN server.
                if (!haveStun)
                    g_object_set(_webrtc, "stun-server", uri.constData(), nullptr);
                haveStun = true;
            } else if (uri.startsWith("turn")) {
                gboolean added = FALSE;
                g_signal_emit_by_name(_webrtc, "add-turn-server", uri.constData(), &added);
            }
        }
    }

    // No UPnP: the agent would ask the local network's router to open ports, and waits for its answer.
    GstWebRTCICE *rawIce = nullptr;
    g_object_get(_webrtc, "ice-agent", &rawIce, nullptr);
    Gst::Ref<GstWebRTCICE> ice(rawIce);
    // Both properties are looked up before use, because the ICE agent's class may differ and GLib
    // warns about a property that a class does not have.
    if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice.get()), "agent")) {
        GObject *rawAgent = nullptr;
        g_object_get(ice.get(), "agent", &rawAgent, nullptr);
        Gst::GRef<GObject> agent(rawAgent);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent.get()), "upnp"))
            g_object_set(agent.get(), "upnp", FALSE, nullptr);
    }

    // Loss must not break a picture: retransmission on the receiving jitter buffers, NACK on every
    // transceiver; a packet that stays lost is told downstream, so that the branches' depayloaders drop
    // what it broke and ask for a keyframe (tuneDepayloader). A packet is
    // asked for again once a later one shows it missing, never because it is "due": a screen that sends
    // only when it changes pauses for as long as it likes, and a packet expected on a clock would be
    // declared lost, and dropped when it came.
    if (Gst::Ref<GstElement> rtpbin(gst_bin_get_by_name(GST_BIN(_webrtc), "rtpbin")); rtpbin) {
        g_signal_connect(rtpbin.get(), "new-jitterbuffer",
                         G_CALLBACK(+[](GstElement *, GstElement *jitterbuffer, guint, guint, gpointer) {
                             g_object_set(jitterbuffer, "do-retransmission", TRUE, "rtx-next-seqnum", FALSE, "do-lost",
                                          TRUE, nullptr);
                         }),
                         nullptr);
    }
    // Connected before the branches attach further down, so that a transceiver which comes into
    // being with them passes through here too.
    g_signal_connect(_webrtc, "on-new-transceiver",
                     G_CALLBACK(+[](GstElement *, GstWebRTCRTPTransceiver *transceiver, gpointer) {
                         g_object_set(transceiver, "do-nack", TRUE, nullptr);
                     }),
                     nullptr);

    CallbackGate::connect(
        _webrtc, "on-negotiation-needed",
        +[](GstElement *, gpointer data) {
            CallbackGate::of(data).post([](QObject *target) { self(target)->_onNegotiationNeeded(); });
        },
        _gate);
    CallbackGate::connect(
        _webrtc, "on-ice-candidate",
        +[](GstElement *, guint mline, gchar *candidate, gpointer data) {
            // The candidate's text belongs to the signal emission, so it is copied before the
            // post. A null one becomes an empty text.
            CallbackGate::of(data).post([mline, text = QString::fromUtf8(candidate ? candidate : "")](QObject *target) {
                emit self(target)->localCandidate(int(mline), text);
            });
        },
        _gate);
    CallbackGate::connect(
        _webrtc, "on-data-channel",
        +[](GstElement *, GstWebRTCDataChannel *channel, gpointer data) {
            // Watched here, on the announcing thread, so that its first messages wait for the session.
            auto gate = WebRtcChannel::watch(channel);
            // The posted call may run after the signal has returned, so it holds a reference to
            // the channel. A shared_ptr carries it because the lambda may need to be copyable.
            std::shared_ptr<GstWebRTCDataChannel> held(static_cast<GstWebRTCDataChannel *>(gst_object_ref(channel)),
                                                       Gst::ObjectUnref());
            CallbackGate::of(data).post(
                [held, gate](QObject *target) { self(target)->_onReceivedChannel(held.get(), gate); });
        },
        _gate);
    CallbackGate::connect(
        _webrtc, "notify::connection-state",
        +[](GstElement *webrtc, GParamSpec *, gpointer data) {
            GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
            // Read here rather than in the posted call, so that each post carries the state as it
            // was at its notification, even if it has moved on since.
            g_object_get(webrtc, "connection-state", &state, nullptr);
            CallbackGate::of(data).post([state](QObject *target) {
                switch (state) {
                case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
                    self(target)->_setState(State::Connecting);
                    break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
                    self(target)->_setState(State::Connected);
                    break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
                    self(target)->_fail(QStringLiteral("The connection to the other desk failed."));
                    break;
                // New, disconnected and closed change nothing. A disconnected peer connection can
                // recover by itself in WebRTC; one that cannot is reported as failed.
                default:
                    break;
                }
            });
        },
        _gate);
    // Errors become a failure in words; nothing else of the bus is kept.
    Gst::Ref<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(_pipeline.get())));
    // A sync handler runs on whichever thread posts the message, so errors arrive without a GLib
    // main loop but must go through the gate. The handler has its own heap copy of the gate
    // pointer, deleted by the function given last.
    gst_bus_set_sync_handler(
        bus.get(),
        +[](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *raw = nullptr;
                gst_message_parse_error(message, &raw, nullptr);
                Gst::Error error(raw);
                CallbackGate::of(data).post(
                    [text = QString::fromUtf8(error ? error->message : "unknown error")](QObject *target) {
                        self(target)->_fail(QStringLiteral("The live session stopped: %1").arg(text));
                    });
            }
            // A handler that drops a message owns it.
            Gst::Message dropped(message);
            return GST_BUS_DROP;
        },
        new std::shared_ptr<CallbackGate>(_gate),
        [](gpointer data) { delete static_cast<std::shared_ptr<CallbackGate> *>(data); });

    const BranchContext context{_config.role, GST_BIN(_pipeline.get()), _webrtc};
    // Branches are attached in the order of the configuration, which is also the order in which
    // incoming pads are offered to them. One unknown or refused name fails the whole build.
    for (const QString &name : _config.mediaBranches) {
        const BranchRow *row = nullptr;
        for (const BranchRow &candidate : mediaBranches()) {
            if (name == QLatin1String(candidate.name))
                row = &candidate;
        }
        if (!row) {
            _problem = QStringLiteral("This desk cannot carry \"%1\" in a live session.").arg(name);
            return false;
        }
        std::unique_ptr<MediaBranch> branch = row->make(_config.role);
        // A branch may put its own reason into _problem; the general sentence below is used only
        // when it left none.
        if (!branch || !branch->attach(context, &_problem)) {
            if (_problem.isEmpty())
                _problem = QStringLiteral("This desk cannot carry \"%1\" in a live session.").arg(name);
            return false;
        }
        // The face is the branch's object for the rest of the application, looked up by name
        // through branch(). As a child of the session it is destroyed with it at the latest.
        if (QObject *face = branch->face()) {
            face->setParent(this);
            _faces.insert(name, face);
        }
        // The list is filled only here, before "pad-added" is connected and before start() sets
        // the pipeline playing. That is why streaming threads can read it without a lock; adding a
        // branch later would need one.
        _branches->list.emplace_back(name, std::move(branch));
    }
    // Received media: offered to the branches; a stream that none takes ends in a sink, so that it never
    // stalls the pipeline. The branches are shared with the streaming threads, which may still run this
    // after the session is gone.
    const auto padAdded = +[](GstElement *webrtc, GstPad *pad, gpointer data) {
        // Sink pads, on which media is sent, are announced by the same signal and are not for the
        // branches to receive.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        const auto &shared = *static_cast<std::shared_ptr<Branches> *>(data);
        // The parent is asked for instead of being taken from the session, which may be gone by
        // now. If webrtcbin has left its pipeline there is nothing to link to.
        Gst::Ref<GstBin> pipeline(GST_BIN(gst_element_get_parent(webrtc)));
        if (!pipeline)
            return;
        const BranchContext context{shared->role, pipeline.get(), webrtc};
        // The first branch that takes the pad ends the search, so two branches that accept the
        // same media are decided by their order.
        for (const auto &[name, branch] : shared->list) {
            if (branch->takeIncomingPad(context, pad))
                return;
        }
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        // Without async the sink does not make the pipeline wait for a first buffer, and without
        // sync it discards data as it comes instead of by the clock.
        g_object_set(sink, "async", FALSE, "sync", FALSE, nullptr);
        gst_bin_add(pipeline.get(), sink);
        // An element added to a running pipeline does not follow its state by itself; left as it
        // was made, it would refuse the data.
        gst_element_sync_state_with_parent(sink);
        Gst::Ref<GstPad> sinkPad(gst_element_get_static_pad(sink, "sink"));
        gst_pad_link(pad, sinkPad.get());
    };
    // The handler owns a heap copy of the shared pointer, freed when the signal is disconnected.
    // The branches therefore live as long as the handler can run.
    g_signal_connect_data(
        _webrtc, "pad-added", G_CALLBACK(padAdded), new std::shared_ptr<Branches>(_branches),
        [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<Branches> *>(data); }, GConnectFlags(0));
    return true;
}

void WebRtcSession::start()
{
    // A failed session reports its problem on every call, so a caller may connect its slots after
    // construction and still learn why.
    if (_state == State::Failed) {
        emit failed(_problem);
        return;
    }
    if (_started || _closed)
        return;
    // Set before the channels are created; from here on channel() creates the host's new ones at
    // once.
    _started = true;
    if (gst_element_set_state(_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _fail(QStringLiteral("The live session could not start its media."));
        return;
    }
    _setState(State::Connecting);
    // The host's channels go into its offer.
    if (_config.role == PeerRole::Host) {
        // Channels asked for before the start exist only as unbound objects. Creating them makes
        // webrtcbin ask for negotiation, which leads to the offer in _onNegotiationNeeded().
        for (WebRtcChannel *channel : std::as_const(_channels))
            _createChannel(channel);
    }
}

// webrtcbin may ask more than once, so _offered is set before the offer is requested and later
// calls return. The viewer does not offer: its answer comes from remoteOfferSet().
void WebRtcSession::_onNegotiationNeeded()
{
    // One offer per session, from the host; the channels added later are announced in band.
    if (_config.role != PeerRole::Host || _offered || _closed)
        return;
    _offered = true;
    GstPromise *promise = newPromise(
        _webrtc, _gate, [](GstPromise *promise, gpointer data) { takeLocalDescription(promise, data, "offer"); });
    g_signal_emit_by_name(_webrtc, "create-offer", nullptr, promise);
}

// True means that the text was a usable description and was handed to webrtcbin, not that it was
// accepted. A refusal comes later through failed(), from the promise's callback. False leaves the
// session as it was.
bool WebRtcSession::setRemoteDescription(const QString &type, const QString &sdp)
{
    if (_closed || !_webrtc || _state == State::Failed)
        return false;
    // Any type other than "offer" is handled as an answer.
    const bool offer = type == QLatin1String("offer");
    const QByteArray text = sdp.toUtf8();
    // GStreamer's parser takes almost any text; a description names its version first and has media.
    if (!text.startsWith("v=0"))
        return false;
    GstSDPMessage *rawSdp = nullptr;
    if (gst_sdp_message_new_from_text(text.constData(), &rawSdp) != GST_SDP_OK)
        return false;
    Gst::Sdp parsed(rawSdp);
    // A text of just "v=0" passes the check above and may well parse, but it has no media section
    // and is rejected here.
    if (gst_sdp_message_medias_len(parsed.get()) == 0)
        return false;
    // The new description takes ownership of the parsed message, hence release(): keeping it in
    // parsed as well would free it twice.
    Gst::Description description(gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, parsed.release()));

    GstPromise *promise = newPromise(_webrtc, _gate, offer ? remoteOfferSet : remoteAnswerSet);
    g_signal_emit_by_name(_webrtc, "set-remote-description", description.get(), promise);
    return true;
}

void WebRtcSession::addRemoteCandidate(int sdpMLineIndex, const QString &candidate)
{
    // A negative index would wrap in the unsigned conversion below: -1 would become 4294967295.
    if (_closed || !_webrtc || sdpMLineIndex < 0)
        return;
    // The temporary UTF-8 array lives until the end of the statement, and so through the whole
    // emission.
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(sdpMLineIndex), candidate.toUtf8().constData());
}

// One object per label, for the life of the session: asking again returns the same one. On the
// viewer, or on a host not yet started, it stays unbound until the GStreamer channel exists, so
// callers can connect their slots early.
DataChannel *WebRtcSession::channel(const QString &label)
{
    if (WebRtcChannel *existing = _channels.value(label))
        return existing;
    auto *created = new WebRtcChannel(label, this);
    _channels.insert(label, created);
    if (_config.role == PeerRole::Host && _started)
        _createChannel(created);
    return created;
}

void WebRtcSession::_createChannel(WebRtcChannel *channel)
{
    // A bound channel is left alone, so calling this twice for one label does not open a second
    // GStreamer channel.
    if (channel->isBound() || _closed || !_webrtc)
        return;
    // Reliable and ordered: no lifetime and no retransmission limit.
    Gst::Structure options(gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr));
    GstWebRTCDataChannel *raw = nullptr;
    g_signal_emit_by_name(_webrtc, "create-data-channel", channel->label().toUtf8().constData(), options.get(), &raw);
    Gst::Ref<GstWebRTCDataChannel> created(raw);
    if (!created) {
        _fail(QStringLiteral("The live session could not open its \"%1\" channel.").arg(channel->label()));
        return;
    }
    // Watched before it is bound, so that an event between the two waits in the gate.
    channel->bind(created.get(), WebRtcChannel::watch(created.get()));
}

void WebRtcSession::_onReceivedChannel(GstWebRTCDataChannel *received, const std::shared_ptr<CallbackGate> &gate)
{
    // Closing the gate gives up the events held since the channel was announced, as no object will
    // receive them.
    if (_closed) {
        gate->close();
        return;
    }
    gchar *rawLabel = nullptr;
    g_object_get(received, "label", &rawLabel, nullptr);
    Gst::Text label(rawLabel);
    const QString name = QString::fromUtf8(label ? label.get() : "");
    WebRtcChannel *channel = _channels.value(name);
    if (channel && channel->isBound()) {
        gate->close(); // a second channel of the same label: the first one stays
        return;
    }
    // The host may open a label nobody here has asked for yet. The object made now is what
    // channel() returns for that label later.
    if (!channel) {
        channel = new WebRtcChannel(name, this);
        _channels.insert(name, channel);
    }
    channel->bind(received, gate);
}

QObject *WebRtcSession::branch(const QString &name) const
{
    // Null for an unknown name, for a branch without a face, and for a face that has been
    // destroyed, since the table holds QPointers.
    return _faces.value(name);
}

// Failed and Closed are final here, so a late "connected" cannot revive a session. Equal states
// are dropped: start() already sets Connecting, and webrtcbin's own report of it emits nothing
// more.
void WebRtcSession::_setState(State state)
{
    if (_state == state || _state == State::Failed || _state == State::Closed)
        return;
    _state = state;
    emit stateChanged(state);
}

// The first failure counts; the errors that often follow it neither replace the message nor emit
// again. The message is stored before the signals, so that a slot of stateChanged() can already
// read problem(). The pipeline is kept until close() or the destructor.
void WebRtcSession::_fail(const QString &message)
{
    if (_state == State::Failed || _closed)
        return;
    _problem = message;
    _setState(State::Failed);
    emit failed(message);
}

void WebRtcSession::close()
{
    if (_closed)
        return;
    _teardown();
    // Assigned directly because _setState() would refuse to leave Failed, and a failed session
    // must be closable too. By the time the two signals go out, the pipeline is already given
    // away.
    _state = State::Closed;
    emit stateChanged(State::Closed);
    emit closed();
}

int WebRtcSession::closeAll()
{
    // Iterates over a copy, because each close() removes its session from the set through
    // _teardown().
    const QSet<WebRtcSession *> sessions = openSessions();
    for (WebRtcSession *session : sessions)
        session->close();
    return int(sessions.size());
}
