/*
 * Stands in for the signaling server: it accepts TCP itself, passes each socket to a
 * QWebSocketServer for the handshake and keeps one Connection entry per finished handshake.
 * Entries are appended and never removed, so an index from a signal names the same client even
 * after that client has gone. The sending and closing methods find their socket through
 * _socketAt(), and received frames are kept both per connection and in one common list. Accepting
 * and receiving happen in the event loop, so a test must let it run before it looks at the
 * results.
 */
#include "scripted_server.h"

#include "peer_desk.h"

#include "services/signaling_protocol.h"
#include "services/signaling_service.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

ScriptedServer::ScriptedServer(QObject *parent)
    : QObject(parent)
    , _tcp(new QTcpServer(this))
    , _server(new QWebSocketServer(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode, this))
{
    // TCP is accepted here and handed to the WebSocket server, so attempts that never finish their
    // handshake are counted too.
    QObject::connect(_tcp, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so the loop empties the
        // queue. The count goes up before attempted() is emitted, so a slot already reads the new
        // value.
        while (QTcpSocket *socket = _tcp->nextPendingConnection()) {
            ++_attempts;
            emit attempted();
            _server->handleConnection(socket);
        }
    });
    QObject::connect(_server, &QWebSocketServer::newConnection, this, &ScriptedServer::_onNewConnection);
}

ScriptedServer::~ScriptedServer()
{
    // Runs while the members still exist, since abort() can raise `disconnected`, whose handler
    // reads _connections.
    stop();
}

bool ScriptedServer::listen()
{
    return _tcp->listen(QHostAddress::LocalHost, 0);
}

void ScriptedServer::stop()
{
    // The entries stay, so counts, URLs and received texts can still be read after stopping.
    _tcp->close();
    for (const Connection &connection : std::as_const(_connections)) {
        if (connection.socket)
            connection.socket->abort();
    }
}

quint16 ScriptedServer::port() const
{
    return _tcp->serverPort();
}

QWebSocket *ScriptedServer::_socketAt(int connection) const
{
    // With three connections -1 becomes index 2. With none it stays -1, and the range check below
    // returns null.
    if (connection < 0)
        connection = int(_connections.size()) - 1;
    if (connection < 0 || connection >= _connections.size())
        return nullptr;
    QWebSocket *socket = _connections.at(connection).socket;
    return socket && socket->state() == QAbstractSocket::ConnectedState ? socket : nullptr;
}

QUrl ScriptedServer::requestUrl(int connection) const
{
    // Reads the URL stored at the handshake, so unlike isOpen() it also answers for a client that
    // has gone.
    if (connection < 0)
        connection = int(_connections.size()) - 1;
    return connection >= 0 && connection < _connections.size() ? _connections.at(connection).requestUrl : QUrl();
}

bool ScriptedServer::isOpen(int connection) const
{
    return _socketAt(connection) != nullptr;
}

QStringList ScriptedServer::received(int connection) const
{
    // Takes a plain index: a negative one gives an empty list here, not the latest connection.
    return connection >= 0 && connection < _connections.size() ? _connections.at(connection).received : QStringList();
}

bool ScriptedServer::sendText(const QString &text, int connection)
{
    QWebSocket *socket = _socketAt(connection);
    if (!socket)
        return false;
    socket->sendTextMessage(text);
    // True means that the text was handed to an open socket, not that the client has read it.
    return true;
}

bool ScriptedServer::sendBinary(const QByteArray &data, int connection)
{
    QWebSocket *socket = _socketAt(connection);
    if (!socket)
        return false;
    socket->sendBinaryMessage(data);
    return true;
}

bool ScriptedServer::closeClient(int connection)
{
    QWebSocket *socket = _socketAt(connection);
    if (!socket)
        return false;
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    // The closing handshake has only started here; clientDisconnected() tells when the connection
    // is over.
    return true;
}

bool ScriptedServer::abortClient(int connection)
{
    QWebSocket *socket = _socketAt(connection);
    if (!socket)
        return false;
    socket->abort();
    return true;
}

void ScriptedServer::_onNewConnection()
{
    while (QWebSocket *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        // The handlers keep the index and not a reference to the entry, because a later append can
        // move the list's storage.
        const int index = int(_connections.size());
        _connections.append(Connection{socket, socket->requestUrl(), {}});
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
            _connections[index].received.append(text);
            _received.append(text);
            emit textReceived(index, text);
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, index] {
            emit clientDisconnected(index);
            // The socket is still emitting its signal here, so it is deleted later from the event
            // loop. The QPointer then becomes null, which stop() and _socketAt() check for.
            if (QWebSocket *gone = _connections.at(index).socket)
                gone->deleteLater();
        });
        // Emitted last, when the entry and the handlers are in place, so a slot can send on this
        // index at once.
        emit clientConnected(index);
    }
}

bool ScriptedServer::connectService(const QString &deskId)
{
    SignalingService &signaling = SignalingService::instance();
    signaling.configure(deskId, QStringLiteral("127.0.0.1"), port());
    signaling.connect();
    const int connection = connectionCount();
    // Waits for one connection more than before, so that a client already connected cannot satisfy
    // it; isOpen() then looks at the latest.
    if (!QTest::qWaitFor([&] { return connectionCount() > connection && isOpen(); }, 5000))
        return false;
    // The server speaks first; that makes the client count itself connected.
    if (!sendRegistered(deskId, 2))
        return false;
    // Sending does not wait for the client, so a second wait lets the service read the message.
    // The two waits together can take ten seconds.
    return QTest::qWaitFor([&] { return signaling.isConnected(); }, 5000);
}

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

bool ScriptedServer::sendRegistered(const QString &deskId, int totalOnline, int connection)
{
    // The ID goes in without JSON escaping, so it must be plain text with no quotes, backslashes
    // or percent markers. The messages built with compact() are escaped.
    return sendText(
        QStringLiteral(R"({"type":"registered","deskId":"%1","totalOnline":%2})").arg(deskId).arg(totalOnline),
        connection);
}

bool ScriptedServer::sendIncomingCall(const IncomingCall &call, int connection)
{
    return sendText(compact({{QStringLiteral("type"), QStringLiteral("incoming-call")},
                             {QStringLiteral("sessionId"), call.sessionId},
                             {QStringLiteral("callerDeskId"), call.callerDeskId},
                             {QStringLiteral("callerName"), call.callerName},
                             {QStringLiteral("protocol"), call.protocol}}),
                    connection);
}

bool ScriptedServer::sendCalling(const CallingStatus &status, int connection)
{
    return sendText(compact({{QStringLiteral("type"), QStringLiteral("calling")},
                             {QStringLiteral("sessionId"), status.sessionId},
                             {QStringLiteral("targetDeskId"), status.targetDeskId},
                             {QStringLiteral("targetName"), status.targetName}}),
                    connection);
}

bool ScriptedServer::sendForSession(const QString &type, const QString &sessionId, int connection)
{
    return sendText(compact({{QStringLiteral("type"), type}, {QStringLiteral("sessionId"), sessionId}}), connection);
}

QStringList ScriptedServer::callRequests() const
{
    QStringList requests;
    // Goes through the frames of all connections in order of arrival. A frame that is not a JSON
    // object has an empty type and is skipped. A request to "b" for "SSH Terminal" gives "b | SSH
    // Terminal".
    for (const QString &frame : _received) {
        const QJsonObject message = parseMessage(frame);
        if (messageType(message) == QLatin1String("call-request"))
            requests << message.value(QLatin1String("targetDeskId")).toString() + QLatin1String(" | ") +
                            message.value(QLatin1String("protocol")).toString();
    }
    return requests;
}
