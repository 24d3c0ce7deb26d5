/*
 * Turns the signals of a webrtcbin data channel, which come on GStreamer's threads, into Qt
 * signals of one object, and sends bytes or text the other way. watch() ties the signals to a
 * gate, bind() opens that gate onto the object and detach() shuts it. The _open and _closed flags,
 * changed in _setOpen() and detach(), keep opened() and closed() from repeating.
 */
#include "webrtc_channel.h"

namespace {

// The unchecked cast holds because bind() opens the gate with a WebRtcChannel and nothing else.
WebRtcChannel *self(QObject *target)
{
    return static_cast<WebRtcChannel *>(target);
}

} // namespace

WebRtcChannel::WebRtcChannel(const QString &label, QObject *parent)
    : DataChannel(parent)
    , _label(label)
{}

WebRtcChannel::~WebRtcChannel()
{
    detach();
}

std::shared_ptr<CallbackGate> WebRtcChannel::watch(GstWebRTCDataChannel *channel)
{
    auto gate = CallbackGate::create();
    // Streaming threads: copy, post, return.
    CallbackGate::connect(
        channel, "on-open",
        +[](GstWebRTCDataChannel *, gpointer data) {
            CallbackGate::of(data).post([](QObject *target) { self(target)->_setOpen(true); });
        },
        gate);
    CallbackGate::connect(
        channel, "on-close",
        +[](GstWebRTCDataChannel *, gpointer data) {
            CallbackGate::of(data).post([](QObject *target) { self(target)->_setOpen(false); });
        },
        gate);
    CallbackGate::connect(
        channel, "on-error",
        +[](GstWebRTCDataChannel *, GError *, gpointer data) {
            CallbackGate::of(data).post([](QObject *target) { self(target)->_setOpen(false); });
        },
        gate);
    CallbackGate::connect(
        channel, "on-message-data",
        +[](GstWebRTCDataChannel *, GBytes *bytes, gpointer data) {
            gsize size = 0;
            // Null bytes leave size at 0, so the message arrives as an empty array.
            const auto *start = static_cast<const char *>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
            CallbackGate::of(data).post(
                [copy = QByteArray(start, qsizetype(size))](QObject *target) { emit self(target)->received(copy); });
        },
        gate);
    CallbackGate::connect(
        channel, "on-message-string",
        +[](GstWebRTCDataChannel *, gchar *text, gpointer data) {
            CallbackGate::of(data).post([copy = QString::fromUtf8(text ? text : "")](QObject *target) {
                emit self(target)->textReceived(copy);
            });
        },
        gate);
    CallbackGate::connect(
        channel, "on-buffered-amount-low",
        +[](GstWebRTCDataChannel *, gpointer data) {
            CallbackGate::of(data).post([](QObject *target) { emit self(target)->bufferedAmountLow(); });
        },
        gate);
    return gate;
}

void WebRtcChannel::bind(GstWebRTCDataChannel *channel, const std::shared_ptr<CallbackGate> &gate)
{
    // An object is bound once: a second channel neither replaces the first nor has its gate
    // opened.
    if (_channel || !channel)
        return;
    _channel = Gst::addRef(channel);
    _gate = gate;
    _gate->open(this);
    // A threshold asked for before there was a channel was only remembered; it takes effect here.
    setLowThreshold(_lowThreshold);
    // A received channel may be open already; its "on-open" then came before the watch.
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "ready-state", &state, nullptr);
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        _gate->post([](QObject *target) { self(target)->_setOpen(true); });
}

void WebRtcChannel::detach()
{
    // The gate is shut first, so the closing is reported by hand below, and only for a channel
    // that was open.
    if (_gate)
        _gate->close();
    if (_open) {
        _open = false;
        _closed = true;
        emit closed();
    }
}

void WebRtcChannel::_setOpen(bool open)
{
    // Repeats are dropped: an "on-error" followed by "on-close" gives one closed(), and the open
    // state posted by bind() may meet an "on-open" as well. Once an open channel has closed, it
    // does not open again.
    if (open == _open || (open && _closed))
        return;
    _open = open;
    if (open) {
        emit opened();
    } else {
        _closed = true;
        emit closed();
    }
}

bool WebRtcChannel::send(const QByteArray &bytes)
{
    if (!_open || !_channel || bytes.size() > maxMessageBytes)
        return false;
    Gst::Bytes data(g_bytes_new(bytes.constData(), gsize(bytes.size())));
    GError *raw = nullptr;
    const bool sent = gst_webrtc_data_channel_send_data_full(_channel.get(), data.get(), &raw);
    Gst::Error error(raw);
    return sent;
}

bool WebRtcChannel::sendText(const QString &text)
{
    // The limit counts UTF-8 bytes, not characters: "é" counts as 2.
    const QByteArray utf8 = text.toUtf8();
    if (!_open || !_channel || utf8.size() > maxMessageBytes)
        return false;
    GError *raw = nullptr;
    const bool sent = gst_webrtc_data_channel_send_string_full(_channel.get(), utf8.constData(), &raw);
    Gst::Error error(raw);
    return sent;
}

qint64 WebRtcChannel::bufferedAmount() const
{
    if (!_channel)
        return 0;
    guint64 amount = 0;
    g_object_get(_channel.get(), "buffered-amount", &amount, nullptr);
    return qint64(amount);
}

void WebRtcChannel::setLowThreshold(qint64 bytes)
{
    // A negative threshold becomes 0, which also keeps the unsigned conversion below from wrapping
    // to a huge value.
    _lowThreshold = qMax<qint64>(bytes, 0);
    if (_channel)
        g_object_set(_channel.get(), "buffered-amount-low-threshold", guint64(qMax<qint64>(bytes, 0)), nullptr);
}
