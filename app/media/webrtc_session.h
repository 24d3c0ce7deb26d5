#pragma once

#include "live/peer_session.h"
#include "media/callback_gate.h"
#include "media/gst_ref.h"
#include "media/media_branch.h"

#include <QHash>
#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

class WebRtcChannel;

// One live session's peer connection: a pipeline around webrtcbin (bundled, reliable ordered data
// channels, ICE servers from the signaling server, UPnP off, a receive jitter buffer of at most 50 ms
// with retransmission, NACK on every transceiver) and the media branches its kind names.
class WebRtcSession final : public PeerSession {
    Q_OBJECT

public:
    // Builds the pipeline; when it cannot, problem() says why, the session is Failed and start() reports it.
    WebRtcSession(const PeerSessionConfig &config, QObject *parent);
    ~WebRtcSession() override;

    PeerRole role() const override { return _config.role; }
    State state() const override { return _state; }
    void start() override;
    bool setRemoteDescription(const QString &type, const QString &sdp) override;
    void addRemoteCandidate(int sdpMLineIndex, const QString &candidate) override;
    DataChannel *channel(const QString &label) override;
    QObject *branch(const QString &name) const override;
    void close() override;

    QString problem() const { return _problem; }
    // Pipelines of sessions that exist now, in this process.
    static int alive() { return _alive.load(); }
    // Closes every session of this process (the application quits); returns how many there were.
    static int closeAll();

    // The receive jitter buffer's length: webrtcbin's default (200 ms) is far too slow for a desktop.
    static constexpr int receiveLatencyMs = 50;

private:
    bool _build();
    void _createChannel(WebRtcChannel *channel);
    void _onNegotiationNeeded();
    void _onReceivedChannel(GstWebRTCDataChannel *channel, const std::shared_ptr<CallbackGate> &gate);
    void _setState(State state);
    void _fail(const QString &message);
    // Nothing more is reported; the pipeline goes to the reaper.
    void _teardown();

    const PeerSessionConfig _config;
    std::shared_ptr<CallbackGate> _gate;
    Gst::Ref<GstElement> _pipeline;
    GstElement *_webrtc = nullptr; // owned by the pipeline
    struct Branches {
        PeerRole role;
        std::vector<std::pair<QString, std::shared_ptr<MediaBranch>>> list;
    };
    std::shared_ptr<Branches> _branches;
    QHash<QString, QPointer<QObject>> _faces;
    QHash<QString, WebRtcChannel *> _channels;
    State _state = State::New;
    QString _problem;
    bool _started = false;
    bool _offered = false;
    bool _closed = false;

    static std::atomic<int> _alive;
};
