/*
 * Runs the media side of one live call, turning the other desk's signaling messages into calls on
 * a peer session and the session's signals into messages back. start() fixes the session ID and
 * the peer; the host then loads its media and sends "ready", and the viewer does the same once
 * that "ready" arrives. Both roads lead to _createSession(), whose connections carry descriptions,
 * candidates, state changes and control messages. Ended and Failed both make isLive() false, which
 * stops incoming messages, late load results and outgoing negotiation alike.
 */
#include "live_call.h"

#include "live/media_engine.h"
#include "live/media_library.h"
#include "live/media_wire.h"
#include "services/signaling_service.h"

#include <QDebug>
#include <QTimer>

namespace {

// Both desks must ask for the same label, since the viewer's channel opens with the host's channel
// of that name.
const QString controlLabel = QStringLiteral("control");

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

LiveCall::LiveCall(LiveCallSetup setup, QObject *parent)
    : QObject(parent)
    , _setup(std::move(setup))
    , _probeTimer(new QTimer(this))
{
    _probeTimer->setInterval(probeIntervalMs);
    connect(_probeTimer, &QTimer::timeout, this, &LiveCall::_probe);
    _clock.start();
    _subscription = SignalingService::instance().onMediaMessage(
        this, [this](const JsonObject &message) { _onMediaMessage(message); });
}

// Unlike end(), destruction leaves the state as it is and emits nothing. The subscription is cut
// first, so no message arrives while the session is being closed.
LiveCall::~LiveCall()
{
    QObject::disconnect(_subscription);
    _closeSession();
}

QStringList LiveCall::baseCapabilities()
{
    return {QStringLiteral("data-channels")};
}

void LiveCall::start(const QString &sessionId, const QString &peerDeskId)
{
    // Works once per object: a second call finds _sessionId set and changes nothing. An empty ID
    // is refused because isLive() takes it to mean that no call has started.
    if (_state == State::Ended || !_sessionId.isEmpty() || sessionId.isEmpty())
        return;
    _sessionId = sessionId;
    _peerDeskId = peerDeskId;
    // "from" is later compared character by character, so "123 456 789" has to be kept as
    // "123456789" to match.
    _peerDeskId.remove(QLatin1Char(' '));
    // The host speaks first; the viewer answers the host's "ready" with its own. So a desk that only
    // speaks the call messages never hears a media message from this one, on either side; and nothing is
    // said through a server that relays none.
    if (_setup.role == PeerRole::Host && SignalingService::instance().relaysMedia())
        _loadMedia([this] { _send(MediaWire::ready(_sessionId, _setup.ownDeskId, baseCapabilities() + _setup.can)); });
}

void LiveCall::_loadMedia(std::function<void()> then)
{
    MediaLibrary::load(this, [this, then = std::move(then)](MediaEngine *engine, const QString &problem) {
        // The load can outlast the call. If end() came in the meantime, neither a failure nor a
        // "ready" may follow.
        if (!isLive())
            return;
        // Without media this desk says nothing more: the other desk sees one that only speaks the call
        // messages.
        if (!engine) {
            _fail(problem);
            return;
        }
        then();
    });
}

// Also accepted after a failure, which moves Failed to Ended; problem() keeps its text.
void LiveCall::end()
{
    if (_state == State::Ended)
        return;
    QObject::disconnect(_subscription);
    _closeSession();
    _setState(State::Ended);
}

// The order of the checks matters. The session ID is compared first, so a broken message for
// another session leaves no log line; malformed ones are dropped before the sender is compared,
// because their "from" may be missing.
void LiveCall::_onMediaMessage(const JsonObject &object)
{
    const MediaWire::Message message = MediaWire::read(object);
    if (message.kind == MediaWire::Kind::Ignored)
        return;
    // Only this session's messages, while it is live, from its other party.
    if (_sessionId.isEmpty() || message.sessionId != _sessionId || !isLive())
        return;
    if (message.kind == MediaWire::Kind::Malformed) {
        logLine(QStringLiteral("[Media] dropped a malformed message: ") + message.error);
        return;
    }
    if (message.from != _peerDeskId)
        return;

    switch (message.kind) {
    case MediaWire::Kind::Ready:
        if (_session || _peerSaidReady)
            return; // said once; a repeat changes nothing
        // Set before the viewer's load begins: _session stays null until that load ends, so
        // without this flag a repeated "ready" would start a second load and a second session.
        _peerSaidReady = true;
        _peerCan = message.can;
        if (_setup.role == PeerRole::Viewer) {
            // The "ready" and the session belong to one callback, because this "ready" is what
            // makes the host create its session and offer, and an offer that finds no session here
            // is dropped.
            _loadMedia([this] {
                _send(MediaWire::ready(_sessionId, _setup.ownDeskId, baseCapabilities() + _setup.can));
                _createSession();
            });
            return;
        }
        // The host said "ready" only once its media was loaded.
        _createSession();
        break;
    case MediaWire::Kind::Offer:
    case MediaWire::Kind::Answer: {
        const bool offer = message.kind == MediaWire::Kind::Offer;
        // The host offers, the viewer answers; anything else is out of turn.
        const bool inTurn = _session && (offer ? _setup.role == PeerRole::Viewer : _setup.role == PeerRole::Host);
        // A missing session counts as out of turn too. For example, a host that receives an
        // "offer" fails the role test, and a viewer that receives one before its session exists
        // fails the first test.
        if (!inTurn) {
            logLine(QStringLiteral("[Media] dropped a malformed message: \"%1\" out of turn")
                        .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer")));
            return;
        }
        if (!_session->setRemoteDescription(offer ? QStringLiteral("offer") : QStringLiteral("answer"), message.sdp))
            logLine(QStringLiteral("[Media] dropped a malformed message: \"%1\": the SDP does not parse")
                        .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer")));
        break;
    }
    case MediaWire::Kind::Candidate:
        if (!_session) {
            logLine(QStringLiteral("[Media] dropped a malformed message: \"candidate\" before \"ready\""));
            return;
        }
        // An empty candidate marks the end of the other side's candidates: nothing to add.
        if (!message.candidate.isEmpty())
            _session->addRemoteCandidate(message.sdpMLineIndex, message.candidate);
        break;
    case MediaWire::Kind::Ignored:
    case MediaWire::Kind::Malformed:
        break;
    }
}

void LiveCall::_createSession()
{
    MediaEngine *engine = MediaLibrary::engine(nullptr);
    if (!engine)
        return;
    PeerSessionConfig config{.role = _setup.role,
                             .iceServers = SignalingService::instance().iceServers(),
                             .mediaBranches = _setup.mediaBranches};
    PeerSession *session = engine->createSession(config, this);
    if (!session) {
        _fail(QStringLiteral("The live session could not be started."));
        return;
    }
    _session = session;
    connect(session, &PeerSession::localDescription, this, [this](const QString &type, const QString &sdp) {
        if (!isLive())
            return;
        const JsonObject message = type == QLatin1String("offer")
                                       ? MediaWire::offer(_sessionId, _setup.ownDeskId, sdp)
                                       : MediaWire::answer(_sessionId, _setup.ownDeskId, sdp);
        // Checked before sending, so that an oversized description ends the call here with a
        // reason instead of going out beyond the bound.
        if (!MediaWire::fits(message)) {
            _fail(QStringLiteral("The live session could not be negotiated (its description is too large)."));
            return;
        }
        _send(message);
    });
    connect(session, &PeerSession::localCandidate, this, [this](int mline, const QString &candidate) {
        if (isLive())
            _send(MediaWire::candidate(_sessionId, _setup.ownDeskId, mline, candidate));
    });
    // Only the step from Negotiating to Connected is taken from this signal. The end of a session
    // comes through failed() and closed() below.
    connect(session, &PeerSession::stateChanged, this, [this](PeerSession::State state) {
        if (state == PeerSession::State::Connected && _state == State::Negotiating)
            _setState(State::Connected);
    });
    connect(session, &PeerSession::failed, this, [this](const QString &message) { _fail(message); });
    // Reached only when the session closes by itself: _closeSession() disconnects these handlers
    // before it calls close().
    connect(session, &PeerSession::closed, this, [this] {
        if (isLive()) {
            _closeSession();
            _setState(State::Ended);
        }
    });

    _control = session->channel(controlLabel);
    connect(_control, &DataChannel::received, this, &LiveCall::_onControl);
    connect(_control, &DataChannel::textReceived, this, [this](const QString &text) { _onControl(text.toUtf8()); });
    // The first probe goes out at once; the timer alone would delay the first figure by a whole
    // interval.
    connect(_control, &DataChannel::opened, this, [this] {
        _probe();
        _probeTimer->start();
    });
    // Negotiating has to be set before start(), because the Connected handler above moves on from
    // that state only.
    _setState(State::Negotiating);
    emit sessionCreated(session);
    session->start();
}

void LiveCall::_onControl(const QByteArray &bytes)
{
    const MediaWire::ControlMessage message = MediaWire::readControl(bytes);
    switch (message.kind) {
    case MediaWire::ControlKind::Ping:
        if (_control)
            _control->sendText(QString::fromUtf8(MediaWire::pong(message.seq)));
        break;
    case MediaWire::ControlKind::Pong:
        // Only the first pong for the latest ping counts, since _probeSentAt holds the time of
        // that ping alone. If ping 5 left at 12000 ms and its pong arrives at 12045, the round
        // trip is 45 ms; a repeat of it then finds -1 and is ignored.
        if (message.seq == _probeSeq && _probeSentAt >= 0) {
            _roundTripMs = int(_clock.elapsed() - _probeSentAt);
            _probeSentAt = -1;
            emit roundTripChanged(*_roundTripMs);
        }
        break;
    case MediaWire::ControlKind::Malformed:
        break;
    }
}

void LiveCall::_probe()
{
    if (!_control || !_control->isOpen())
        return;
    _probeSentAt = _clock.elapsed();
    // Incremented before use, so the first ping carries 1.
    _control->sendText(QString::fromUtf8(MediaWire::ping(++_probeSeq)));
}

void LiveCall::_send(const JsonObject &message)
{
    SignalingService::instance().sendMedia(message);
}

void LiveCall::_setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

// The first reason wins, as later calls find the call already Failed or Ended. The problem is
// stored and the session closed before the signals go out, so a listener to either signal sees the
// final picture.
void LiveCall::_fail(const QString &message)
{
    if (_state == State::Failed || _state == State::Ended)
        return;
    _problem = message;
    _closeSession();
    _setState(State::Failed);
    emit failed(message);
}

// May be called repeatedly; without a session it only stops the probes and clears the channel. The
// pointer is cleared and the signals are disconnected before close(), so closing cannot lead back
// into this object. Deletion is deferred because the session may be the sender of the signal being
// handled.
void LiveCall::_closeSession()
{
    _probeTimer->stop();
    _control = nullptr;
    if (PeerSession *session = _session) {
        _session = nullptr;
        session->disconnect(this);
        session->close();
        session->deleteLater();
    }
}
