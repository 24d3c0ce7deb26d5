#pragma once

#include "core_export.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "services/signaling_protocol.h"

class QTimer;
class SignalTransport;

Q_DECLARE_METATYPE(IncomingCall)
Q_DECLARE_METATYPE(CallingStatus)
Q_DECLARE_METATYPE(JsonObject)

// The client's one connection to the signaling server: registers this desk through the URL, keeps the
// connected flag, turns received messages into events and sends the four call messages.
//
// Every event reaches its listeners queued, after the code that raised it has returned, in the order
// raised; a listener connected after an event was raised does not get it. The on...() helpers are the
// only way to listen, so no caller can connect directly.
class MARLOX_CORE_EXPORT SignalingService : public QObject {
    Q_OBJECT

public:
    static SignalingService &instance();

    void configure(const QString &deskId, const QString &host, qint64 port);
    void connect();
    bool isConnected() const { return _isConnected; }

    void requestCall(const QString &targetDeskId, const QString &protocol);
    void acceptCall(const QString &sessionId);
    void rejectCall(const QString &sessionId);
    void hangup(const QString &sessionId);
    void sendJson(const JsonObject &message);
    // A media message of a live session ("ready", "offer", "answer", "candidate"; MediaWire writes them),
    // sent like the call messages: dropped while not connected.
    void sendMedia(const JsonObject &message) { sendJson(message); }
    // The ICE servers the signaling server handed out last ("registered", renewed by "incoming-call" and
    // "call-accepted"); empty when it named none: then live sessions use direct candidates only.
    QList<IceServer> iceServers() const { return _iceServers; }
    // Whether the server said, in "registered", that it takes part in live sessions (it names its ICE
    // servers, if only an empty list). Through a server that does not, a desk sends no media message.
    bool relaysMedia() const { return _relaysMedia; }

    // Listeners. Each returns the connection, which the caller owns and disconnects when it goes away;
    // the context object ends the connection by itself when it is destroyed.
    template <typename F> QMetaObject::Connection onConnectionChanged(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::connectionChanged, context, std::forward<F>(f),
                                Qt::QueuedConnection);
    }
    template <typename F> QMetaObject::Connection onIncomingCall(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::incomingCall, context, std::forward<F>(f),
                                Qt::QueuedConnection);
    }
    template <typename F> QMetaObject::Connection onCallingStatus(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::callingStatus, context, std::forward<F>(f),
                                Qt::QueuedConnection);
    }
    template <typename F> QMetaObject::Connection onCallAccepted(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::callAccepted, context, std::forward<F>(f),
                                Qt::QueuedConnection);
    }
    template <typename F> QMetaObject::Connection onCallRejected(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::callRejected, context, std::forward<F>(f),
                                Qt::QueuedConnection);
    }
    template <typename F> QMetaObject::Connection onCallError(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::callError, context, std::forward<F>(f), Qt::QueuedConnection);
    }
    template <typename F> QMetaObject::Connection onCallEnded(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::callEnded, context, std::forward<F>(f), Qt::QueuedConnection);
    }
    // "offer", "answer", "candidate", "input" and "ready", unchanged: the live sessions read them (LiveCall).
    template <typename F> QMetaObject::Connection onMediaMessage(const QObject *context, F &&f)
    {
        return QObject::connect(this, &SignalingService::mediaMessage, context, std::forward<F>(f),
                                Qt::QueuedConnection);
    }

    // The connection URL for the given settings (scheme, port suffix, encoded device name).
    static QString buildUrl(const QString &host, qint64 port, const QString &deskId, const QString &deviceName);

    // Handles one received text frame: raises the event it names, or writes the parse-error line.
    // Public for tests, which feed it frames without a socket.
    void handleMessage(const QString &text);

    // Largest frame or message accepted from the server; a larger one counts as a socket failure.
    static constexpr qint64 maxIncomingMessageBytes = 1024 * 1024;
    static constexpr int reconnectDelayMs = 4000;
    // At most this many frames wait for a replacement socket to open.
    static constexpr int maxPendingFrames = 64;

    QString deskId() const { return _deskId; }
    QString deviceName() const { return _deviceName; }
    QString host() const { return _host; }
    qint64 port() const { return _port; }

    // Tests only: drop the socket, timer and settings, back to a fresh service. Listeners stay.
    void resetForTests();

signals:
    // Emitted only through the queued listeners above.
    void connectionChanged(bool connected);
    void incomingCall(const IncomingCall &call);
    void callingStatus(const CallingStatus &status);
    void callAccepted(const JsonObject &message);
    void callRejected(const QString &reason);
    void callError(const QString &message);
    void callEnded(const QString &sessionId);
    // Media negotiation between the peers of a live call.
    void mediaMessage(const JsonObject &message);

private:
    SignalingService();
    void _onSocketFailure();
    void _scheduleReconnect();
    void _dropSocket();
    void _onFirstMessage();
    void _raise(SignalingProtocol::ReceivedMessage &&message);

    QPointer<SignalTransport> _socket;
    // Frames sent while a replacement socket is still opening (connect() while connected); written in
    // order once it is open, dropped with it if it fails.
    QList<QByteArray> _pendingFrames;
    QTimer *_reconnectTimer = nullptr;
    bool _isConnected = false;
    QString _deskId;
    QString _deviceName;
    QList<IceServer> _iceServers;
    bool _relaysMedia = false;
    QString _host = QStringLiteral("127.0.0.1");
    qint64 _port = 4001;
};
