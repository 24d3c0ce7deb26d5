// The transport library: SignalTransport over Qt WebSockets. Loaded by MarloxCore the first time the
// signaling connection is made (SignalTransport::create), never before the window's first frame.
#include "services/signal_transport.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>

#include <thread>

namespace {

// Making the first WebSocket loads the TLS backend and its default configuration, which takes tens of
// milliseconds. A worker thread does that as soon as this library is loaded, while the connection starts.
// Joined at exit.
class TlsWarmUp {
public:
    TlsWarmUp()
        : _thread([] {
            QSslSocket::supportsSsl();
            QSslConfiguration::defaultConfiguration();
        })
    {}
    ~TlsWarmUp() { _thread.join(); }

private:
    std::thread _thread;
};

class WebSocketTransport : public SignalTransport {
public:
    WebSocketTransport(qint64 maxMessageBytes, QObject *parent)
        : SignalTransport(parent)
        , _socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    {
        // Messages of this protocol are small. Without a bound Qt accepts about 2 GiB, so a faulty server
        // could exhaust the client's memory.
        _socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
        _socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
        // TLS errors are not handled here on purpose: wss verifies the server's certificate as the platform
        // does, and a certificate it rejects ends the handshake with an error like any other failure.
        connect(_socket, &QWebSocket::textMessageReceived, this, &SignalTransport::textReceived);
        connect(_socket, &QWebSocket::binaryMessageReceived, this, [this] { emit binaryReceived(); });
        connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { emit failed(); });
        connect(_socket, &QWebSocket::disconnected, this, &SignalTransport::disconnected);
        connect(_socket, &QWebSocket::connected, this, &SignalTransport::connected);
    }

    void open(const QUrl &url) override { _socket->open(url); }
    void close() override { _socket->close(); }

    State state() const override
    {
        switch (_socket->state()) {
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            return State::Connecting;
        case QAbstractSocket::ConnectedState:
            return State::Connected;
        case QAbstractSocket::ClosingState:
            return State::Closing;
        default:
            return State::Unconnected;
        }
    }

    qint64 sendText(const QString &text) override { return _socket->sendTextMessage(text); }
    QString errorString() const override { return _socket->errorString(); }

private:
    QWebSocket *_socket;
};

} // namespace

extern "C" Q_DECL_EXPORT SignalTransport *marlox_signal_transport(qint64 maxMessageBytes, QObject *parent)
{
    static TlsWarmUp warmUp;
    return new WebSocketTransport(maxMessageBytes, parent);
}
