#pragma once

#include "live/peer_session.h"
#include "media/callback_gate.h"
#include "media/gst_ref.h"

#include <memory>

// A DataChannel over one of webrtcbin's data channels. The object exists from the moment a label is asked
// for; it is bound to the GStreamer channel when there is one (created here on the host, or arrived from
// the host on the viewer). Everything the GStreamer channel reports reaches it through its gate, on the UI
// thread; what arrives before it is bound waits in the gate, so nothing is lost.
class WebRtcChannel final : public DataChannel {
    Q_OBJECT

public:
    WebRtcChannel(const QString &label, QObject *parent);
    ~WebRtcChannel() override;

    // Connects the GStreamer channel's signals to a gate that holds their events until bind(): safe on any
    // thread, and called on the streaming thread that announced a received channel so that no message is
    // missed.
    static std::shared_ptr<CallbackGate> watch(GstWebRTCDataChannel *channel);
    // Takes a reference to `channel`, whose events `gate` (from watch()) has held so far.
    void bind(GstWebRTCDataChannel *channel, const std::shared_ptr<CallbackGate> &gate);
    bool isBound() const { return bool(_channel); }
    // The session is going: nothing more is reported.
    void detach();

    QString label() const override { return _label; }
    bool isOpen() const override { return _open; }
    bool send(const QByteArray &bytes) override;
    bool sendText(const QString &text) override;
    qint64 bufferedAmount() const override;
    void setLowThreshold(qint64 bytes) override;

private:
    void _setOpen(bool open);

    const QString _label;
    Gst::Ref<GstWebRTCDataChannel> _channel;
    std::shared_ptr<CallbackGate> _gate;
    qint64 _lowThreshold = 0;
    bool _open = false;
    bool _closed = false;
};
