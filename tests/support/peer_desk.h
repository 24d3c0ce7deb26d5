#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWebSocket>

// Another desk on a real signaling server, played by a bare WebSocket. It records every text message it
// receives, in order, and how its connection went. A test reads the messages either in turn (next) or by
// type (find, waitFor).
class PeerDesk : public QObject {
public:
    static constexpr int kWaitMs = 5000;

    // How a wss connection treats the server's certificate; the tests' certificates are self-signed.
    enum class Certificate { Verified, AnyAccepted };

    // Not connected yet: a test that needs a URL of its own (a bad path or query) calls open().
    PeerDesk();
    // Registers through the URL like any client. desktopUrl: "ws://127.0.0.1:<port>/desktop" (or wss).
    PeerDesk(const QString &desktopUrl, const QString &deskId, const QString &name = QStringLiteral("Desk"),
             Certificate certificate = Certificate::Verified);

    void open(const QString &url);

    // The next message not taken yet, waiting for it; empty on timeout or when the socket ended first.
    QString nextText(int timeoutMs = kWaitMs);
    QJsonObject next(int timeoutMs = kWaitMs);
    // Whether the next message is "registered" (else the desk was refused, or nothing came).
    bool registered(int timeoutMs = kWaitMs);

    // The first received message of this type at or after index `from`, or an empty object.
    QJsonObject find(const QString &type, int from = 0) const;
    bool hasType(const QString &type) const { return !find(type).isEmpty(); }
    // Like find(), waiting for it to arrive.
    QJsonObject waitFor(const QString &type, int from = 0, int timeoutMs = kWaitMs);

    bool waitEnded(int timeoutMs = kWaitMs);

    void send(const QJsonObject &message);
    void sendText(const QString &text) { socket.sendTextMessage(text); }
    // A call-request to the target, claiming this desk as the caller.
    void call(const QString &targetDeskId, const QString &protocol = QStringLiteral("Remote Desktop"));

    const QString deskId;
    const QString name;
    QWebSocket socket;
    QStringList received;
    qsizetype taken = 0;
    bool connected = false;
    bool ended = false;

private:
    void _record();
};

// A received text as a JSON object (empty when it is not one).
QJsonObject parseMessage(const QString &text);
// {"type": type, "sessionId": sessionId}: the answers and the hangup.
QJsonObject sessionMessage(const QString &type, const QString &sessionId);
// The "type" of a message, or an empty string.
QString messageType(const QJsonObject &message);

// Places a call from `caller` to `callee` and returns its session ID; empty unless the caller got "calling" and
// the callee "incoming-call" as their next messages.
QString placeCall(PeerDesk *caller, PeerDesk *callee);
// The callee accepts; true once the caller has learnt it.
bool acceptCall(PeerDesk *callee, PeerDesk *caller, const QString &sessionId);
// Everything `observer` received since its last take, up to the incoming call that `prober` places now: the
// server handles one desk's messages in order and writes to each desk in order (across nodes too), so whatever
// an earlier message of `prober` caused for `observer` arrives before this call. {"<timeout>"} if the call
// never arrives.
QStringList messagesBeforeProbe(PeerDesk *prober, PeerDesk *observer);

// A whole call as both ends see it, text by text: a request that claims another caller (the server puts the
// registered one in its place), "calling", "incoming-call", the answer, media relayed both ways, the caller's
// hangup, and a late hangup from the callee that goes nowhere. Fails the running test at the first difference;
// `sessionId` receives the call's ID.
void checkWholeCall(PeerDesk *caller, PeerDesk *callee, QString *sessionId);
