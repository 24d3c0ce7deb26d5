#pragma once

#include "core_export.h"
#include "live/peer_session.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

class QTimer;

// What a live call is set up with (from the session kind and the dialog).
struct LiveCallSetup {
    PeerRole role = PeerRole::Viewer;
    QString ownDeskId;         // "from" of the messages this desk sends
    QStringList mediaBranches; // the kind's media branches (PeerSessionConfig::mediaBranches)
    QStringList can;           // what this desk announces in "ready", beside what every desk can
};

// The media of one live call. Once the call is live the host says "ready"; the viewer answers with its
// own "ready", and both create their peer session (the host then makes the offer). A desk that never says
// "ready" keeps the call as it is, without media. The negotiation travels over the signaling connection. It reads only
// the media messages of its own session, while the call is live, from the other party; a malformed one is dropped with
// one log line.
//
// The "control" data channel measures the round-trip time once a second.
class MARLOX_CORE_EXPORT LiveCall : public QObject {
    Q_OBJECT

public:
    enum class State {
        Waiting,     // not live yet, or live and waiting for the other desk's "ready"
        Negotiating, // both said ready; the peer session is connecting
        Connected,
        Ended,  // end(), or the session closed
        Failed, // no media here, or the media failed; `problem` says why
    };
    Q_ENUM(State)

    // Listens to the signaling service from now on, so that nothing the other desk sends right after the
    // call went live is missed.
    explicit LiveCall(LiveCallSetup setup, QObject *parent = nullptr);
    ~LiveCall() override;

    // The call is live: `sessionId` with the other party `peerDeskId` (spaces are removed). The host loads
    // the media library and says "ready" (the viewer does both when the host's "ready" arrives); without
    // media, it fails with the reason and says nothing.
    void start(const QString &sessionId, const QString &peerDeskId);
    // The call is over (End Session, "hangup", "peer-left", the dialog closing): the media stops and
    // nothing more is sent or read.
    void end();

    State state() const { return _state; }
    QString problem() const { return _problem; }
    PeerSession *session() const { return _session; }
    QStringList peerCapabilities() const { return _peerCan; }
    std::optional<int> roundTripMs() const { return _roundTripMs; }
    bool isLive() const { return !_sessionId.isEmpty() && _state != State::Ended && _state != State::Failed; }

    // The words every desk of this version announces.
    static QStringList baseCapabilities();
    static constexpr int probeIntervalMs = 1000;

signals:
    // The peer session exists (before it starts negotiating): content takes its channels here.
    void sessionCreated(PeerSession *session);
    void stateChanged(LiveCall::State state);
    void failed(const QString &message);
    void roundTripChanged(int milliseconds);

private:
    void _onMediaMessage(const nlohmann::ordered_json &message);
    // Loads the media library off this thread, then runs `then` if the call is still live; fails the call
    // when there is no media here.
    void _loadMedia(std::function<void()> then);
    void _createSession();
    void _send(const nlohmann::ordered_json &message);
    void _setState(State state);
    void _fail(const QString &message);
    void _closeSession();
    void _onControl(const QByteArray &bytes);
    void _probe();

    const LiveCallSetup _setup;
    QString _sessionId;
    QString _peerDeskId;
    State _state = State::Waiting;
    QString _problem;
    QStringList _peerCan;
    bool _peerSaidReady = false;
    QPointer<PeerSession> _session;
    QPointer<DataChannel> _control;
    QTimer *_probeTimer = nullptr;
    QElapsedTimer _clock;
    qint64 _probeSeq = 0;
    qint64 _probeSentAt = -1;
    std::optional<int> _roundTripMs;
    QMetaObject::Connection _subscription;
};
