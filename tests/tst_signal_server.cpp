// marlox-signal against real WebSocket clients: registration, calls, who may do what, bad input, bounds;
// and its routing core and event loop on their own, for faults no client can cause.

#include "event_loop.h"
#include "signal_router.h"
#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kWaitMs = PeerDesk::kWaitMs;

// QJsonObject keeps its members sorted by key, so the text has them in alphabetical order and not
// in the order they were written in the source.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The two caller members are deliberately false. A test that looks at the ring, such as
// onlineCountAndDuplicateDeskId, must find the name given at registration there and not "ignored".
QJsonObject callRequest(const QString &target, const QString &protocol = QStringLiteral("Remote Desktop"))
{
    return {{QStringLiteral("type"), QStringLiteral("call-request")},
            {QStringLiteral("targetDeskId"), target},
            {QStringLiteral("callerDeskId"), QStringLiteral("ignored")},
            {QStringLiteral("callerName"), QStringLiteral("ignored")},
            {QStringLiteral("protocol"), protocol}};
}

// How an attempt looks from the client. Registered gets the "registered" message. Refused
// completes the WebSocket upgrade and is then closed with a code and a reason. NotWebSocket fails
// during the upgrade, so the client never counts as connected.
enum class Registration { Registered, Refused, NotWebSocket };

// A client spoken byte by byte over TCP, for what a WebSocket library would not do: bytes sent with the
// upgrade request, odd keys, a peer that stops reading. It records what it read while it reads.
class RawClient : public QObject {
    Q_OBJECT
public:
    // A valid key is the base64 of 16 bytes, which makes 24 characters including two of padding.
    // The webSocketKey rows vary this one.
    static constexpr const char *kKey = "dGhlIHNhbXBsZSBub25jZQ==";

    explicit RawClient(quint16 port)
    {
        // While `reading` is false the bytes stay in the socket. `reply` is never trimmed, so the
        // searches and the frame parser below see everything since the HTTP answer.
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            if (reading)
                reply += socket.readAll();
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    // The query goes into the request line as it is, so the caller has to percent-encode it. A
    // null key leaves the header out, while an empty but non-null key sends the header without a
    // value; the "missing" and "empty" rows of webSocketKey depend on that difference.
    static QByteArray request(const QString &query, const QByteArray &key = kKey)
    {
        QByteArray text = "GET /desktop?" + query.toUtf8() +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
        if (!key.isNull())
            text += "Sec-WebSocket-Key: " + key + "\r\n";
        return text + "Sec-WebSocket-Version: 13\r\n\r\n";
    }

    // One masked text frame, as a client sends it.
    static QByteArray textFrame(const QByteArray &payload) { return frame(0x81, payload); }

    // Any frame: `head` is the first byte (FIN, reserved bits, opcode); a client masks, unless told not to.
    static QByteArray frame(quint8 head, const QByteArray &payload, bool masked = true)
    {
        QByteArray frame;
        frame.append(char(head));
        const char maskBit = masked ? char(0x80) : char(0);
        // The length has three forms: below 126 it sits in the second byte, up to 65535 it follows
        // the marker 126 in two bytes, and beyond that it follows 127 in eight. A masked text
        // frame of 300 bytes therefore starts 81 fe 01 2c, since 0x80 | 126 is 0xfe and 300 is
        // 0x012c.
        const auto size = quint64(payload.size());
        if (size < 126) {
            frame.append(char(maskBit | char(size)));
        } else if (size <= 0xffff) {
            frame.append(char(maskBit | 126));
            frame.append(char(size >> 8 & 0xff));
            frame.append(char(size & 0xff));
        } else {
            frame.append(char(maskBit | 127));
            // Network byte order, highest byte first: a payload of 65536 bytes gives 00 00 00 00
            // 00 01 00 00.
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.append(char(size >> shift & 0xff));
        }
        // Without the mask bit no masking key follows the length, so the payload comes right after
        // the header and stays as it is.
        if (!masked)
            return frame + payload;
        // The key is constant, which makes the frames reproducible. Payload byte i is combined
        // with key byte i % 4, so a leading '{' (0x7b) goes out as 0x7b ^ 0x11 = 0x6a, and the
        // server gets it back by the same operation.
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        frame.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame.append(char(payload.at(i) ^ mask[i % 4]));
        return frame;
    }

    // The frames the server wrote after its answer to the upgrade (a server does not mask), as
    // (first byte, payload); a frame not complete yet is left out.
    QList<QPair<quint8, QByteArray>> serverFrames() const
    {
        // Parses `reply` from the start on each call and keeps no position between calls. It can
        // therefore be polled while bytes are still arriving: a frame cut off at the end is left
        // out now and found whole by a later call.
        QList<QPair<quint8, QByteArray>> frames;
        qsizetype at = reply.indexOf("\r\n\r\n");
        if (at < 0)
            return frames;
        // Skips the blank line that ends the HTTP answer; the first frame begins right behind it.
        at += 4;
        while (reply.size() - at >= 2) {
            const auto head = quint8(reply.at(at));
            // The low seven bits are either the length itself or one of the markers 126 and 127;
            // the top bit would announce a mask.
            quint64 length = quint8(reply.at(at + 1)) & 0x7f;
            qsizetype header = 2;
            if (length >= 126) {
                // Two bytes of basic header plus two or eight of extended length. For 81 7e 01 2c
                // the header is 4 bytes long and the loop builds the length as 0x01, then 0x01 <<
                // 8 | 0x2c = 300.
                header = length == 126 ? 4 : 10;
                if (reply.size() - at < header)
                    break;
                length = 0;
                for (qsizetype i = 2; i < header; ++i)
                    length = length << 8 | quint8(reply.at(at + i));
            }
            // The checks above make sure that the header is there in full, so the difference is
            // not negative and the conversion to an unsigned type cannot wrap round.
            if (quint64(reply.size() - at - header) < length)
                break;
            frames.append({head, reply.mid(at + header, qsizetype(length))});
            at += header + qsizetype(length);
        }
        return frames;
    }

    // The text messages among them.
    QList<QByteArray> textMessages() const
    {
        QList<QByteArray> texts;
        for (const auto &[head, payload] : serverFrames()) {
            // The low four bits of the first byte are the opcode, and 1 is text. Continuation
            // frames (opcode 0) are not joined to it, so a server message is expected to come in a
            // single frame.
            if ((head & 0x0f) == 0x1)
                texts << payload;
        }
        return texts;
    }

    // The code of the server's close frame; 0 while there is none, -1 for one without a code.
    int closeCode() const
    {
        for (const auto &[head, payload] : serverFrames()) {
            // Opcode 8 is a close frame, whose first two payload bytes hold the code with the high
            // byte first: 03 e8 gives 3 << 8 | 232 = 1000. The first close frame decides.
            if ((head & 0x0f) == 0x8)
                return payload.size() >= 2 ? quint8(payload.at(0)) << 8 | quint8(payload.at(1)) : -1;
        }
        return 0;
    }

    bool waitConnected() { return socket.waitForConnected(kWaitMs); }
    bool waitFor(const QByteArray &part, int timeoutMs = kWaitMs)
    {
        // Searches everything read so far, so it returns at once if the text came earlier. To wait
        // for a further occurrence, count the matches instead, as
        // bytesWithTheUpgradeRequestReachTheWebSocket does. qWaitFor runs the event loop, without
        // which readyRead would not be delivered.
        return QTest::qWaitFor([&] { return reply.contains(part); }, timeoutMs);
    }
    bool waitClosed(int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    // Stops reading: the socket's own buffers fill, then the server's writes to it wait.
    void stopReading()
    {
        reading = false;
        // Ignoring readyRead is not enough: with an unlimited buffer QTcpSocket would go on
        // emptying the system's receive buffer by itself, and the server's writes would never have
        // to wait.
        socket.setReadBufferSize(1024);
    }

    // Reads again (and so learns whether the server closed the socket meanwhile).
    void resumeReading()
    {
        reading = true;
        // Size 0 lifts the limit again. The explicit readAll() that follows is needed because
        // bytes that came in during the pause have already had their readyRead, and no second one
        // is due for them.
        socket.setReadBufferSize(0);
        reply += socket.readAll();
    }

    QTcpSocket socket;
    QByteArray reply;
    bool reading = true;
};

// Everything written to stderr (where the server logs) while it lives.
class StderrCapture {
public:
    // The redirection works on the file descriptor, so it catches what this process writes to
    // stderr by whatever route. It is meant for tests that run the router or the event loop in
    // this process; what the separate server process logs is read through
    // SignalServerProcess::stderrText().
    StderrCapture()
        : _file(std::tmpfile())
        , _saved(::dup(STDERR_FILENO))
    {
        // Text buffered before the capture has to go to the real stderr first, or it would turn up
        // in the captured log.
        std::fflush(stderr);
        ::dup2(::fileno(_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // Puts stderr back before the file is closed. If text() has done so already, this does
        // nothing.
        _restore();
        std::fclose(_file);
    }
    // A copy would restore and close the same descriptor and file a second time.
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Ends the capture and returns what it caught.
    QString text()
    {
        // Restoring flushes stderr into the file. The redirected descriptor shares its file
        // position with `_file`, so the rewind has to wait until the last write is done.
        _restore();
        std::rewind(_file);
        QByteArray bytes;
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, _file)) > 0;)
            bytes.append(chunk, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

private:
    void _restore()
    {
        // Negative once stderr has been restored, which makes a second call harmless: text() and
        // then the destructor both come through here.
        if (_saved < 0)
            return;
        // Whatever is still buffered belongs to the capture, so it must be flushed while the
        // descriptor still points to the file.
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
        _saved = -1;
    }

    std::FILE *_file;
    int _saved;
};

// What the routing core sends, collected as the server would hand it to the connections.
struct CollectingOutbox final : marlox::signaling::Outbox {
    void deliver(marlox::signaling::ConnectionId to, std::string message) override
    {
        sent.push_back({to, parseMessage(QString::fromStdString(message))});
    }
    // In the order of sending. Tests rely on it, for instance by expecting "calling" at index 0
    // and the ring at index 1 after a successful call request.
    std::vector<std::pair<marlox::signaling::ConnectionId, QJsonObject>> sent;
};

} // namespace

// Lets Registration travel through addColumn and QFETCH, which go by meta type. The macro has to
// stand outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(Registration)

class TestSignalServer : public QObject {
    Q_OBJECT

private:
    SignalServerProcess _server;
    // Owns the desks that desk() hands out as plain pointers. Those stay valid when the vector
    // grows, because it moves the unique_ptrs and not the desks, but they dangle after
    // _desks.clear(), whether in cleanup() or in the middle of a test. Positions follow the order
    // of registration, and some tests index by it.
    std::vector<std::unique_ptr<PeerDesk>> _desks;

    // A registered desk named `name`; null if registration failed.
    PeerDesk *desk(const QString &deskId, const QString &name = QStringLiteral("Desk"))
    {
        // A failed attempt is destroyed on return and not stored, so the function can be repeated
        // within qWaitFor until an ID or a place becomes free; it adds one desk, on the call that
        // succeeds.
        auto created = std::make_unique<PeerDesk>(_server.desktopUrl(), deskId, name);
        if (!created->registered())
            return nullptr;
        _desks.push_back(std::move(created));
        return _desks.back().get();
    }

private slots:
    // Runs before each test and each data row, so every one starts with an empty server. With a
    // ping interval of a minute, keep-alive plays no part in tests of a few seconds. Tests that
    // need other options call start() again themselves.
    void init() { QVERIFY(_server.start({QStringLiteral("--ping-interval-ms"), QStringLiteral("60000")})); }
    void cleanup()
    {
        // The desks go first, while the server is still there. stopClosesWithGoingAway covers the
        // opposite order, in which the server leaves its clients.
        _desks.clear();
        _server.stop();
    }

    void registration_data()
    {
        // Path and query are put into the URL as they stand. `deskId` is the decoded ID that the
        // answer has to name, and it is empty where no registration is expected.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Registration>("outcome");
        QTest::addColumn<QString>("deskId");

        const QString desktop = QStringLiteral("/desktop");
        QTest::newRow("digits") << desktop << QStringLiteral("deskId=824631908&name=Studio%20Mac&os=macos")
                                << Registration::Registered << QStringLiteral("824631908");
        QTest::newRow("percent-decoded") << desktop << QStringLiteral("deskId=ab%2Dc.d_E&name=Studio%20Mac")
                                         << Registration::Registered << QStringLiteral("ab-c.d_E");
        // 64 characters is the longest ID accepted; the row with 65 marks the other side of the
        // bound.
        QTest::newRow("64 characters") << desktop
                                       << QStringLiteral("deskId=%1&name=Studio%20Mac").arg(QString(64, u'x'))
                                       << Registration::Registered << QString(64, u'x');
        QTest::newRow("missing") << desktop << QStringLiteral("name=Studio%20Mac&os=macos") << Registration::Refused
                                 << QString();
        QTest::newRow("empty") << desktop << QStringLiteral("deskId=&name=Studio%20Mac") << Registration::Refused
                               << QString();
        QTest::newRow("65 characters") << desktop
                                       << QStringLiteral("deskId=%1&name=Studio%20Mac").arg(QString(65, u'x'))
                                       << Registration::Refused << QString();
        QTest::newRow("space") << desktop << QStringLiteral("deskId=82%2046&name=Studio%20Mac") << Registration::Refused
                               << QString();
        QTest::newRow("slash") << desktop << QStringLiteral("deskId=82%2F46&name=Studio%20Mac") << Registration::Refused
                               << QString();
        // %C3%BC is the UTF-8 encoding of a letter outside ASCII. Being a letter is not enough:
        // the ID has to be refused after decoding.
        QTest::newRow("non-ASCII letter")
            << desktop << QStringLiteral("deskId=%C3%BC12&name=Studio%20Mac") << Registration::Refused << QString();
        QTest::newRow("other path") << QStringLiteral("/other") << QStringLiteral("deskId=824631908&name=Studio%20Mac")
                                    << Registration::NotWebSocket << QString();
        QTest::newRow("path below /desktop")
            << QStringLiteral("/desktop/x") << QStringLiteral("deskId=824631908&name=Studio%20Mac")
            << Registration::NotWebSocket << QString();
    }

    void registration()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(Registration, outcome);
        QFETCH(QString, deskId);

        PeerDesk client;
        // The path and the query are filled in by one call with two arguments, which replaces both
        // markers in a single pass. With one arg() after another, sequences in the query such as
        // the %20 in "Studio%20Mac" could be taken for further place markers.
        client.open(QStringLiteral("ws://127.0.0.1:%1%2?%3").arg(_server.port()).arg(path, query));
        switch (outcome) {
        case Registration::Registered:
            // Compares the whole text, so member order counts too. The total is 1 because init()
            // started an empty server, and iceServers is empty because that server was given
            // neither --stun nor --turn.
            QCOMPARE(client.nextText(),
                     QStringLiteral("{\"type\":\"registered\",\"deskId\":\"%1\",\"totalOnline\":1,\"iceServers\":[]}")
                         .arg(deskId));
            break;
        case Registration::Refused:
            QVERIFY(client.waitEnded());
            // The refusal comes after a completed upgrade, since only an open WebSocket can carry
            // a close code and a reason to the client. 1008 is the code for a policy violation.
            QVERIFY(client.connected);
            QCOMPARE(int(client.socket.closeCode()), 1008);
            QVERIFY(!client.socket.closeReason().isEmpty());
            QVERIFY(client.received.isEmpty());
            break;
        case Registration::NotWebSocket:
            QVERIFY(client.waitEnded());
            QVERIFY(!client.connected);
            break;
        }
        // The log never repeats the query: it carries the device name.
        QVERIFY(_server.stop());
        // Read after the server has stopped, so no later log line can escape the checks. "Studio"
        // would betray the device name and "name=" the raw query. The positive check before them
        // shows that the log was captured at all.
        const QString log = _server.stderrText();
        QVERIFY(log.contains(outcome == Registration::Registered ? QStringLiteral("registered")
                                                                 : QStringLiteral("listening")));
        QVERIFY(!log.contains(QStringLiteral("Studio")));
        QVERIFY(!log.contains(QStringLiteral("name=")));
    }

    void onlineCountAndDuplicateDeskId()
    {
        PeerDesk *first = desk(QStringLiteral("desk-1"), QStringLiteral("First"));
        QVERIFY(first);
        PeerDesk second;
        second.open(_server.desktopUrl() + QStringLiteral("?deskId=desk-2&name=Second"));
        QCOMPARE(second.nextText(),
                 QStringLiteral("{\"type\":\"registered\",\"deskId\":\"desk-2\",\"totalOnline\":2,\"iceServers\":[]}"));

        // The same ID again: refused, and the desk that holds it stays online and reachable.
        PeerDesk duplicate;
        duplicate.open(_server.desktopUrl() + QStringLiteral("?deskId=desk-1&name=Impostor"));
        QVERIFY(duplicate.waitEnded());
        QCOMPARE(int(duplicate.socket.closeCode()), 1008);
        QVERIFY(!duplicate.socket.closeReason().isEmpty());
        QVERIFY(duplicate.received.isEmpty());
        QVERIFY(!first->ended);
        // The ring has to reach the original holder, not the refused newcomer, and to carry the
        // name "Second" from the registration although callRequest() claims another.
        second.send(callRequest(QStringLiteral("desk-1")));
        const QJsonObject incoming = first->next();
        QCOMPARE(messageType(incoming), QStringLiteral("incoming-call"));
        QCOMPARE(incoming.value(QStringLiteral("callerName")).toString(), QStringLiteral("Second"));

        // Once the holder leaves, its ID is free and the count drops.
        second.socket.close();
        // Without this wait the third desk could ask for the ID while its holder is still leaving,
        // and be refused.
        QVERIFY(second.waitEnded());
        PeerDesk third;
        third.open(_server.desktopUrl() + QStringLiteral("?deskId=desk-2&name=Third"));
        // The total is 2 again: `first` and `third`. Neither the desk that left nor the refused
        // duplicate is counted.
        QCOMPARE(third.nextText(),
                 QStringLiteral("{\"type\":\"registered\",\"deskId\":\"desk-2\",\"totalOnline\":2,\"iceServers\":[]}"));
    }

    void fullCall()
    {
        // The name holds quotes and a letter outside ASCII, so it has to survive the encoding in
        // the URL as well as the escaping in the server's JSON.
        PeerDesk *alpha = desk(QStringLiteral("alpha"), QStringLiteral("Alpha \"Mac\" ü"));
        PeerDesk *beta = desk(QStringLiteral("beta"), QStringLiteral("Beta"));
        QVERIFY(alpha && beta);

        // What the request claims about its sender is replaced by what the server knows.
        QString sessionId;
        checkWholeCall(alpha, beta, &sessionId);
        // A failed check inside checkWholeCall() returns from that helper only. Without this
        // question the test would go on with a session ID that may be empty.
        if (QTest::currentTestFailed())
            return;

        // A second call gets a different session ID; an unanswered request with no protocol gets the default.
        alpha->send({{QStringLiteral("type"), QStringLiteral("call-request")},
                     {QStringLiteral("targetDeskId"), QStringLiteral("beta")}});
        const QJsonObject again = alpha->next();
        QCOMPARE(messageType(again), QStringLiteral("calling"));
        QVERIFY(again.value(QStringLiteral("sessionId")).toString() != sessionId);
        QCOMPARE(beta->next().value(QStringLiteral("protocol")).toString(), QStringLiteral("Remote Desktop"));
    }

    void callErrors_data()
    {
        // The requests are kept as text, not as objects, so that rows can leave members out or
        // give them the wrong type.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("messagePart");

        QTest::newRow("own desk") << compact(callRequest(QStringLiteral("alpha"))) << QString();
        QTest::newRow("offline") << compact(callRequest(QStringLiteral("nobody"))) << QStringLiteral("nobody");
        QTest::newRow("not a desk ID") << compact(callRequest(QStringLiteral("be ta"))) << QString();
        QTest::newRow("no target") << QStringLiteral("{\"type\":\"call-request\",\"protocol\":\"SSH Terminal\"}")
                                   << QString();
        QTest::newRow("target not text") << QStringLiteral("{\"type\":\"call-request\",\"targetDeskId\":42}")
                                         << QString();
        QTest::newRow("protocol not text")
            << QStringLiteral("{\"type\":\"call-request\",\"targetDeskId\":\"beta\",\"protocol\":[1]}") << QString();
    }

    void callErrors()
    {
        QFETCH(QString, request);
        QFETCH(QString, messagePart);
        PeerDesk *alpha = desk(QStringLiteral("alpha"));
        PeerDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);

        alpha->sendText(request);
        const QJsonObject error = alpha->next();
        QCOMPARE(messageType(error), QStringLiteral("call-error"));
        // The length check asks for words a user can read, not a bare code.
        QVERIFY(error.value(QStringLiteral("message")).toString().size() > 10);
        // Every string contains the empty string, so this line demands something in the "offline"
        // row alone, where the message has to name the missing desk.
        QVERIFY(error.value(QStringLiteral("message")).toString().contains(messagePart));
        // An empty list means that the error went to the caller alone and that beta was not rung
        // by the faulty request.
        QCOMPARE(messagesBeforeProbe(alpha, beta), QStringList());
    }

    void authorization_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sender");   // caller, callee or third
        QTest::addColumn<QString>("receiver"); // who gets the message relayed; empty: nobody
        QTest::addColumn<bool>("answered");    // the callee accepted before the message

        // The loops make 13 rows for each of the three senders, 39 in all: accept, reject and
        // hangup while the call rings, and five media types both before and after the answer.
        const QStringList senders = {QStringLiteral("callee"), QStringLiteral("caller"), QStringLiteral("third")};
        for (const QString &sender : senders) {
            const bool callee = sender == QStringLiteral("callee");
            const bool party = sender != QStringLiteral("third");
            const QString other = callee ? QStringLiteral("caller") : QStringLiteral("callee");
            // Accepting and rejecting are the callee's right, hanging up is open to both parties,
            // and the third desk may do nothing. For the third desk `other` also gets a value, but
            // both conditions are false there, so the receiver stays empty.
            QTest::addRow("accept by %s", qPrintable(sender))
                << QStringLiteral("call-accepted") << sender << (callee ? other : QString()) << false;
            QTest::addRow("reject by %s", qPrintable(sender))
                << QStringLiteral("call-rejected") << sender << (callee ? other : QString()) << false;
            QTest::addRow("hangup by %s", qPrintable(sender))
                << QStringLiteral("hangup") << sender << (party ? other : QString()) << false;
            // Media negotiation belongs to an answered call: before that it goes nowhere.
            for (const QString &media : {QStringLiteral("offer"), QStringLiteral("candidate"), QStringLiteral("input"),
                                         QStringLiteral("ready"), QStringLiteral("answer")}) {
                QTest::addRow("%s by %s while ringing", qPrintable(media), qPrintable(sender))
                    << media << sender << QString() << false;
                QTest::addRow("%s by %s in the session", qPrintable(media), qPrintable(sender))
                    << media << sender << (party ? other : QString()) << true;
            }
        }
    }

    void authorization()
    {
        QFETCH(QString, type);
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(bool, answered);
        QMap<QString, PeerDesk *> desks{{QStringLiteral("caller"), desk(QStringLiteral("caller"))},
                                        {QStringLiteral("callee"), desk(QStringLiteral("callee"))},
                                        {QStringLiteral("third"), desk(QStringLiteral("third"))}};
        // desk() gives null when a registration fails, so all three pointers are checked before
        // one is used.
        for (PeerDesk *d : desks)
            QVERIFY(d);
        const QString sessionId = placeCall(desks[QStringLiteral("caller")], desks[QStringLiteral("callee")]);
        QVERIFY(!sessionId.isEmpty());
        if (answered)
            QVERIFY(acceptCall(desks[QStringLiteral("callee")], desks[QStringLiteral("caller")], sessionId));

        QJsonObject message = sessionMessage(type, sessionId);
        // Added to whatever type is sent. It is looked at again only for "call-rejected", where
        // the text has to reach the caller unchanged.
        message.insert(QStringLiteral("reason"), QStringLiteral("Busy"));
        desks[sender]->send(message);

        for (const QString &observer : desks.keys()) {
            if (observer == sender)
                continue;
            // Looks at both desks that did not send, not just at the expected receiver, so a
            // message relayed to the wrong desk is noticed as well. The sender of the tested
            // message is the first argument because its later traffic follows that message on the
            // same connection.
            const QStringList got = messagesBeforeProbe(desks[sender], desks[observer]);
            if (observer != receiver) {
                QCOMPARE(got, QStringList());
                continue;
            }
            QCOMPARE(got.size(), 1);
            const QJsonObject relayed = parseMessage(got.first());
            QCOMPARE(messageType(relayed), type);
            QCOMPARE(relayed.value(QStringLiteral("sessionId")).toString(), sessionId);
            if (type == QStringLiteral("call-rejected"))
                QCOMPARE(relayed.value(QStringLiteral("reason")).toString(), QStringLiteral("Busy"));
        }

        // A message that was not allowed left the call as it was: the callee can still accept it.
        if (answered)
            return;
        // A last "call-accepted" from the callee reveals the state of the call. After a permitted
        // rejection or hangup there is no call left, and after a permitted accept there is nothing
        // more to answer, so the caller gets 0 messages. In the other rows, such as a hangup by
        // the third desk, the call must still be ringing and the caller gets 1.
        const bool ended =
            !receiver.isEmpty() && (type == QStringLiteral("call-rejected") || type == QStringLiteral("hangup"));
        const bool accepted = !receiver.isEmpty() && type == QStringLiteral("call-accepted");
        desks[QStringLiteral("callee")]->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        const QStringList atCaller =
            messagesBeforeProbe(desks[QStringLiteral("callee")], desks[QStringLiteral("caller")]);
        QCOMPARE(atCaller.size(), ended || accepted ? 0 : 1);
    }

    void peerLeft_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("callerDrops");
        QTest::newRow("caller drops while ringing") << false << true;
        QTest::newRow("callee drops during the session") << true << false;
    }

    void peerLeft()
    {
        QFETCH(bool, answered);
        QFETCH(bool, callerDrops);
        PeerDesk *caller = desk(QStringLiteral("caller"));
        PeerDesk *callee = desk(QStringLiteral("callee"));
        QVERIFY(caller && callee);
        const QString sessionId = placeCall(caller, callee);
        QVERIFY(!sessionId.isEmpty());
        if (answered) {
            callee->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
            QCOMPARE(messageType(caller->next()), QStringLiteral("call-accepted"));
        }
        PeerDesk *leaving = callerDrops ? caller : callee;
        PeerDesk *staying = callerDrops ? callee : caller;
        // abort() drops the TCP connection without a WebSocket close, as a crashed program would.
        // The other side has to hear "peer-left" whether the call was still ringing or already
        // answered.
        leaving->socket.abort();
        QCOMPARE(staying->nextText(), QStringLiteral("{\"type\":\"peer-left\",\"sessionId\":\"%1\"}").arg(sessionId));
    }

    void oversizedMessageClosesWith1009()
    {
        QVERIFY(_server.start({QStringLiteral("--max-message-bytes"), QStringLiteral("1024")}));
        PeerDesk *alpha = desk(QStringLiteral("alpha"));
        PeerDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        const QString sessionId = placeCall(alpha, beta);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(acceptCall(beta, alpha, sessionId));

        // Exactly at the bound still passes.
        const QString head = QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\",\"pad\":\"").arg(sessionId);
        // The two characters subtracted are the closing quote and brace. With a session ID of 32
        // characters the head has 70, so the padding is 1024 - 70 - 2 = 952. The text is ASCII, so
        // characters equal bytes, which the next check confirms.
        const QString fits = head + QString(1024 - head.size() - 2, u'x') + QStringLiteral("\"}");
        QCOMPARE(fits.toUtf8().size(), 1024);
        alpha->sendText(fits);
        // The relayed text is identical to the one sent, including the member "pad" that the
        // protocol does not need: the server passes offers on as they are.
        QCOMPARE(beta->nextText(), fits);

        // One more character of padding makes 1025 bytes. The sender is closed with 1009, "message
        // too big", and since the next thing beta reads is "peer-left", nothing of the oversized
        // message was relayed.
        alpha->sendText(head + QString(1024 - head.size() - 1, u'x') + QStringLiteral("\"}"));
        QVERIFY(alpha->waitEnded());
        QCOMPARE(int(alpha->socket.closeCode()), 1009);
        QCOMPARE(beta->nextText(), QStringLiteral("{\"type\":\"peer-left\",\"sessionId\":\"%1\"}").arg(sessionId));
    }

    void malformedInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<bool>("answered"); // a call-error comes back

        QTest::newRow("not JSON") << QStringLiteral("hello {") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        // %SID% is a marker that malformedInput() replaces with the ID of a real call, which does
        // not exist yet when the rows are built. The hangup itself is valid; only the array around
        // it is wrong.
        QTest::newRow("array") << QStringLiteral("[{\"type\":\"hangup\",\"sessionId\":\"%SID%\"}]") << false << false;
        QTest::newRow("string") << QStringLiteral("\"hangup\"") << false << false;
        QTest::newRow("null") << QStringLiteral("null") << false << false;
        QTest::newRow("no type") << QStringLiteral("{\"sessionId\":\"%SID%\"}") << false << false;
        QTest::newRow("type not text") << QStringLiteral("{\"type\":7,\"sessionId\":\"%SID%\"}") << false << false;
        // The capital letter is the point of this row: type names are compared exactly.
        QTest::newRow("unknown type") << QStringLiteral("{\"type\":\"Hangup\",\"sessionId\":\"%SID%\"}") << false
                                      << false;
        QTest::newRow("session ID not text")
            << QStringLiteral("{\"type\":\"hangup\",\"sessionId\":[\"%SID%\"]}") << false << false;
        QTest::newRow("no session ID") << QStringLiteral("{\"type\":\"call-rejected\"}") << false << false;
        QTest::newRow("trailing garbage")
            << QStringLiteral("{\"type\":\"hangup\",\"sessionId\":\"%SID%\"} x") << false << false;
        // 20000 bytes stay below the largest message of 65536, so the text gets as far as the JSON
        // parser, which has to give up on the nesting without running out of stack.
        QTest::newRow("deep nesting") << QString(20000, u'[') << false << false;
        // The content would be a valid hangup as text. Sent in a binary frame it must have no
        // effect.
        QTest::newRow("binary frame") << QStringLiteral("{\"type\":\"hangup\",\"sessionId\":\"%SID%\"}") << true
                                      << false;
        QTest::newRow("malformed call request")
            << QStringLiteral("{\"type\":\"call-request\",\"targetDeskId\":null}") << false << true;
    }

    void malformedInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, binary);
        QFETCH(bool, answered);
        PeerDesk *sender = desk(QStringLiteral("sender"));
        PeerDesk *caller = desk(QStringLiteral("caller"));
        QVERIFY(sender && caller);
        // The bad message names a real call of the sender, so acting on it would be visible at the caller.
        const QString sessionId = placeCall(caller, sender);
        QVERIFY(!sessionId.isEmpty());
        // Rows without the marker are left as they are. `text` is this run's own copy, so the data
        // table does not change.
        text.replace(QStringLiteral("%SID%"), sessionId);

        if (binary)
            sender->socket.sendBinaryMessage(text.toUtf8());
        else
            sender->sendText(text);
        if (answered)
            QCOMPARE(messageType(sender->next()), QStringLiteral("call-error"));

        // Nothing reached the caller, the sender is still served, and so is everyone else.
        QCOMPARE(messagesBeforeProbe(sender, caller), QStringList());
        QVERIFY(!sender->ended);
        // If the bad message had ended the call, this accept would go nowhere. Its arrival at the
        // caller shows that both the session and the sender's connection survived.
        sender->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        QCOMPARE(messageType(caller->next()), QStringLiteral("call-accepted"));
        PeerDesk *late = desk(QStringLiteral("late"));
        QVERIFY(late);
        // A desk that joins afterwards can still register and call, so the bad input harmed
        // neither the server nor its list of desks.
        late->send(callRequest(QStringLiteral("caller")));
        QCOMPARE(messageType(late->next()), QStringLiteral("calling"));
    }

    void messageRateIsBounded()
    {
        QVERIFY(_server.start({QStringLiteral("--max-messages-per-second"), QStringLiteral("5")}));
        PeerDesk *alpha = desk(QStringLiteral("alpha"));
        PeerDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        const QString sessionId = placeCall(alpha, beta);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(acceptCall(beta, alpha, sessionId));
        // Forty messages go out at once against a bound of five per second. They belong to an
        // accepted call, so what the bound lets through can be counted at the other desk.
        for (int i = 0; i < 40; ++i)
            alpha->send(sessionMessage(QStringLiteral("candidate"), sessionId));
        // The burst is cut to the bound (at most two windows of it if the burst straddles a second); the
        // connection itself stays.
        QVERIFY(QTest::qWaitFor([&] { return beta->received.size() > 1; }, kWaitMs));
        QVERIFY(!QTest::qWaitFor([&] { return beta->received.size() > 11; }, 1500));
        QVERIFY(!alpha->ended);
        QVERIFY(_server.stop());
        QVERIFY(_server.stderrText().contains(QStringLiteral("messages per second")));
    }

    void silentSocketsAreDropped()
    {
        QVERIFY(_server.start({QStringLiteral("--ping-interval-ms"), QStringLiteral("1000"),
                               QStringLiteral("--handshake-timeout-ms"), QStringLiteral("300")}));
        PeerDesk *healthy = desk(QStringLiteral("healthy"));
        QVERIFY(healthy);

        // A TCP connection that never sends its handshake is closed after the handshake timeout.
        QTcpSocket mute;
        mute.connectToHost(QStringLiteral("127.0.0.1"), _server.port());
        QVERIFY(mute.waitForConnected(kWaitMs));
        // The socket is connected but has sent no byte. The time allowed here is ten times the
        // handshake timeout of 300 ms, so a slow machine does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(mute.state(), QAbstractSocket::UnconnectedState, 3000);

        // A desk that completes the handshake and then never answers a ping (its network died) is dropped,
        // and its desk ID is free again; a desk that answers pings stays.
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), _server.port());
        QVERIFY(silent.waitForConnected(kWaitMs));
        silent.write("GET /desktop?deskId=silent&name=x HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        QByteArray reply;
        // The expression is evaluated anew on each try, so `reply` collects the pieces until
        // "registered" has come in, however the bytes were split.
        QTRY_VERIFY_WITH_TIMEOUT((reply += silent.readAll()).contains("registered"), kWaitMs);
        QVERIFY(reply.startsWith("HTTP/1.1 101"));
        PeerDesk again;
        // The silent desk still counts as online at this moment, so a second claim to its ID is
        // refused. Only after it has been dropped does the registration below succeed.
        again.open(_server.desktopUrl() + QStringLiteral("?deskId=silent"));
        QVERIFY(again.waitEnded());
        QCOMPARE(int(again.socket.closeCode()), 1008);
        // Nothing in this test answers pings on the plain socket, so the server has to give up on
        // it. The QWebSocket of `healthy` answers them by itself while the event loop runs, under
        // the same interval of one second.
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(desk(QStringLiteral("silent")));
        QVERIFY(!healthy->ended);
        QVERIFY(_server.stop());
        QVERIFY(_server.stderrText().contains(QStringLiteral("no answer to ping")));
    }

    void rejectionReason_data()
    {
        // Raw JSON that begins with its own comma, because it is spliced in directly behind the
        // session ID. This way a row can give null, a number or an object, and an empty string
        // leaves the member out.
        QTest::addColumn<QString>("reasonMember"); // what follows the session ID in the rejection
        QTest::addColumn<QString>("reason");       // what the caller is told

        const QString standard = QStringLiteral("Declined by remote user");
        QTest::newRow("text") << QStringLiteral(",\"reason\":\"Busy\"") << QStringLiteral("Busy");
        QTest::newRow("absent") << QString() << standard;
        QTest::newRow("null") << QStringLiteral(",\"reason\":null") << standard;
        QTest::newRow("number") << QStringLiteral(",\"reason\":1") << standard;
        QTest::newRow("object") << QStringLiteral(",\"reason\":{\"text\":\"Busy\"}") << standard;
    }

    void rejectionReason()
    {
        QFETCH(QString, reasonMember);
        QFETCH(QString, reason);
        PeerDesk *caller = desk(QStringLiteral("caller"));
        PeerDesk *callee = desk(QStringLiteral("callee"));
        QVERIFY(caller && callee);
        const QString sessionId = placeCall(caller, callee);
        QVERIFY(!sessionId.isEmpty());

        // Whatever the reason holds, the call ends and the caller stops ringing.
        callee->sendText(
            QStringLiteral("{\"type\":\"call-rejected\",\"sessionId\":\"%1\"%2}").arg(sessionId, reasonMember));
        // Only a reason that is text is passed on. In the other rows the caller reads the standard
        // sentence instead, so it gets a string whatever the callee sent.
        QCOMPARE(caller->nextText(),
                 QStringLiteral("{\"type\":\"call-rejected\",\"sessionId\":\"%1\",\"reason\":\"%2\"}")
                     .arg(sessionId, reason));
        // The rejection has removed the call, so a late accept for the same session must not reach
        // the caller.
        callee->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        QCOMPARE(messagesBeforeProbe(callee, caller), QStringList());
    }

    void waitingCallsAreBounded()
    {
        QVERIFY(_server.start({QStringLiteral("--max-waiting-calls-per-desk"), QStringLiteral("3")}));
        PeerDesk *target = desk(QStringLiteral("target"));
        QVERIFY(target);
        // Each caller stays far below its own bound: only what waits at the target is bounded.
        QStringList sessions;
        // Three callers with one call each fill the bound of 3 at the target. None of them accepts
        // or hangs up, so the calls go on waiting.
        for (int i = 0; i < 3; ++i) {
            PeerDesk *caller = desk(QStringLiteral("caller-%1").arg(i));
            QVERIFY(caller);
            sessions << placeCall(caller, target);
            QVERIFY(!sessions.last().isEmpty());
        }
        PeerDesk *late = desk(QStringLiteral("late"));
        QVERIFY(late);
        late->send(callRequest(QStringLiteral("target")));
        const QJsonObject refused = late->next();
        QCOMPARE(messageType(refused), QStringLiteral("call-error"));
        QVERIFY(refused.value(QStringLiteral("message")).toString().contains(QStringLiteral("target")));

        // An answered call no longer waits, and a rejected or hung-up one is gone: room again.
        QVERIFY(acceptCall(target, _desks.at(1).get(), sessions.at(0)));
        // Position 0 in _desks is the target, so at(1) is the first caller and at(2) the second.
        // The accept leaves 2 calls waiting and this one makes 3 again, so the next request is
        // refused. The hangup below brings the number back to 2 and leaves room for one more.
        // Session IDs have 32 characters, which also tells success from an empty result.
        QCOMPARE(placeCall(late, target).size(), 32);
        late->send(callRequest(QStringLiteral("target")));
        QCOMPARE(messageType(late->next()), QStringLiteral("call-error"));
        _desks.at(2)->send(sessionMessage(QStringLiteral("hangup"), sessions.at(1)));
        QCOMPARE(messageType(target->next()), QStringLiteral("hangup"));
        QCOMPARE(placeCall(late, target).size(), 32);

        // The callers' own bound still holds too.
        _desks.clear();
        // The desks were destroyed just before, so `target` and `late` must not be used from here
        // on.
        QVERIFY(_server.start({QStringLiteral("--max-calls-per-desk"), QStringLiteral("2")}));
        PeerDesk *caller = desk(QStringLiteral("caller"));
        QVERIFY(caller);
        // Neither call is answered, so unanswered calls count towards the caller's bound. The
        // third callee has no call waiting; the refusal can therefore come from the caller's side
        // alone.
        for (int i = 0; i < 2; ++i) {
            const QString calleeId = QStringLiteral("callee-%1").arg(i);
            PeerDesk *callee = desk(calleeId);
            QVERIFY(callee);
            QVERIFY(!placeCall(caller, callee).isEmpty());
        }
        PeerDesk *third = desk(QStringLiteral("callee-2"));
        QVERIFY(third);
        caller->send(callRequest(QStringLiteral("callee-2")));
        QCOMPARE(messageType(caller->next()), QStringLiteral("call-error"));
    }

    void bytesWithTheUpgradeRequestReachTheWebSocket_data()
    {
        // The frame used here has 75 bytes of payload behind a header of 6: two bytes of basic
        // header and four of mask. A split at 9 falls three bytes into the payload, and a split at
        // 3 falls within the header, after the first mask byte.
        QTest::addColumn<int>("framesWithRequest"); // whole frames sent in the request's packet
        QTest::addColumn<int>("splitAt");           // bytes of the next frame sent with them; 0: none
        QTest::newRow("one frame") << 1 << 0;
        QTest::newRow("two frames") << 2 << 0;
        QTest::newRow("part of a frame") << 0 << 9;
        QTest::newRow("a frame and part of the next") << 1 << 3;
    }

    void bytesWithTheUpgradeRequestReachTheWebSocket()
    {
        QFETCH(int, framesWithRequest);
        QFETCH(int, splitAt);
        // Each frame asks for a call to a desk that is not online: each gets its own call-error back.
        const QByteArray frame = RawClient::textFrame(QByteArrayLiteral(
            "{\"type\":\"call-request\",\"targetDeskId\":\"nobody\",\"protocol\":\"Remote Desktop\"}"));
        RawClient client(_server.port());
        QVERIFY(client.waitConnected());
        // Request and frames go out in one write, so the server may read frame bytes along with
        // the HTTP header. Those bytes must be handed on to the WebSocket side; if they were
        // dropped, the answers counted below would not come.
        QByteArray first =
            RawClient::request(QStringLiteral("deskId=early&name=x")) + frame.repeated(framesWithRequest);
        if (splitAt > 0)
            first += frame.left(splitAt);
        client.socket.write(first);
        QVERIFY(client.waitFor("\"type\":\"registered\""));
        const int expected = framesWithRequest + (splitAt > 0 ? 1 : 0);
        // The rest follows only after "registered", so the server has to keep the first part of
        // the frame through the whole upgrade.
        if (splitAt > 0)
            client.socket.write(frame.mid(splitAt));
        // One answer per frame, with the split frame counted once: the last row expects 1 + 1 = 2.
        // Counting in `reply` works because the answers stay there.
        QVERIFY(QTest::qWaitFor([&] { return client.reply.count("\"type\":\"call-error\"") == expected; }, kWaitMs));
        QVERIFY(client.reply.startsWith("HTTP/1.1 101"));
        QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);
    }

    void webSocketKey_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("status");
        // Base64 turns three bytes into four characters: 15 bytes make 20 without padding, 16 make
        // 24 with two '=', and 17 make 24 with one. The length of the text alone therefore does
        // not tell a good key from a bad one; the server has to decode it.
        QTest::newRow("16 bytes") << QByteArray(RawClient::kKey) << QByteArray("101");
        QTest::newRow("other 16 bytes") << QByteArray("AAAAAAAAAAAAAAAAAAAAAA==") << QByteArray("101");
        QTest::newRow("15 bytes") << QByteArray("AAAAAAAAAAAAAAAAAAAA") << QByteArray("400");
        QTest::newRow("17 bytes") << QByteArray("AAAAAAAAAAAAAAAAAAAAAAA=") << QByteArray("400");
        QTest::newRow("not base64") << QByteArray("dGhlIHNhbXBsZSBub25jZQ!!") << QByteArray("400");
        QTest::newRow("not base64 inside") << QByteArray("dGhlIHNh*XBsZSBub25jZQ==") << QByteArray("400");
        QTest::newRow("no padding") << QByteArray("dGhlIHNhbXBsZSBub25jZQ") << QByteArray("400");
        QTest::newRow("empty") << QByteArray("") << QByteArray("400");
        QTest::newRow("missing") << QByteArray() << QByteArray("400");
    }

    void webSocketKey()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, status);
        RawClient client(_server.port());
        QVERIFY(client.waitConnected());
        client.socket.write(RawClient::request(QStringLiteral("deskId=keyed&name=x"), key));
        QVERIFY(client.waitFor("\r\n\r\n"));
        // On a mismatch the second argument prints the server's whole answer. A refused request
        // must also be followed by the end of the connection, since no WebSocket comes of it.
        QVERIFY2(client.reply.startsWith("HTTP/1.1 " + status), client.reply.constData());
        if (status != "101")
            QVERIFY(client.waitClosed());
    }

    void refusalsForLoadAreAnswered_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("desksBefore"); // registered desks that fill the bound
        QTest::addColumn<int>("idleBefore");  // TCP connections that never send a request
        // In each row the connections opened beforehand fill a bound of 2: one desk and one idle
        // socket, two desks, or two idle sockets. In the last row the registered desk does not
        // count, because its handshake is over.
        QTest::newRow("server full") << QStringList{QStringLiteral("--max-connections"), QStringLiteral("2")} << 1 << 1;
        QTest::newRow("address's connections")
            << QStringList{QStringLiteral("--max-connections-per-address"), QStringLiteral("2")} << 2 << 0;
        QTest::newRow("address's handshakes")
            << QStringList{QStringLiteral("--max-handshakes-per-address"), QStringLiteral("2")} << 1 << 2;
    }

    void refusalsForLoadAreAnswered()
    {
        QFETCH(QStringList, options);
        QFETCH(int, desksBefore);
        QFETCH(int, idleBefore);
        // The idle sockets have to hold their places until the refusal has been checked. A shorter
        // handshake timeout could drop them and let the next client in.
        QVERIFY(_server.start(options + QStringList{QStringLiteral("--handshake-timeout-ms"), QStringLiteral("3000")}));
        for (int i = 0; i < desksBefore; ++i)
            QVERIFY(desk(QStringLiteral("desk-%1").arg(i)));
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < idleBefore; ++i) {
            idle.push_back(std::make_unique<RawClient>(_server.port()));
            QVERIFY(idle.back()->waitConnected());
        }

        // Full: the upgrade is answered, so that the client can tell "full" from "down".
        RawClient refused(_server.port());
        QVERIFY(refused.waitConnected());
        refused.socket.write(RawClient::request(QStringLiteral("deskId=refused&name=x")));
        QVERIFY(refused.waitFor("\r\n\r\n"));
        QVERIFY2(refused.reply.startsWith("HTTP/1.1 503 "), refused.reply.constData());
        QVERIFY(refused.reply.contains("\r\nRetry-After: 3\r\n"));
        QVERIFY(refused.waitClosed());

        // Once a place is free, the next try gets in.
        if (!idle.empty())
            idle.front()->socket.abort();
        else
            _desks.front()->socket.close();
        // The server needs a moment to notice that a connection has ended, so the registration is
        // tried until it succeeds. Refused attempts leave no entry in _desks.
        QVERIFY(QTest::qWaitFor([this] { return desk(QStringLiteral("later")) != nullptr; }, kWaitMs));
    }

    void perAddressBoundsCanBeRaised()
    {
        // Every test desk comes from 127.0.0.1: the bounds of one address are options like the others.
        QVERIFY(_server.start({QStringLiteral("--max-connections-per-address"), QStringLiteral("30"),
                               QStringLiteral("--max-handshakes-per-address"), QStringLiteral("30")}));
        std::vector<std::unique_ptr<PeerDesk>> opening;
        // The sockets are opened without waiting in between, so that many handshakes run at the
        // same time and the raised handshake bound is put to use as well. `opening` keeps the 30
        // connections alive until the last one has been tried.
        for (int i = 0; i < 30; ++i) {
            opening.push_back(std::make_unique<PeerDesk>());
            opening.back()->open(_server.desktopUrl() + QStringLiteral("?deskId=desk-%1").arg(i));
        }
        for (const auto &d : opening)
            QCOMPARE(messageType(d->next()), QStringLiteral("registered"));
        PeerDesk over;
        over.open(_server.desktopUrl() + QStringLiteral("?deskId=over"));
        QVERIFY(over.waitEnded());
        // Number 31 is turned away during the upgrade, not by a close code afterwards, so the
        // client never becomes connected.
        QVERIFY(!over.connected);
    }

    void bytesPerSecondAreBounded_data()
    {
        QTest::addColumn<int>("bound"); // --max-bytes-per-second
        QTest::addColumn<int>("size");  // of each message
        QTest::addColumn<int>("count"); // sent in one burst
        // 12 messages of 1000 bytes are 12000 bytes against 4096 per second, nearly three seconds
        // of traffic. The second row has 240000 bytes against 65536 per second, a little under
        // four.
        QTest::newRow("many small messages") << 4096 << 1000 << 12;
        // Each message nearly as large as the bound: a second's count must not let a whole one more through.
        QTest::newRow("a few large messages") << 65536 << 60000 << 4;
    }

    void bytesPerSecondAreBounded()
    {
        QFETCH(int, bound);
        QFETCH(int, size);
        QFETCH(int, count);
        QVERIFY(_server.start({QStringLiteral("--max-bytes-per-second"), QString::number(bound)}));
        PeerDesk *alpha = desk(QStringLiteral("alpha"));
        PeerDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        const QString sessionId = placeCall(alpha, beta);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(acceptCall(beta, alpha, sessionId));
        QElapsedTimer clock;
        QList<qint64> arrivals;
        // The time of each arrival is needed for the average below, so the socket's signal is
        // watched directly in addition to what PeerDesk records.
        connect(&beta->socket, &QWebSocket::textMessageReceived, this, [&] { arrivals << clock.elapsed(); });

        // The burst, well within the message rate.
        QStringList sent;
        const QString head = QStringLiteral("{\"type\":\"candidate\",\"sessionId\":\"%1\",\"n\":%2,\"pad\":\"");
        for (int i = 0; i < count; ++i) {
            const QString start = head.arg(sessionId).arg(i);
            // Padded to exactly `size` characters, which equal bytes here since the text is ASCII.
            // The running number makes each message different, so a lost, repeated or swapped one
            // shows in the comparison of the lists.
            sent << start + QString(size - start.size() - 2, u'x') + QStringLiteral("\"}");
        }
        clock.start();
        for (const QString &message : sent)
            alpha->sendText(message);
        // Slowed, not lost: every message arrives, in order, and the sender stays.
        QVERIFY(QTest::qWaitFor([&] { return arrivals.size() == count; }, 15000));
        QCOMPARE(beta->received.mid(beta->taken), sent);
        QVERIFY(!alpha->ended);
        // From the first byte sent to the last message through, the bound holds on average (the allowance is
        // for a short burst at the start and for timing).
        const double perSecond = double(count) * size * 1000.0 / double(std::max<qint64>(1, arrivals.last()));
        qInfo("%.0f bytes per second against a bound of %d (%.2f times)", perSecond, bound, perSecond / bound);
        // The average runs up to the last arrival, so the 12000 bytes of the first row must take
        // at least 12000 / (1.15 * 4096), about 2.5 seconds, and the 240000 of the second about
        // 3.2. The lower limit of 1 ms in the calculation prevents a division by zero.
        QVERIFY2(perSecond <= 1.15 * bound,
                 qPrintable(QStringLiteral("%1 bytes per second against a bound of %2").arg(perSecond).arg(bound)));
        QVERIFY(_server.stop());
        QVERIFY(_server.stderrText().contains(QStringLiteral("bytes per second")));
    }

    // A desk spoken byte by byte, calling `peer`, which accepted. One that does not read (`reading` false)
    // lets what the peer sends pile up for it.
    std::unique_ptr<RawClient> rawDeskInCall(const QString &deskId, PeerDesk *peer, QString &sessionId,
                                             bool reading = true)
    {
        // Gives null when a step fails, and otherwise a desk whose call the peer has accepted,
        // with the session ID in `sessionId`. The peer must have no unread messages when this is
        // called, because the next one it reads is taken for the ring.
        auto raw = std::make_unique<RawClient>(_server.port());
        if (!raw->waitConnected())
            return nullptr;
        raw->socket.write(RawClient::request(QStringLiteral("deskId=%1&name=x").arg(deskId)));
        if (!raw->waitFor("\"type\":\"registered\""))
            return nullptr;
        // Reading stops after the registration but before the call, so the answers to the call
        // itself are already among the unread bytes.
        if (!reading)
            raw->stopReading();
        raw->socket.write(RawClient::textFrame(compact(callRequest(peer->deskId)).toUtf8()));
        const QJsonObject incoming = peer->next();
        sessionId = incoming.value(QStringLiteral("sessionId")).toString();
        peer->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
        // A desk that has stopped reading cannot see this message, so there is nothing to wait for
        // in that case.
        if (reading && !raw->waitFor("\"type\":\"call-accepted\""))
            return nullptr;
        return sessionId.isEmpty() ? nullptr : std::move(raw);
    }

    std::unique_ptr<RawClient> nonReadingDeskInCall(const QString &deskId, PeerDesk *flooder, QString &sessionId)
    {
        return rawDeskInCall(deskId, flooder, sessionId, false);
    }

    // Starts the server with these bounds on what it holds for a desk that does not read, and with the rates
    // lifted, so that a flood is held back by nothing else.
    bool startWithSendBounds(const QStringList &bounds)
    {
        return _server.start(bounds + QStringList{QStringLiteral("--max-bytes-per-second"), QStringLiteral("100000000"),
                                                  QStringLiteral("--max-messages-per-second"),
                                                  QStringLiteral("100000")});
    }

    // Sends 64 KiB offers to the session until `stop` holds (checked between messages) or `limit` were sent.
    void flood(PeerDesk *from, const QString &sessionId, const std::function<bool()> &stop, int limit = 2000)
    {
        const QString head = QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\",\"sdp\":\"").arg(sessionId);
        // 65000 characters plus the closing two make 65002 bytes, just under the largest message
        // of 65536, so the flood is not cut off for its message size.
        const QString offer = head + QString(65000 - head.size(), u'x') + QStringLiteral("\"}");
        // `stop` is asked before each send, so no offer goes out if it holds from the start. The
        // limit ends the loop if the condition never comes true.
        for (int i = 0; i < limit && !stop(); ++i) {
            from->sendText(offer);
            // Lets the socket write, so that the server, not this process, holds what the sink does not read.
            QTest::qWait(i % 16 == 0 ? 20 : 0);
        }
    }

    void peerThatNeverReadsIsDropped()
    {
        // Only the send timeout can drop it here: its queue may grow large, and it keeps sending.
        QVERIFY(startWithSendBounds({QStringLiteral("--send-timeout-ms"), QStringLiteral("1000"),
                                     QStringLiteral("--max-send-queue-bytes"), QStringLiteral("1000000000"),
                                     QStringLiteral("--max-total-send-queue-bytes"), QStringLiteral("1000000000")}));
        PeerDesk *flooder = desk(QStringLiteral("flooder"));
        QVERIFY(flooder);
        QString sessionId;
        std::unique_ptr<RawClient> sink = nonReadingDeskInCall(QStringLiteral("sink"), flooder, sessionId);
        QVERIFY(sink);
        // The sink keeps sending while it reads nothing. At one message every 200 ms it looks
        // alive throughout the send timeout of 1000 ms, so incoming traffic must not count as a
        // sign that it reads. The unknown message type has no other effect.
        QTimer chatter;
        connect(&chatter, &QTimer::timeout, this,
                [&] { sink->socket.write(RawClient::textFrame(QByteArrayLiteral("{\"type\":\"still-here\"}"))); });
        chatter.start(200);
        // The text has to match the server's log word for word: it is both the signal to stop
        // flooding and the proof that the send timeout caused the drop.
        const QString dropped = QStringLiteral("desk sink dropped: its messages have not been read");
        flood(flooder, sessionId, [&] { return _server.stderrText().contains(dropped); });
        QVERIFY(QTest::qWaitFor([&] { return _server.stderrText().contains(dropped); }, 15000));
        // With its small read buffer full, the socket would not find out that the server has
        // closed it, so reading has to start again before waiting for the end.
        sink->resumeReading();
        QVERIFY(sink->waitClosed());
        QCOMPARE(messageType(flooder->next(15000)), QStringLiteral("peer-left"));
        QVERIFY(!flooder->ended);
        QVERIFY(_server.stop());
        QVERIFY(_server.stderrText().contains(dropped));
    }

    void allSendQueuesAreBounded()
    {
        // No time limit and no bound per peer here: only the total over all queues can drop a peer.
        QVERIFY(startWithSendBounds({QStringLiteral("--send-timeout-ms"), QStringLiteral("600000"),
                                     QStringLiteral("--max-send-queue-bytes"), QStringLiteral("1000000000"),
                                     QStringLiteral("--max-total-send-queue-bytes"), QStringLiteral("4000000")}));
        PeerDesk *flooder = desk(QStringLiteral("flooder"));
        QVERIFY(flooder);
        QString smallSession, largeSession;
        std::unique_ptr<RawClient> small = nonReadingDeskInCall(QStringLiteral("small"), flooder, smallSession);
        std::unique_ptr<RawClient> large = nonReadingDeskInCall(QStringLiteral("large"), flooder, largeSession);
        QVERIFY(small && large);
        // The small one takes some, short of the bound; then the large one takes more until one goes.
        const QString anyDropped = QStringLiteral(" dropped: ");
        // Forty offers of 65002 bytes are about 2.6 million, short of the total of 4 million even
        // if the sockets' buffers took none of them. No peer can be dropped in this step, so the
        // condition is simply false.
        flood(
            flooder, smallSession, [] { return false; }, 40);
        // Now the second queue grows past the first until the total is exceeded. The server has to
        // drop the peer with the largest queue, which is "large", and leave the smaller one alone;
        // the log lines at the end check both.
        flood(flooder, largeSession, [&] { return _server.stderrText().contains(anyDropped); });
        QVERIFY(QTest::qWaitFor([&] { return _server.stderrText().contains(anyDropped); }, 15000));
        large->resumeReading();
        small->resumeReading();
        QVERIFY(large->waitClosed());
        // The other one reads what was kept for it, and stays.
        QVERIFY(small->waitFor("\"type\":\"offer\""));
        QCOMPARE(small->socket.state(), QAbstractSocket::ConnectedState);
        small->socket.abort(); // it would not answer the server's close at the end
        QVERIFY(_server.stop());
        QVERIFY(
            _server.stderrText().contains(QStringLiteral("desk large dropped: its unsent messages are the largest")));
        QVERIFY(!_server.stderrText().contains(QStringLiteral("desk small dropped")));
    }

    void halfOpenHolderLosesItsIdQuickly()
    {
        // Its keep-alive would take a minute: the registration of the same ID asks it at once instead.
        QVERIFY(_server.start({QStringLiteral("--ping-interval-ms"), QStringLiteral("60000"),
                               QStringLiteral("--holder-ping-timeout-ms"), QStringLiteral("300")}));
        RawClient halfOpen(_server.port());
        QVERIFY(halfOpen.waitConnected());
        halfOpen.socket.write(RawClient::request(QStringLiteral("deskId=laptop&name=x")));
        QVERIFY(halfOpen.waitFor("\"type\":\"registered\""));
        // Its network went away: nothing it is sent reaches it, and it answers nothing.
        halfOpen.stopReading();

        PeerDesk again;
        // This attempt is refused although the holder is dead, since the server cannot know that
        // yet. It does make the server ping the holder, which has 300 ms to answer; once the
        // holder has been dropped, the same ID registers below.
        again.open(_server.desktopUrl() + QStringLiteral("?deskId=laptop"));
        QVERIFY(again.waitEnded());
        QCOMPARE(int(again.socket.closeCode()), 1008);
        QVERIFY(halfOpen.waitClosed());
        QVERIFY(desk(QStringLiteral("laptop")));
        QVERIFY(_server.stop());
        QVERIFY(_server.stderrText().contains(QStringLiteral("desk laptop dropped: no answer to ping")));
    }

    void holderThatAnswersKeepsItsId()
    {
        QVERIFY(_server.start({QStringLiteral("--holder-ping-timeout-ms"), QStringLiteral("300")}));
        PeerDesk *holder = desk(QStringLiteral("laptop"));
        PeerDesk *caller = desk(QStringLiteral("caller"));
        QVERIFY(holder && caller);
        // Each attempt makes the server ask the holder again. Being asked repeatedly must not harm
        // a desk that answers.
        for (int i = 0; i < 3; ++i) {
            PeerDesk again;
            again.open(_server.desktopUrl() + QStringLiteral("?deskId=laptop"));
            QVERIFY(again.waitEnded());
            QCOMPARE(int(again.socket.closeCode()), 1008);
        }
        // Well past the bound, the holder (whose socket answers pings) is still the one that is called.
        QVERIFY(!QTest::qWaitFor([&] { return holder->ended; }, 1000));
        QVERIFY(!placeCall(caller, holder).isEmpty());
    }

    void queuedMessagesArriveWholeAndInOrder()
    {
        // Nothing but the unread bytes may hold the messages back here.
        const QString big = QStringLiteral("100000000");
        QVERIFY(startWithSendBounds(
            {QStringLiteral("--max-send-queue-bytes"), big, QStringLiteral("--max-total-send-queue-bytes"), big}));
        PeerDesk *flooder = desk(QStringLiteral("flooder"));
        QVERIFY(flooder);
        QString sessionId;
        std::unique_ptr<RawClient> sink = nonReadingDeskInCall(QStringLiteral("sink"), flooder, sessionId);
        QVERIFY(sink);
        // 7 MB of large offers fill the sockets' buffers (about 4 MB), so that the server holds many messages
        // for the sink at once and writes them together; small ones go between them, and one has the largest
        // size allowed.
        QStringList sent;
        for (int i = 0; i < 180; ++i) {
            const QString head = QStringLiteral("{\"type\":\"%1\",\"sessionId\":\"%2\",\"n\":%3,\"pad\":\"")
                                     .arg(i % 3 == 0 ? QStringLiteral("offer") : QStringLiteral("candidate"), sessionId)
                                     .arg(i);
            // Two of every three messages have 60000 bytes and the one between them is small;
            // number 90 has the full 65536. For the first small ones the padding comes out
            // negative, 41 - 80 - 2 for i = 1, which QString turns into an empty string, so those
            // are just the head and its end.
            const qsizetype size = i == 90 ? 65536 : i % 3 != 1 ? 60000 : 40 + i;
            // The padding letter changes from one message to the next, so bytes that ended up in
            // the wrong message would show.
            sent << head + QString(size - head.size() - 2, QChar(u'a' + i % 26)) + QStringLiteral("\"}");
            flooder->sendText(sent.last());
        }
        // The flooder's socket has to be empty before the sink reads, otherwise part of the
        // messages would still wait in this process and not at the server.
        QTRY_COMPARE_WITH_TIMEOUT(flooder->socket.bytesToWrite(), 0, 20000);
        sink->resumeReading();
        const auto relayed = [&] {
            QStringList texts;
            for (const QByteArray &text : sink->textMessages()) {
                // Picks the flood out of the other texts the sink received, such as "registered"
                // and "calling", which have no such member.
                if (text.contains("\"pad\""))
                    texts << QString::fromUtf8(text);
            }
            return texts;
        };
        // Waits for at least the expected number, not for equality, so that extra messages are
        // reported by the comparison that follows and not as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(relayed().size() >= sent.size(), 20000);
        QCOMPARE(relayed(), sent);
        QCOMPARE(sink->socket.state(), QAbstractSocket::ConnectedState);
    }

    void framesArePutTogether_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes"); // each written once the server has read the one before
        QTest::addColumn<QStringList>("answered");     // the targets of the call-errors that come back, in order
        QTest::addColumn<QByteArray>("pong");          // the payload of the pong expected back; null: none

        // Each message asks for a call to a desk that is not online; its answer names that desk, so every
        // message that was read whole is seen. Some carry a character of two bytes, some padding.
        const auto request = [](const char *target, qsizetype size = 0) {
            const QByteArray head = QByteArray("{\"type\":\"call-request\",\"targetDeskId\":\"") + target +
                                    "\",\"protocol\":\"Gr\xc3\xbc\xc3\x9f\x65\",\"pad\":\"";
            return head + QByteArray(std::max<qsizetype>(0, size - head.size() - 2), 'x') + "\"}";
        };
        const QByteArray first = request("first");
        const QByteArray largest = request("largest", 65536);
        const QByteArray small = request("small");
        const qsizetype inCharacter = first.indexOf("\xc3") + 1; // between the two bytes of one character
        QCOMPARE(largest.size(), 65536);

        QTest::newRow("one frame") << QList<QByteArray>{RawClient::frame(0x81, first)}
                                   << QStringList{QStringLiteral("first")} << QByteArray();
        // 0x01 starts a text message without ending it, 0x00 continues it, and 0x80 is the last
        // part. The cut lies between the two bytes of one character, so neither fragment is valid
        // UTF-8 alone; the check has to carry over from one to the next.
        QTest::newRow("fragments, a character split between two")
            << QList<QByteArray>{RawClient::frame(0x01, first.left(10)),
                                 RawClient::frame(0x00, first.mid(10, inCharacter - 10)),
                                 RawClient::frame(0x80, first.mid(inCharacter))}
            << QStringList{QStringLiteral("first")} << QByteArray();
        // Fragments without content are allowed. The middle one carries the whole text, yet the
        // message counts as complete only with the empty last one.
        QTest::newRow("empty fragments") << QList<QByteArray>{RawClient::frame(0x01, {}), RawClient::frame(0x00, first),
                                                              RawClient::frame(0x80, {})}
                                         << QStringList{QStringLiteral("first")} << QByteArray();
        // Control frames may come between the fragments of a message. The ping has to be answered
        // with its own payload, and the text around it must still be put together correctly.
        QTest::newRow("ping between fragments")
            << QList<QByteArray>{RawClient::frame(0x01, first.left(20)), RawClient::frame(0x89, "are you there"),
                                 RawClient::frame(0x80, first.mid(20))}
            << QStringList{QStringLiteral("first")} << QByteArray("are you there");
        // The frame's header has 6 bytes. The first write ends after one of them, and the second
        // brings the rest of the header and two bytes of payload.
        const QByteArray whole = RawClient::frame(0x81, first);
        QTest::newRow("frame split over writes") << QList<QByteArray>{whole.left(1), whole.mid(1, 7), whole.mid(8)}
                                                 << QStringList{QStringLiteral("first")} << QByteArray();
        QTest::newRow("two messages in one write")
            << QList<QByteArray>{RawClient::frame(0x81, first) + RawClient::frame(0x81, small)}
            << QStringList{QStringLiteral("first"), QStringLiteral("small")} << QByteArray();
        // The small message right after the largest one shows that nothing of the 65536 bytes is
        // left over in what is read next.
        QTest::newRow("largest message, then a small one")
            << QList<QByteArray>{RawClient::frame(0x81, largest), RawClient::frame(0x81, small)}
            << QStringList{QStringLiteral("largest"), QStringLiteral("small")} << QByteArray();
        QTest::newRow("largest message in fragments, then a small one in the same write")
            << QList<QByteArray>{RawClient::frame(0x01, largest.left(30000)),
                                 RawClient::frame(0x80, largest.mid(30000)) + RawClient::frame(0x81, small)}
            << QStringList{QStringLiteral("largest"), QStringLiteral("small")} << QByteArray();
    }

    void framesArePutTogether()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QStringList, answered);
        QFETCH(QByteArray, pong);
        // The largest message alone would use up a second's bytes.
        QVERIFY(_server.start({QStringLiteral("--max-bytes-per-second"), QStringLiteral("1000000")}));
        RawClient raw(_server.port());
        QVERIFY(raw.waitConnected());
        raw.socket.write(RawClient::request(QStringLiteral("deskId=raw&name=x")));
        QVERIFY(raw.waitFor("\"type\":\"registered\""));
        PeerDesk *prober = desk(QStringLiteral("prober"));
        QVERIFY(prober);
        for (const QByteArray &bytes : writes) {
            raw.socket.write(bytes);
            QTRY_COMPARE_WITH_TIMEOUT(raw.socket.bytesToWrite(), 0, kWaitMs);
            // A round trip of another desk: the server has read these bytes before it answers.
            prober->send(callRequest(QStringLiteral("nobody")));
            QCOMPARE(messageType(prober->next()), QStringLiteral("call-error"));
        }
        const auto targets = [&] {
            QStringList named;
            for (const QByteArray &text : raw.textMessages()) {
                const QJsonObject message = QJsonDocument::fromJson(text).object();
                // Takes the second word of the error text, so the test depends on the server's
                // wording: the target's ID has to stand right after the first word.
                if (messageType(message) == QStringLiteral("call-error"))
                    named << message.value(QStringLiteral("message")).toString().section(u' ', 1, 1);
            }
            return named;
        };
        QTRY_COMPARE_WITH_TIMEOUT(targets(), answered, kWaitMs);
        if (!pong.isNull()) {
            const auto ponged = [&] {
                for (const auto &[head, payload] : raw.serverFrames()) {
                    // 0x8a is a pong in a single frame. Its payload has to repeat that of the
                    // ping.
                    if (head == 0x8a && payload == pong)
                        return true;
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(ponged(), kWaitMs);
        }
        QCOMPARE(raw.socket.state(), QAbstractSocket::ConnectedState);
        // 0 means that no close frame came: putting the frames together raised no protocol error.
        QCOMPARE(raw.closeCode(), 0);
    }

    void protocolErrorsClose_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("closeCode"); // of the server's close frame; -1: one without a code

        const QByteArray text = "{\"type\":\"hangup\",\"sessionId\":\"x\"}";
        // The first byte gives the case away: 0xc1 is a text frame with a reserved bit set, 0x83
        // uses an opcode without a meaning, 0x80 continues a message that was not begun, and 0x09
        // is a ping without the final bit, although control frames must not be fragmented.
        QTest::newRow("unmasked frame") << RawClient::frame(0x81, text, false) << 1002;
        QTest::newRow("reserved bit") << RawClient::frame(0xc1, text) << 1002;
        QTest::newRow("reserved opcode") << RawClient::frame(0x83, text) << 1002;
        QTest::newRow("continuation without a message") << RawClient::frame(0x80, text) << 1002;
        QTest::newRow("new message inside a fragmented one")
            << RawClient::frame(0x01, text) + RawClient::frame(0x81, text) << 1002;
        QTest::newRow("fragmented ping") << RawClient::frame(0x09, "x") << 1002;
        // Control frames may carry at most 125 bytes, so 126 is the first size that is too large.
        QTest::newRow("ping of 126 bytes") << RawClient::frame(0x89, QByteArray(126, 'x')) << 1002;
        // The second byte, 0xfe, announces a length in two further bytes, and these say 5. Lengths
        // below 126 must be written in the second byte itself.
        QTest::newRow("length not in its shortest form")
            << QByteArray::fromHex("81fe0005") + QByteArray(4, '\0') + "hello" << 1002;
        // 0xc3 opens a character of two bytes, but 0x28 cannot be its second one. In the next row
        // a character of three bytes is broken off after two, and the following fragment goes on
        // with a quote.
        QTest::newRow("text that is not UTF-8") << RawClient::frame(0x81, "{\"type\":\"\xc3\x28\"}") << 1007;
        QTest::newRow("fragments that are not UTF-8")
            << RawClient::frame(0x01, "{\"type\":\"\xe2\x82") + RawClient::frame(0x80, "\"}") << 1007;
        QTest::newRow("too big") << RawClient::frame(0x81, QByteArray(70000, 'x')) << 1009;
        // Each fragment alone is within the 65536 bytes allowed. Their sum of 80000 is not, so the
        // bound applies to the message and not to the frame.
        QTest::newRow("too big in fragments")
            << RawClient::frame(0x01, QByteArray(40000, 'x')) + RawClient::frame(0x80, QByteArray(40000, 'x')) << 1009;
        // A close frame is either empty or begins with a code of two bytes, so a single byte is an
        // error. Code 1005 in the next row is reserved for reporting that no code came and must
        // not be sent.
        QTest::newRow("close frame of one byte") << RawClient::frame(0x88, "\x03") << 1002;
        QTest::newRow("close code 1005") << RawClient::frame(0x88, QByteArray::fromHex("03ed")) << 1002;
        QTest::newRow("close reason not UTF-8") << RawClient::frame(0x88, QByteArray::fromHex("03e8ff")) << 1002;
        // A close is answered with the peer's own code.
        QTest::newRow("close") << RawClient::frame(0x88, QByteArray::fromHex("03e8") + "bye") << 1000;
        // Codes from 4000 to 4999 are left to applications, so the server has to accept 4000 and
        // send it back.
        QTest::newRow("close with an application's code")
            << RawClient::frame(0x88, QByteArray::fromHex("0fa0")) << 4000;
        QTest::newRow("close without a code") << RawClient::frame(0x88, {}) << 1000;
    }

    void protocolErrorsClose()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, closeCode);
        RawClient raw(_server.port());
        QVERIFY(raw.waitConnected());
        raw.socket.write(RawClient::request(QStringLiteral("deskId=raw&name=x")));
        QVERIFY(raw.waitFor("\"type\":\"registered\""));
        raw.socket.write(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(raw.closeCode() != 0, kWaitMs);
        QCOMPARE(raw.closeCode(), closeCode);
        // The server ends the connection, and the ID is free again.
        raw.socket.disconnectFromHost();
        // The raw client does not answer the close frame; it hangs up on its own side and waits
        // until the connection is gone. The registration after that is repeated because the server
        // may need a moment to free the ID.
        QVERIFY(raw.waitClosed());
        QVERIFY(QTest::qWaitFor([this] { return desk(QStringLiteral("raw")) != nullptr; }, kWaitMs));
    }

    void secureWebSocket()
    {
        // A certificate made for the test by the openssl program, which is not everywhere.
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        // Without the program the test is reported as skipped, not as failed.
        if (openssl.isEmpty())
            QSKIP("no openssl program to make a test certificate");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess make;
        // A self-signed certificate valid for one day. -nodes leaves the key unencrypted, so the
        // server can load it without asking for a passphrase.
        make.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                             QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                             QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
        QVERIFY(_server.start({QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}));

        // Like desk(), but it accepts the self-signed certificate, which an ordinary check would
        // refuse. Here the desk is stored before the registration is checked, so a failed one
        // stays in _desks until cleanup().
        const auto secureDesk = [this](const QString &deskId) {
            _desks.push_back(
                std::make_unique<PeerDesk>(QStringLiteral("wss://127.0.0.1:%1/desktop").arg(_server.port()), deskId,
                                           QStringLiteral("Desk"), PeerDesk::Certificate::AnyAccepted));
            return _desks.back()->registered() ? _desks.back().get() : nullptr;
        };
        PeerDesk *alpha = secureDesk(QStringLiteral("alpha"));
        PeerDesk *beta = secureDesk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        const QString sessionId = placeCall(alpha, beta);
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(acceptCall(beta, alpha, sessionId));
        // Larger than a TLS record, and a small one right after it.
        const QString head = QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\",\"sdp\":\"").arg(sessionId);
        // A TLS record holds at most 16384 bytes, so this offer needs at least four of them and
        // has to be put together again from several reads. The short message after it must neither
        // overtake it nor be swallowed.
        const QString offer = head + QString(60000, u'x') + QStringLiteral("\"}");
        const QString ready = QStringLiteral("{\"type\":\"ready\",\"sessionId\":\"%1\"}").arg(sessionId);
        alpha->sendText(offer);
        alpha->sendText(ready);
        QCOMPARE(beta->nextText(), offer);
        QCOMPARE(beta->nextText(), ready);
        // A desk that closes is gone at once for the other.
        alpha->socket.close();
        QCOMPARE(beta->nextText(), QStringLiteral("{\"type\":\"peer-left\",\"sessionId\":\"%1\"}").arg(sessionId));
        QVERIFY(alpha->waitEnded());
        QCOMPARE(int(alpha->socket.closeCode()), 1000);
    }

    void nodeMessagesDeliverOnlyWhatTheirKindCarries_data()
    {
        // A message from the caller's node about the call it placed to "victim" (session "s1", answered), or
        // about a new one ("s2"): its kind, and the text it would have the victim's node deliver.
        using Kind = marlox::signaling::NodeMessage::Kind;
        // The kind is stored as a plain number, so the enumeration needs no meta type of its own;
        // the test converts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("delivered");
        // A well-formed ring. Rows replace the session or the caller in it to make the text
        // disagree with the session and sender given beside it, and such a ring must not be
        // delivered.
        const QString call = QStringLiteral(
            R"({"type":"incoming-call","sessionId":"%1","callerDeskId":"%2","callerName":"Caller","protocol":"x"})");
        QTest::newRow("a call") << int(Kind::Call) << "s2" << call.arg(QStringLiteral("s2"), QStringLiteral("caller"))
                                << true;
        QTest::newRow("a call that rings with 'registered'")
            << int(Kind::Call) << "s2"
            << R"({"type":"registered","sessionId":"s2","callerDeskId":"caller"})" << false;
        QTest::newRow("a call naming another caller")
            << int(Kind::Call) << "s2" << call.arg(QStringLiteral("s2"), QStringLiteral("boss")) << false;
        QTest::newRow("a call naming another session")
            << int(Kind::Call) << "s2" << call.arg(QStringLiteral("s1"), QStringLiteral("caller")) << false;
        QTest::newRow("an offer") << int(Kind::Relay) << "s1"
                                  << R"({"type":"offer","sessionId":"s1","sdp":"v"})" << true;
        // "registered" is what a desk hears about its own registration. It must not reach a desk
        // as the relayed word of a caller on another node.
        QTest::newRow("'registered' relayed") << int(Kind::Relay) << "s1"
                                              << R"({"type":"registered","sessionId":"s1","totalOnline":1})" << false;
        QTest::newRow("a relay that is not JSON") << int(Kind::Relay) << "s1"
                                                  << R"({"type":"offer",)" << false;
        QTest::newRow("an offer of another session") << int(Kind::Relay) << "s1"
                                                     << R"({"type":"offer","sessionId":"s9"})" << false;
        QTest::newRow("a hangup") << int(Kind::Hangup) << "s1"
                                  << R"({"type":"hangup","sessionId":"s1"})" << true;
        QTest::newRow("a hangup that is an offer") << int(Kind::Hangup) << "s1"
                                                   << R"({"type":"offer","sessionId":"s1"})" << false;
        QTest::newRow("a departure that is a call-accepted") << int(Kind::Left) << "s1"
                                                             << R"({"type":"call-accepted","sessionId":"s1"})" << false;
    }

    void nodeMessagesDeliverOnlyWhatTheirKindCarries()
    {
        using namespace marlox::signaling;
        QFETCH(int, kind);
        QFETCH(QString, session);
        QFETCH(QString, text);
        QFETCH(bool, delivered);
        // Another node that can be reached but swallows what it is sent; the callback is not
        // called either. What the router does for its own desk is then visible in the outbox
        // alone.
        struct Link final : NodeLink {
            std::string_view self() const override { return "here.1"; }
            bool reachable() const override { return true; }
            void sendToDesk(std::string_view, std::string, std::function<void(bool)>) override {}
        } link;
        MemoryDeskRegistry desks;
        MemoryCallTable calls;
        CollectingOutbox outbox;
        // Registry, table, outbox and link are declared before the router, so they outlive it. The
        // session ID source is a constant because the calls here bring their IDs with them.
        SignalRouter router(
            desks, calls, outbox, [] { return std::string(32, 'a'); }, RoutingLimits{}, &link);
        QVERIFY(router.registerDesk(1, DeskRegistration{"victim", "Victim", "linux"}).empty());
        const std::string ring =
            R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"caller","callerName":"C","protocol":"x"})";
        // Sets up session "s1" by the regular way: the caller's node sends the ring, and the
        // victim accepts it. The acceptance goes out over the link and so does not appear in the
        // outbox, which leaves the two messages checked below.
        router.handleNodeMessage({NodeMessage::Kind::Call, "s1", "caller", "victim", "there.1", ring});
        router.handleMessage(1, "victim", R"({"type":"call-accepted","sessionId":"s1"})");
        QCOMPARE(outbox.sent.size(), std::size_t(2)); // "registered", then the ring
        outbox.sent.clear();

        const std::string sessionId = session.toStdString();
        const std::string body = text.toStdString();
        router.handleNodeMessage({NodeMessage::Kind(kind), sessionId, "caller", "victim", "there.1", body});
        // The table's size also matters for rows with kind Hangup or Left: if the text does not
        // fit the kind, the message must not end the call either, although the kind alone would.
        QCOMPARE(outbox.sent.size(), std::size_t(delivered ? 1 : 0));
        // What is dropped changes nothing: the call goes on, and no other is made.
        if (!delivered) {
            QVERIFY(calls.find("s1"));
            QCOMPARE(calls.size(), std::size_t(1));
        }
    }

    void failingRandomSourceRefusesOnlyThatCall()
    {
        using namespace marlox::signaling;
        MemoryDeskRegistry desks;
        MemoryCallTable calls;
        CollectingOutbox outbox;
        bool randomSourceFails = true;
        // Fails as randomSessionId() does when the system's random source does.
        SignalRouter router(
            desks, calls, outbox,
            [&]() -> std::string {
                if (randomSourceFails)
                    throw std::runtime_error("the system's random source failed: Function not implemented");
                return std::string(32, 'a');
            },
            RoutingLimits{});
        QVERIFY(router.registerDesk(1, DeskRegistration{"alpha", "Alpha", "macos"}).empty());
        QVERIFY(router.registerDesk(2, DeskRegistration{"beta", "Beta", "linux"}).empty());
        // Drops the two "registered" messages, so that the counts below cover the call request
        // alone.
        outbox.sent.clear();

        const std::string request = R"({"type":"call-request","targetDeskId":"beta"})";
        // The router runs inside this process, so its log goes to this program's own stderr and
        // not to that of the server started in init().
        StderrCapture log;
        try {
            // An exception that escaped here would reach the event loop in the real server. The
            // surrounding try turns it into a failure with a readable text.
            router.handleMessage(1, "alpha", request);
        } catch (const std::exception &error) {
            QFAIL(qPrintable(
                QStringLiteral("the failure left the routing core: %1").arg(QString::fromUtf8(error.what()))));
        }
        // The caller is told, in words, and nothing rings at the callee.
        QCOMPARE(outbox.sent.size(), std::size_t(1));
        QCOMPARE(outbox.sent.at(0).first, ConnectionId(1));
        const QJsonObject error = outbox.sent.at(0).second;
        QCOMPARE(messageType(error), QStringLiteral("call-error"));
        QVERIFY(error.value(QStringLiteral("message")).toString().contains(QStringLiteral("try again")));
        // The ID is needed before the call can be entered, so a failure to get one must leave no
        // half-made entry in the table.
        QCOMPARE(calls.size(), std::size_t(0));
        QVERIFY(log.text().contains(QStringLiteral("random source failed")));

        // Once it works again, the same desks call each other as usual.
        randomSourceFails = false;
        outbox.sent.clear();
        router.handleMessage(1, "alpha", request);
        // One message for each side: "calling" to connection 1 and the ring to connection 2. The
        // earlier failure left nothing behind that would block the pair.
        QCOMPARE(outbox.sent.size(), std::size_t(2));
        QCOMPARE(messageType(outbox.sent.at(0).second), QStringLiteral("calling"));
        QCOMPARE(outbox.sent.at(1).first, ConnectionId(2));
        QCOMPARE(messageType(outbox.sent.at(1).second), QStringLiteral("incoming-call"));
    }

    void throwingHandlerDoesNotStopTheEventLoop()
    {
        boost::asio::io_context io;
        bool laterHandlerRan = false;
        // Handlers posted from one thread to a loop run by one thread are executed in order, so
        // the throwing one comes first. Asio passes a handler's exception out of run(); unless
        // runEventLoop() catches it and goes on, the second handler is not reached.
        boost::asio::post(io, [] { throw std::runtime_error("one connection's fault"); });
        boost::asio::post(io, [&] { laterHandlerRan = true; });
        StderrCapture log;
        try {
            marlox::signaling::runEventLoop(io);
        } catch (const std::exception &error) {
            QFAIL(qPrintable(QStringLiteral("the event loop stopped: %1").arg(QString::fromUtf8(error.what()))));
        }
        // runEventLoop() returns once no work is left, so both handlers have had their turn by
        // now.
        QVERIFY(laterHandlerRan);
        // Not swallowed silently: the log says what failed.
        QVERIFY(log.text().contains(QStringLiteral("one connection's fault")));
    }

    void stopClosesWithGoingAway()
    {
        PeerDesk *alpha = desk(QStringLiteral("alpha"));
        PeerDesk *beta = desk(QStringLiteral("beta"));
        QVERIFY(alpha && beta);
        // A call is left ringing on purpose: the server has to close both desks properly even
        // while they share an open call.
        QVERIFY(!placeCall(alpha, beta).isEmpty());
        QVERIFY(_server.stop());
        QVERIFY(alpha->waitEnded() && beta->waitEnded());
        // 1001 means "going away". It tells a client that the server is shutting down, unlike the
        // 1008 that a refused desk gets.
        QCOMPARE(int(alpha->socket.closeCode()), 1001);
        QCOMPARE(int(beta->socket.closeCode()), 1001);
    }
};

// The .moc include below is needed because RawClient and TestSignalServer declare Q_OBJECT in a
// source file and not in a header.
MARLOX_TEST_MAIN(TestSignalServer)
#include "tst_signal_server.moc"
