#include "signaling_service.h"

#include "services/signal_transport.h"

#include <QDebug>
#include <QSysInfo>
#include <QTimer>

#include <utility>

namespace {

// How long a replaced socket may take to finish its closing handshake before it is destroyed anyway.
constexpr int closeGraceMs = 5000;

// The host name does not change while the client runs; it is asked for once.
const QString &machineName()
{
    static const QString name = QSysInfo::machineHostName();
    return name;
}

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

SignalingService &SignalingService::instance()
{
    // Never destroyed: the socket closes when the process ends, not during static destruction after the
    // application object is gone.
    static SignalingService *const service = new SignalingService;
    return *service;
}

SignalingService::SignalingService()
    : _reconnectTimer(new QTimer(this))
{
    qRegisterMetaType<IncomingCall>();
    qRegisterMetaType<CallingStatus>();
    qRegisterMetaType<JsonObject>();

    _reconnectTimer->setSingleShot(true);
    _reconnectTimer->setInterval(reconnectDelayMs);
    QObject::connect(_reconnectTimer, &QTimer::timeout, this, &SignalingService::connect);
}

QString SignalingService::buildUrl(const QString &host, qint64 port, const QString &deskId, const QString &deviceName)
{
    return SignalingProtocol::buildUrl(host, port, deskId, deviceName);
}

void SignalingService::configure(const QString &deskId, const QString &host, qint64 port)
{
    _deskId = SignalingProtocol::removeSpaces(deskId);
    _deviceName = machineName();
    if (!host.isEmpty())
        _host = host;
    if (port > 0)
        _port = port;
}

void SignalingService::connect()
{
    _reconnectTimer->stop();
    // The old socket's later messages, errors and end no longer reach the service, so replacing a live
    // connection raises no false for it.
    _dropSocket();
    if (_deskId.isEmpty())
        return;

    const QUrl url(buildUrl(_host, _port, _deskId, _deviceName), QUrl::StrictMode);
    if (!url.isValid()) {
        // Only an unusual host text gets here. It is handled like a connection that fails at once, so
        // the shell shows "Connecting..." and the attempt is repeated like any other.
        _onSocketFailure();
        return;
    }

    QString error;
    SignalTransport *socket = SignalTransport::create(maxIncomingMessageBytes, this, &error);
    if (!socket) {
        // A broken installation: said once, then retried like a connection that failed.
        static bool said = false;
        if (!std::exchange(said, true))
            logLine(QStringLiteral("[Signal] ") + error);
        _onSocketFailure();
        return;
    }
    QObject::connect(socket, &SignalTransport::textReceived, this, [this](const QString &text) {
        _onFirstMessage();
        handleMessage(text);
    });
    QObject::connect(socket, &SignalTransport::binaryReceived, this, [this] {
        _onFirstMessage();
        _raise(SignalingProtocol::binaryFrame());
    });
    // A failure is reported as an error, an end, or both; each report counts, and the reconnect timer
    // they restart makes one attempt out of them.
    QObject::connect(socket, &SignalTransport::failed, this, &SignalingService::_onSocketFailure);
    QObject::connect(socket, &SignalTransport::disconnected, this, &SignalingService::_onSocketFailure);
    QObject::connect(socket, &SignalTransport::connected, this, [this] {
        const QList<QByteArray> frames = std::exchange(_pendingFrames, {});
        for (const QByteArray &frame : frames)
            _socket->sendText(QString::fromUtf8(frame));
    });
    _socket = socket;
    socket->open(url);
}

void SignalingService::_dropSocket()
{
    if (!_socket)
        return;
    SignalTransport *const old = _socket;
    _socket = nullptr;
    _pendingFrames.clear();
    QObject::disconnect(old, nullptr, this, nullptr);
    if (old->state() == SignalTransport::State::Unconnected) {
        old->deleteLater();
        return;
    }
    QObject::connect(old, &SignalTransport::disconnected, old, &QObject::deleteLater);
    QTimer::singleShot(closeGraceMs, old, &QObject::deleteLater);
    old->close();
}

void SignalingService::_onFirstMessage()
{
    if (_isConnected)
        return;
    _isConnected = true;
    emit connectionChanged(true);
}

void SignalingService::_onSocketFailure()
{
    _isConnected = false;
    emit connectionChanged(false);
    _scheduleReconnect();
}

void SignalingService::_scheduleReconnect()
{
    // start() restarts a pending timer: there is never more than one reconnect waiting.
    _reconnectTimer->start();
}

void SignalingService::handleMessage(const QString &text)
{
    _raise(SignalingProtocol::parseMessage(text.toUtf8()));
}

void SignalingService::_raise(SignalingProtocol::ReceivedMessage &&message)
{
    using SignalingProtocol::MessageKind;
    if (message.kind == MessageKind::Registered) {
        _relaysMedia = message.iceServers.has_value();
        _iceServers = message.iceServers.value_or(QList<IceServer>());
    } else if (message.iceServers) {
        _iceServers = *message.iceServers;
    }
    switch (message.kind) {
    case MessageKind::Ignored:
        break;
    case MessageKind::Malformed:
        logLine(QStringLiteral("[Signal] JSON parse error: ") + message.error);
        break;
    case MessageKind::Registered:
        logLine(QStringLiteral("[Signal] Registered deskId=%1, online=%2").arg(message.deskId, message.totalOnline));
        break;
    case MessageKind::IncomingCall:
        emit incomingCall(message.incomingCall);
        break;
    case MessageKind::Calling:
        emit callingStatus(message.callingStatus);
        break;
    case MessageKind::CallAccepted:
        emit callAccepted(message.object);
        break;
    case MessageKind::CallRejected:
        emit callRejected(message.text);
        break;
    case MessageKind::CallError:
        emit callError(message.text);
        break;
    case MessageKind::CallEnded:
        emit callEnded(message.text);
        break;
    case MessageKind::Media:
        emit mediaMessage(message.object);
        break;
    }
}

void SignalingService::sendJson(const JsonObject &message)
{
    // Offline, operations are dropped without a word; nothing waits for the connection to come back.
    if (!_socket || !_isConnected)
        return;
    QByteArray frame;
    try {
        frame = SignalingProtocol::encode(message);
    } catch (const JsonObject::exception &e) {
        logLine(QStringLiteral("[Signal] sendJson error: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Right after connect() replaced a live connection the flag is still true while the new socket is
    // opening: the frame is handed to that socket once it is open. The closed side of a socket lingers
    // until its end is reported; nothing can be written there.
    const SignalTransport::State state = _socket->state();
    if (state == SignalTransport::State::Connecting) {
        if (_pendingFrames.size() >= maxPendingFrames) {
            logLine(QStringLiteral("[Signal] sendJson error: too many messages wait for the connection"));
            return;
        }
        _pendingFrames.append(frame);
        return;
    }
    if (state != SignalTransport::State::Connected) {
        logLine(QStringLiteral("[Signal] sendJson error: socket is not open"));
        return;
    }
    const qint64 sent = _socket->sendText(QString::fromUtf8(frame));
    if (sent != frame.size())
        logLine(QStringLiteral("[Signal] sendJson error: frame not written (%1 of %2 bytes): %3")
                    .arg(sent)
                    .arg(frame.size())
                    .arg(_socket->errorString()));
}

void SignalingService::requestCall(const QString &targetDeskId, const QString &protocol)
{
    sendJson(
        SignalingProtocol::callRequest(SignalingProtocol::removeSpaces(targetDeskId), _deskId, _deviceName, protocol));
}

void SignalingService::acceptCall(const QString &sessionId)
{
    sendJson(SignalingProtocol::callAccepted(sessionId));
}

void SignalingService::rejectCall(const QString &sessionId)
{
    sendJson(SignalingProtocol::callRejected(sessionId));
}

void SignalingService::hangup(const QString &sessionId)
{
    sendJson(SignalingProtocol::hangup(sessionId));
}

void SignalingService::resetForTests()
{
    _reconnectTimer->stop();
    _dropSocket();
    _isConnected = false;
    _deskId.clear();
    _deviceName.clear();
    _iceServers.clear();
    _relaysMedia = false;
    _host = QStringLiteral("127.0.0.1");
    _port = 4001;
}
