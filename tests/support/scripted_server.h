#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;
struct CallingStatus;
struct IncomingCall;

// A WebSocket server on 127.0.0.1 (port chosen by the system) that a test drives by hand: it records
// every connection and every text frame it receives, and sends exactly what the test tells it to.
// It never speaks on its own, so a client stays unconnected until the test sends a first message.
class ScriptedServer : public QObject {
    Q_OBJECT

public:
    explicit ScriptedServer(QObject *parent = nullptr);
    ~ScriptedServer() override;

    // Starts listening; false when no port could be bound.
    bool listen();
    // Points the signaling service at this server, connects it and speaks first, so that the service
    // counts itself connected. False when that did not happen within a few seconds.
    bool connectService(const QString &deskId);
    // Stops listening and ends every open connection (abruptly, as a dying server would).
    void stop();
    quint16 port() const;

    // WebSocket connections accepted since the server started (handshake complete), counting closed ones.
    int connectionCount() const { return int(_connections.size()); }
    // TCP connections accepted, whether or not their handshake completed: every attempt a client made.
    int attemptCount() const { return _attempts; }
    // The URL the client asked for on its handshake (path and query as sent).
    QUrl requestUrl(int connection = -1) const;
    bool isOpen(int connection = -1) const;

    // Text frames received, in order: all of them, or those of one connection.
    QStringList received() const { return _received; }
    // The call requests received, as "{targetDeskId} | {protocol}".
    QStringList callRequests() const;
    QStringList received(int connection) const;

    // Operations on one connection; -1 (the default) is the latest. Each returns false when that
    // connection is not open.
    bool sendText(const QString &text, int connection = -1);
    bool sendBinary(const QByteArray &data, int connection = -1);
    // Well-formed messages of the protocol, as a server sends them.
    bool sendRegistered(const QString &deskId, int totalOnline = 1, int connection = -1);
    bool sendIncomingCall(const IncomingCall &call, int connection = -1);
    bool sendCalling(const CallingStatus &status, int connection = -1);
    // A message that names only its session: "call-accepted", "hangup" or "peer-left".
    bool sendForSession(const QString &type, const QString &sessionId, int connection = -1);

    // Closes with a normal closing handshake.
    bool closeClient(int connection = -1);
    // Drops the TCP connection without a closing handshake.
    bool abortClient(int connection = -1);

signals:
    void attempted();
    void clientConnected(int connection);
    void clientDisconnected(int connection);
    void textReceived(int connection, const QString &text);

private:
    struct Connection {
        QPointer<QWebSocket> socket;
        QUrl requestUrl;
        QStringList received;
    };
    QWebSocket *_socketAt(int connection) const;
    void _onNewConnection();

    QTcpServer *_tcp;
    QWebSocketServer *_server;
    int _attempts = 0;
    QList<Connection> _connections;
    QStringList _received;
};
