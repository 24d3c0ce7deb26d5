// marlox-signal as several nodes sharing one desk namespace through Redis: unique desk IDs (also when two
// nodes race for one), the cluster's count, calls across nodes with the same rules as on one node, a node
// killed (its IDs free within the expiry, its calls ended, its desks back through HAProxy), and Redis lost
// and back. Every test starts its own redis-server (and haproxy) on free loopback ports in a temporary
// folder; without those programs the tests are skipped.

#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include "node_message.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = PeerDesk::kWaitMs;
// Short, so that the tests of node loss run quickly; the nodes renew every third of it.
constexpr int kClaimExpiryMs = 1500;

QJsonObject callRequest(const QString &target)
{
    return {{QStringLiteral("type"), QStringLiteral("call-request")},
            {QStringLiteral("targetDeskId"), target},
            {QStringLiteral("callerDeskId"), QStringLiteral("mallory")},
            {QStringLiteral("callerName"), QStringLiteral("Mallory")}};
}

// A port the system has just handed out and taken back: free unless someone takes it meanwhile.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One plain HTTP GET on loopback: the status code, or 0 when there is no answer.
int httpGet(quint16 port, const QString &path, QByteArray *body = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return 0;
    socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(2000))
        reply += socket.readAll();
    reply += socket.readAll();
    static const QRegularExpression status(QStringLiteral("^HTTP/1\\.[01] (\\d{3})"));
    const auto match = status.match(QString::fromLatin1(reply.left(16)));
    if (body)
        *body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Whether the node's /metrics come to hold every one of `lines` within the wait; `metrics` holds the last page.
bool metricsCome(quint16 port, const QByteArrayList &lines, QByteArray &metrics)
{
    return QTest::qWaitFor(
        [&] {
            return httpGet(port, QStringLiteral("/metrics"), &metrics) == 200 &&
                   std::all_of(lines.begin(), lines.end(),
                               [&](const QByteArray &line) { return metrics.contains(line); });
        },
        kWaitMs);
}

// A helper program (redis-server, haproxy) in the test's folder, stopped with the test.
class Helper {
public:
    ~Helper() { stop(); }
    bool start(const QString &program, const QStringList &arguments, const QString &folder)
    {
        _process.setWorkingDirectory(folder);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(program, arguments);
        return _process.waitForStarted(5000);
    }
    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    bool running() const { return _process.state() != QProcess::NotRunning; }
    QString output() { return QString::fromUtf8(_process.readAll()); }

private:
    QProcess _process;
};

// One connection to the test's Redis, spoken as any client does, one command at a time: what an operator or an
// intruder does by hand.
class RedisClient {
public:
    // A reply: its kind ('+' status, '-' error, ':' number, '$' text, '*' array; 0 when none came), its text
    // or number, its elements.
    struct Reply {
        char kind = 0;
        QByteArray text;
        qint64 number = 0;
        QList<Reply> elements;
    };

    // Connects, and logs in when Redis asks for a password.
    bool connect(quint16 port, const QByteArray &password = {}, int timeoutMs = kWaitMs)
    {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        if (!_socket.waitForConnected(timeoutMs))
            return false;
        return password.isEmpty() || command({"AUTH", password}, timeoutMs).kind == '+';
    }

    Reply command(const QList<QByteArray> &arguments, int timeoutMs = kWaitMs)
    {
        send(arguments);
        return next(timeoutMs);
    }

    // Sends a command without waiting for its reply: commands sent together run one right after the other.
    void send(const QList<QByteArray> &arguments)
    {
        QByteArray request = "*" + QByteArray::number(arguments.size()) + "\r\n";
        for (const QByteArray &argument : arguments)
            request += "$" + QByteArray::number(argument.size()) + "\r\n" + argument + "\r\n";
        _socket.write(request);
    }

    // The next reply, or what a subscription brings next.
    Reply next(int timeoutMs = kWaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // The event loop may have read for the socket meanwhile.
            _buffer += _socket.readAll();
            qsizetype at = 0;
            Reply reply;
            if (_parse(at, reply)) {
                _buffer.remove(0, at);
                return reply;
            }
            if (deadline.hasExpired() || !_socket.waitForReadyRead(int(deadline.remainingTime())))
                return {};
        }
    }

    // Closes the connections of the node whose ID is `nodeId` at once, as CLIENT KILL does to any client;
    // returns how many there were.
    int killConnectionsOf(const QString &nodeId)
    {
        const QByteArray name = "name=marlox-" + nodeId.toUtf8() + ".";
        int found = 0;
        for (const QByteArray &line : command({"CLIENT", "LIST"}).text.split('\n')) {
            if (line.contains(name)) {
                send({"CLIENT", "KILL", "ID", line.mid(3, line.indexOf(' ') - 3)}); // "id=<n> ..."
                ++found;
            }
        }
        int killed = 0;
        for (int i = 0; i < found; ++i)
            killed += int(next().number);
        return killed;
    }

private:
    // One reply from the bytes at `at`; false while they are not all there.
    bool _parse(qsizetype &at, Reply &reply) const
    {
        const qsizetype end = _buffer.indexOf("\r\n", at);
        if (end < 0)
            return false;
        reply.kind = _buffer.at(at);
        const QByteArray line = _buffer.mid(at + 1, end - at - 1);
        at = end + 2;
        switch (reply.kind) {
        case '$': {
            const qsizetype size = line.toLongLong();
            if (size < 0)
                return true; // no value
            if (_buffer.size() < at + size + 2)
                return false;
            reply.text = _buffer.mid(at, size);
            at += size + 2;
            return true;
        }
        case '*':
            for (qint64 i = 0, count = line.toLongLong(); i < count; ++i) {
                reply.elements.append(Reply{});
                if (!_parse(at, reply.elements.last()))
                    return false;
            }
            return true;
        case ':':
            reply.number = line.toLongLong();
            return true;
        default:
            reply.text = line;
            return true;
        }
    }

    QTcpSocket _socket;
    QByteArray _buffer;
};

// A redis-server of the test's own, on a free loopback port, keeping nothing on disk, with a password as a
// Redis that other machines reach has.
class RedisServer {
public:
    bool start(const QString &folder, quint16 port = 0)
    {
        _port = port ? port : freePort();
        if (!_helper.start(QStringLiteral("redis-server"),
                           {QStringLiteral("--port"), QString::number(_port), QStringLiteral("--bind"),
                            QStringLiteral("127.0.0.1"), QStringLiteral("--save"), QString(),
                            QStringLiteral("--appendonly"), QStringLiteral("no"), QStringLiteral("--requirepass"),
                            QString::fromLatin1(password), QStringLiteral("--dir"), folder},
                           folder))
            return false;
        // Ready once it answers a PING.
        return QTest::qWaitFor(
            [this] {
                RedisClient client;
                return client.connect(_port, password, 500) && client.command({"PING"}, 500).text == "PONG";
            },
            kWaitMs);
    }
    void stop() { _helper.stop(); }
    quint16 port() const { return _port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }
    // A client of the nodes' Redis, logged in.
    std::unique_ptr<RedisClient> client() const
    {
        auto made = std::make_unique<RedisClient>();
        return made->connect(_port, password) ? std::move(made) : nullptr;
    }

    const QByteArray password = QByteArrayLiteral("the-test-redis-password");

private:
    Helper _helper;
    quint16 _port = 0;
};

// Redis and a few nodes that use it, each node on its own free port.
class Cluster {
public:
    bool start(int nodes)
    {
        if (!_folder.isValid() || !redis.start(_folder.path()) ||
            !TestSupport::writeFile(passwordFile(), redis.password + "\n") ||
            !TestSupport::writeFile(secretFile(), secret + "\n"))
            return false;
        for (int i = 0; i < nodes; ++i) {
            if (!startNode())
                return false;
        }
        return true;
    }

    bool startNode()
    {
        auto node = std::make_unique<SignalServerProcess>();
        const QString nodeId = QStringLiteral("node%1").arg(_nodes.size() + 1);
        if (!node->start({QStringLiteral("--redis"), redis.address(), QStringLiteral("--redis-password-file"),
                          passwordFile(), QStringLiteral("--cluster-secret-file"), secretFile(),
                          QStringLiteral("--node-id"), nodeId, QStringLiteral("--claim-expiry-ms"),
                          QString::number(kClaimExpiryMs), QStringLiteral("--holder-ping-timeout-ms"),
                          QStringLiteral("300"), QStringLiteral("--ping-interval-ms"), QStringLiteral("60000")}))
            return false;
        const quint16 port = node->port();
        _nodes.push_back(std::move(node));
        return waitServing(port);
    }

    static bool waitServing(quint16 port, int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([port] { return httpGet(port, QStringLiteral("/healthz")) == 200; }, timeoutMs);
    }

    SignalServerProcess &node(int index) { return *_nodes.at(std::size_t(index)); }
    QString url(int index) { return node(index).desktopUrl(); }
    QString folder() const { return _folder.path(); }
    QString passwordFile() const { return _folder.filePath(QStringLiteral("redis-password")); }
    QString secretFile() const { return _folder.filePath(QStringLiteral("cluster-secret")); }

    RedisServer redis;
    // What the nodes seal their messages with, as `openssl rand -hex 32` would make it.
    const QByteArray secret = QByteArrayLiteral("5f0c3a9e7b1d4c2a8e6f0b3d5a7c9e1f2b4d6f8a0c2e4a6c8e0f1b3d5f7a9c1e");

private:
    QTemporaryDir _folder;
    std::vector<std::unique_ptr<SignalServerProcess>> _nodes;
};

// The desk `deskId` on `url`, once registered; retried until `timeoutMs` while refused (as the client
// retries). Null if it never registered.
std::unique_ptr<PeerDesk> registerWithin(const QString &url, const QString &deskId, int timeoutMs,
                                         const QString &name = QStringLiteral("Desk"))
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        auto desk = std::make_unique<PeerDesk>(url, deskId, name);
        if (desk->registered(int(std::max<qint64>(500, deadline.remainingTime()))))
            return desk;
        desk->waitEnded(1000);
        QTest::qWait(100);
    }
    return nullptr;
}

} // namespace

class TestSignalCluster : public QObject {
    Q_OBJECT

private:
    // Two nodes on one Redis, shared by the tests that leave the cluster as they found it.
    std::unique_ptr<Cluster> _cluster;
    std::vector<std::unique_ptr<PeerDesk>> _desks;
    int _round = 0;

    // A desk registered on `node`; its ID may still be held for a moment by a desk that just left.
    PeerDesk *desk(int node, const QString &deskId, const QString &name = QStringLiteral("Desk"))
    {
        _desks.push_back(registerWithin(_cluster->url(node), deskId, kWaitMs, name));
        return _desks.back().get();
    }

    // A desk ID not used before in this run.
    QString freshId(const QString &stem) { return QStringLiteral("%1-%2").arg(stem).arg(++_round); }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("redis-server")).isEmpty())
            QSKIP("redis-server is not installed (scripts/install-deps.sh installs it)");
        _cluster = std::make_unique<Cluster>();
        QVERIFY(_cluster->start(2));
    }

    void cleanup() { _desks.clear(); }

    void clusterModeNeedsItsSecret_data()
    {
        QTest::addColumn<QString>("secret"); // what the secret file holds; empty: no --cluster-secret-file
        QTest::addColumn<bool>("redis");     // with --redis
        QTest::addColumn<QString>("error");
        QTest::newRow("no secret") << QString() << true << "--redis needs --cluster-secret-file";
        QTest::newRow("no such file") << "<missing>" << true << "cannot read";
        QTest::newRow("a short secret") << "0123456789abcdef0123456789abcde" << true << "fewer than 32 characters";
        QTest::newRow("a secret without Redis") << QString::fromLatin1(_cluster->secret) << false << "need --redis";
    }

    void clusterModeNeedsItsSecret()
    {
        QFETCH(QString, secret);
        QFETCH(bool, redis);
        QFETCH(QString, error);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("secret"));
        if (secret != QLatin1String("<missing>"))
            QVERIFY(TestSupport::writeFile(file, secret.toUtf8() + "\n"));
        QStringList arguments{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                              QStringLiteral("0")};
        if (redis)
            arguments << QStringLiteral("--redis") << _cluster->redis.address()
                      << QStringLiteral("--redis-password-file") << _cluster->passwordFile();
        if (!secret.isEmpty())
            arguments << QStringLiteral("--cluster-secret-file") << file;
        QProcess server;
        server.start(TestSupport::builtProgram(QStringLiteral("marlox-signal")), arguments);
        QVERIFY(server.waitForFinished(kWaitMs));
        QVERIFY(server.exitCode() != 0);
        QVERIFY(server.readAllStandardOutput().isEmpty()); // never listening
        const QString said = QString::fromUtf8(server.readAllStandardError());
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    void uniqueIdsAndClusterCount()
    {
        const QString id = freshId(QStringLiteral("held"));
        PeerDesk *holder = desk(0, id, QStringLiteral("Holder"));
        QVERIFY(holder);
        // The ID held on node 1 is refused on node 2, with the same words as on one node; its holder stays.
        PeerDesk duplicate(_cluster->url(1), id, QStringLiteral("Impostor"));
        QVERIFY(duplicate.waitEnded());
        QCOMPARE(int(duplicate.socket.closeCode()), 1008);
        QCOMPARE(duplicate.socket.closeReason(), QStringLiteral("Desk ID is already online"));
        QVERIFY(duplicate.received.isEmpty());
        QVERIFY(!holder->ended);

        // totalOnline counts the desks of both nodes.
        auto other = std::make_unique<PeerDesk>(_cluster->url(1), freshId(QStringLiteral("other")));
        const QJsonObject greeting = other->next();
        QCOMPARE(messageType(greeting), QStringLiteral("registered"));
        QCOMPARE(greeting.value(QStringLiteral("totalOnline")).toInt(), 2);

        // The operators' pages count, and never show an ID or a name.
        QByteArray metrics;
        QCOMPARE(httpGet(_cluster->node(1).port(), QStringLiteral("/metrics"), &metrics), 200);
        QVERIFY2(metrics.contains("marlox_desks_online{scope=\"node\"} 1\n"), metrics.constData());
        QVERIFY(metrics.contains("marlox_desks_online{scope=\"cluster\"} 2\n"));
        QVERIFY(metrics.contains("marlox_registrations_refused_total{reason=\"id_online\"} 1\n"));
        QVERIFY(metrics.contains("marlox_redis_up 1\n"));
        QVERIFY(!metrics.contains(id.toUtf8()) && !metrics.contains("Holder") && !metrics.contains("Impostor"));
        QCOMPARE(httpGet(_cluster->node(0).port(), QStringLiteral("/healthz")), 200);

        // Once its holder leaves, the ID is free on the other node.
        holder->socket.close();
        QVERIFY(holder->waitEnded());
        auto again = registerWithin(_cluster->url(1), id, kWaitMs);
        QVERIFY(again);
        other->socket.close();
        QVERIFY(other->waitEnded());
    }

    void raceForOneId()
    {
        // Many IDs, each registered on both nodes at the same moment: exactly one wins each time.
        constexpr int kRounds = 40;
        std::vector<std::pair<std::unique_ptr<PeerDesk>, std::unique_ptr<PeerDesk>>> pairs;
        for (int i = 0; i < kRounds; ++i) {
            const QString id = freshId(QStringLiteral("race"));
            pairs.emplace_back(std::make_unique<PeerDesk>(_cluster->url(0), id),
                               std::make_unique<PeerDesk>(_cluster->url(1), id));
        }
        for (auto &[first, second] : pairs) {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return (!first->received.isEmpty() || first->ended) &&
                           (!second->received.isEmpty() || second->ended);
                },
                kWaitMs));
            const bool firstWon = !first->received.isEmpty();
            const bool secondWon = !second->received.isEmpty();
            QVERIFY2(firstWon != secondWon, qPrintable(first->deskId));
            PeerDesk &loser = firstWon ? *second : *first;
            QVERIFY(loser.waitEnded());
            QCOMPARE(int(loser.socket.closeCode()), 1008);
            QVERIFY(!(firstWon ? *first : *second).ended);
        }
    }

    void crossNodeCall_data()
    {
        // Desk IDs; empty: a fresh one. Any valid ID travels between nodes, "-" too.
        QTest::addColumn<QString>("callerId");
        QTest::addColumn<QString>("calleeId");
        QTest::newRow("ordinary IDs") << QString() << QString();
        QTest::newRow("caller '-'") << QStringLiteral("-") << QString();
        QTest::newRow("callee '-'") << QString() << QStringLiteral("-");
    }

    void crossNodeCall()
    {
        QFETCH(QString, callerId);
        QFETCH(QString, calleeId);
        PeerDesk *alpha = desk(0, callerId.isEmpty() ? freshId(QStringLiteral("alpha")) : callerId,
                               QStringLiteral("Alpha \"Mac\" ü"));
        PeerDesk *beta =
            desk(1, calleeId.isEmpty() ? freshId(QStringLiteral("beta")) : calleeId, QStringLiteral("Beta"));
        QVERIFY(alpha && beta);

        // The same call as on one node, with the same texts: the caller's identity is the registered one,
        // whatever the request claims; the session ends on both nodes.
        QString sessionId;
        checkWholeCall(alpha, beta, &sessionId);
        if (QTest::currentTestFailed())
            return;

        // A rejection across nodes carries its reason; a desk that leaves ends its calls for the other.
        const QString second = placeCall(alpha, beta);
        QVERIFY(!second.isEmpty());
        QJsonObject reject = sessionMessage(QStringLiteral("call-rejected"), second);
        reject.insert(QStringLiteral("reason"), QStringLiteral("Busy"));
        beta->send(reject);
        QCOMPARE(alpha->nextText(),
                 QStringLiteral("{\"type\":\"call-rejected\",\"sessionId\":\"%1\",\"reason\":\"Busy\"}").arg(second));
        const QString third = placeCall(beta, alpha);
        QVERIFY(!third.isEmpty());
        beta->socket.close();
        // (The probe above left a call ringing too: it ends the same way.)
        QStringList left;
        while (!left.contains(third)) {
            const QJsonObject message = alpha->next();
            QCOMPARE(messageType(message), QStringLiteral("peer-left"));
            left << message.value(QStringLiteral("sessionId")).toString();
        }
    }

    void forgedNodeMessagesReachNoDesk_data()
    {
        // What someone who can publish on the cluster's Redis sends on a desk's channel: in the nodes' format
        // without their seal; sealed with another secret; or sealed by one who has the secret, but for
        // another desk, too large, not what its kind carries, or from a node that has no part in the session.
        QTest::addColumn<QString>("forgery");
        QTest::newRow("made-up incoming call from 'The Boss'") << "boss";
        QTest::newRow("offer in the session, naming the real caller") << "offer";
        QTest::newRow("'registered' relayed in the session") << "registered";
        QTest::newRow("text that is not UTF-8") << "not UTF-8";
        QTest::newRow("20 MB") << "huge";
        QTest::newRow("a genuine incoming call played again") << "replay";
        QTest::newRow("sealed with another secret") << "other secret";
        QTest::newRow("sealed, for the desk beside the channel's") << "other desk";
        QTest::newRow("sealed, 20 MB") << "sealed huge";
        QTest::newRow("sealed, a call that rings with 'registered'") << "sealed registered";
        QTest::newRow("sealed, from a node outside the session") << "other node";
    }

    void forgedNodeMessagesReachNoDesk()
    {
        using marlox::signaling::NodeSeal;
        QFETCH(QString, forgery);
        PeerDesk *caller = desk(0, freshId(QStringLiteral("caller")));
        PeerDesk *victim = desk(1, freshId(QStringLiteral("victim")));
        PeerDesk *bystander = desk(1, freshId(QStringLiteral("bystander")));
        PeerDesk *prober = desk(0, freshId(QStringLiteral("prober")));
        QVERIFY(caller && victim && bystander && prober);
        // Whoever listens on the victim's channel hears what the nodes tell it (sealed, not hidden).
        const QByteArray channel = "marlox:to:" + victim->deskId.toUtf8();
        const std::unique_ptr<RedisClient> listener = _cluster->redis.client();
        QVERIFY(listener);
        QCOMPARE(listener->command({"SUBSCRIBE", channel}).elements.size(), 3);
        const QString sessionId = placeCall(caller, victim);
        QVERIFY(!sessionId.isEmpty());
        const RedisClient::Reply heard = listener->next();
        QCOMPARE(heard.elements.size(), 3);
        const QByteArray genuineCall = heard.elements.at(2).text;
        QVERIFY(acceptCall(victim, caller, sessionId));

        const NodeSeal seal(_cluster->secret.toStdString());
        const std::string genuine = genuineCall.toStdString(); // what is read from it points into it
        const auto opened = seal.open(channel.toStdString(), genuine);
        QVERIFY(opened);
        const auto call = marlox::signaling::parseNodeMessage(opened->message);
        QVERIFY(call);
        const QByteArray callerNode = QByteArray::fromStdString(std::string(call->node));
        const QByteArray forgerNode = "forger" + QByteArray::number(++_round) + ".0";
        const QByteArray session = sessionId.toUtf8();
        const QByteArray from = caller->deskId.toUtf8();
        const QByteArray to = victim->deskId.toUtf8();
        const auto message = [&](const QByteArray &head, const QByteArray &node, const QByteArray &text) {
            return head + " " + node + "\n" + text;
        };
        const auto sealed = [&](const NodeSeal &with, const QByteArray &text) {
            return QByteArray::fromStdString(with.seal(channel.toStdString(), 1, text.toStdString()));
        };
        const QByteArray relay = "relay " + session + " " + from + " " + to;
        const QByteArray offer = "{\"type\":\"offer\",\"sessionId\":\"" + session + "\",\"sdp\":\"forged\"}";
        const QByteArray made = QByteArray(32, 'b');
        const auto incoming = [&](const QByteArray &name) {
            return "{\"type\":\"incoming-call\",\"sessionId\":\"" + made +
                   "\",\"callerDeskId\":\"boss\",\"callerName\":\"" + name + "\",\"protocol\":\"Remote Desktop\"}";
        };
        const QByteArray bossCalls = "call " + made + " boss ";
        QByteArray payload;
        if (forgery == QLatin1String("boss")) {
            payload = message(bossCalls + to, callerNode, incoming("The Boss"));
        } else if (forgery == QLatin1String("offer")) {
            payload = message(relay, callerNode, offer);
        } else if (forgery == QLatin1String("registered")) {
            payload = message(relay, callerNode, "{\"type\":\"registered\",\"deskId\":\"boss\",\"totalOnline\":1}");
        } else if (forgery == QLatin1String("not UTF-8")) {
            payload = message(relay, callerNode, "\xff\xfe{");
        } else if (forgery == QLatin1String("huge")) {
            payload = message(relay, callerNode,
                              "{\"type\":\"offer\",\"sessionId\":\"" + session + "\",\"sdp\":\"" +
                                  QByteArray(20 * 1024 * 1024, 'x') + "\"}");
        } else if (forgery == QLatin1String("replay")) {
            // After the call has ended, what rang it once is published again.
            caller->send(sessionMessage(QStringLiteral("hangup"), sessionId));
            QCOMPARE(messageType(victim->next()), QStringLiteral("hangup"));
            payload = genuineCall;
        } else if (forgery == QLatin1String("other secret")) {
            payload = sealed(NodeSeal("a-secret-of-another-cluster-of-32-characters-or-more"),
                             message(relay, callerNode, offer));
        } else if (forgery == QLatin1String("other desk")) {
            payload = sealed(seal, message(bossCalls + bystander->deskId.toUtf8(), forgerNode, incoming("The Boss")));
        } else if (forgery == QLatin1String("sealed huge")) {
            payload = sealed(seal, message(bossCalls + to, forgerNode, incoming(QByteArray(20 * 1024 * 1024, 'x'))));
        } else if (forgery == QLatin1String("sealed registered")) {
            payload = sealed(
                seal, message(bossCalls + to, forgerNode,
                              "{\"type\":\"registered\",\"sessionId\":\"" + made + "\",\"callerDeskId\":\"boss\"}"));
        } else if (forgery == QLatin1String("other node")) {
            payload = sealed(seal, message(relay, forgerNode, offer));
        }
        QVERIFY(!payload.isEmpty());
        const std::unique_ptr<RedisClient> intruder = _cluster->redis.client();
        QVERIFY(intruder);
        QCOMPARE(intruder->command({"PUBLISH", channel, payload}).kind, ':');

        // Nothing reaches a desk of that node, and the victim stays.
        QCOMPARE(messagesBeforeProbe(prober, victim), QStringList());
        QCOMPARE(messagesBeforeProbe(prober, bystander), QStringList());
        QVERIFY(!victim->ended);
    }

    void crossNodeCallErrors()
    {
        PeerDesk *alpha = desk(0, freshId(QStringLiteral("alpha")));
        QVERIFY(alpha);
        // A desk that no node holds: the caller hears it as on one node.
        const QString nobody = freshId(QStringLiteral("nobody"));
        alpha->send(callRequest(nobody));
        const QJsonObject error = alpha->next();
        QCOMPARE(messageType(error), QStringLiteral("call-error"));
        QCOMPARE(error.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Desk %1 is not online").arg(nobody));
    }

    void crossNodeAuthorization_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sender");   // caller (node 1), callee (node 2), third
        QTest::addColumn<int>("thirdNode");    // where the third desk is
        QTest::addColumn<QString>("receiver"); // who gets it; empty: nobody
        QTest::addColumn<bool>("answered");

        for (const int thirdNode : {0, 1}) {
            for (const QString &sender :
                 {QStringLiteral("caller"), QStringLiteral("callee"), QStringLiteral("third")}) {
                const bool callee = sender == QStringLiteral("callee");
                const bool party = sender != QStringLiteral("third");
                if (party && thirdNode == 1)
                    continue; // the parties' rows do not depend on where the third desk is
                const QString other = callee ? QStringLiteral("caller") : QStringLiteral("callee");
                const QByteArray where = party ? QByteArray() : " on node " + QByteArray::number(thirdNode + 1);
                QTest::addRow("accept by %s%s", qPrintable(sender), where.constData())
                    << QStringLiteral("call-accepted") << sender << thirdNode << (callee ? other : QString()) << false;
                QTest::addRow("reject by %s%s", qPrintable(sender), where.constData())
                    << QStringLiteral("call-rejected") << sender << thirdNode << (callee ? other : QString()) << false;
                QTest::addRow("hangup by %s%s", qPrintable(sender), where.constData())
                    << QStringLiteral("hangup") << sender << thirdNode << (party ? other : QString()) << false;
                QTest::addRow("offer by %s%s while ringing", qPrintable(sender), where.constData())
                    << QStringLiteral("offer") << sender << thirdNode << QString() << false;
                QTest::addRow("candidate by %s%s in the session", qPrintable(sender), where.constData())
                    << QStringLiteral("candidate") << sender << thirdNode << (party ? other : QString()) << true;
                QTest::addRow("accept again by %s%s", qPrintable(sender), where.constData())
                    << QStringLiteral("call-accepted") << sender << thirdNode << QString() << true;
            }
        }
    }

    void crossNodeAuthorization()
    {
        QFETCH(QString, type);
        QFETCH(QString, sender);
        QFETCH(int, thirdNode);
        QFETCH(QString, receiver);
        QFETCH(bool, answered);
        QMap<QString, PeerDesk *> desks{{QStringLiteral("caller"), desk(0, freshId(QStringLiteral("caller")))},
                                        {QStringLiteral("callee"), desk(1, freshId(QStringLiteral("callee")))},
                                        {QStringLiteral("third"), desk(thirdNode, freshId(QStringLiteral("third")))}};
        for (PeerDesk *d : desks)
            QVERIFY(d);
        const QString sessionId = placeCall(desks[QStringLiteral("caller")], desks[QStringLiteral("callee")]);
        QVERIFY(!sessionId.isEmpty());
        if (answered) {
            desks[QStringLiteral("callee")]->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
            QCOMPARE(messageType(desks[QStringLiteral("caller")]->next()), QStringLiteral("call-accepted"));
        }

        QJsonObject message = sessionMessage(type, sessionId);
        message.insert(QStringLiteral("reason"), QStringLiteral("Busy"));
        desks[sender]->send(message);

        for (const QString &observer : desks.keys()) {
            if (observer == sender)
                continue;
            const QStringList got = messagesBeforeProbe(desks[sender], desks[observer]);
            if (observer == receiver) {
                QCOMPARE(got.size(), 1);
                QCOMPARE(messageType(parseMessage(got.first())), type);
                QCOMPARE(parseMessage(got.first()).value(QStringLiteral("sessionId")).toString(), sessionId);
            } else {
                QCOMPARE(got, QStringList());
            }
        }
    }

    void killedNodeFreesItsIdsAndEndsItsCalls()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("haproxy")).isEmpty() &&
            !QFile::exists(QStringLiteral("/usr/sbin/haproxy")))
            QSKIP("haproxy is not installed (scripts/install-deps.sh installs it)");
        Cluster cluster;
        QVERIFY(cluster.start(3));

        // HAProxy in front of the three nodes, with the documented configuration.
        QFile documented(QStringLiteral(MARLOX_SOURCE_DIR "/server/deploy/haproxy.cfg"));
        QVERIFY(documented.open(QIODevice::ReadOnly));
        QString config = QString::fromUtf8(documented.readAll());
        config = config.mid(config.indexOf(QStringLiteral("\ndefaults")));
        const quint16 front = freePort();
        static const QRegularExpression bindLine(QStringLiteral("\n    bind [^\n]*"));
        static const QRegularExpression serverLines(QStringLiteral("(\n    server [^\n]*)+"));
        config.replace(bindLine, QStringLiteral("\n    bind 127.0.0.1:%1").arg(front));
        QString servers;
        for (int i = 0; i < 3; ++i)
            servers += QStringLiteral("\n    server node%1 127.0.0.1:%2 check").arg(i + 1).arg(cluster.node(i).port());
        config.replace(serverLines, servers);
        QFile file(cluster.folder() + QStringLiteral("/haproxy.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("global\n    maxconn 2000\n" + config.toUtf8());
        file.close();
        const QString haproxy = QStandardPaths::findExecutable(QStringLiteral("haproxy")).isEmpty()
                                    ? QStringLiteral("/usr/sbin/haproxy")
                                    : QStandardPaths::findExecutable(QStringLiteral("haproxy"));
        Helper balancer;
        QVERIFY(
            balancer.start(haproxy, {QStringLiteral("-db"), QStringLiteral("-f"), file.fileName()}, cluster.folder()));
        const QString frontUrl = QStringLiteral("ws://127.0.0.1:%1/desktop").arg(front);
        QVERIFY2(QTest::qWaitFor([&] { return httpGet(front, QStringLiteral("/healthz")) == 200; }, kWaitMs),
                 qPrintable(balancer.output()));

        // Desks of node 1 in answered calls with desks of node 2.
        constexpr int kPairs = 4;
        std::vector<std::unique_ptr<PeerDesk>> victims, partners;
        QStringList sessions;
        for (int i = 0; i < kPairs; ++i) {
            victims.push_back(std::make_unique<PeerDesk>(cluster.url(0), QStringLiteral("victim-%1").arg(i)));
            partners.push_back(std::make_unique<PeerDesk>(cluster.url(1), QStringLiteral("partner-%1").arg(i)));
            QVERIFY(victims.back()->registered() && partners.back()->registered());
            const QString sessionId = placeCall(victims.back().get(), partners.back().get());
            QVERIFY(!sessionId.isEmpty());
            partners.back()->send(sessionMessage(QStringLiteral("call-accepted"), sessionId));
            QCOMPARE(messageType(victims.back()->next()), QStringLiteral("call-accepted"));
            sessions << sessionId;
        }

        cluster.node(0).kill();
        // The other parties learn it once the dead node's lease has run out and a survivor noticed.
        for (int i = 0; i < kPairs; ++i) {
            const QJsonObject left = partners[std::size_t(i)]->next(3 * kClaimExpiryMs + 2000);
            QCOMPARE(messageType(left), QStringLiteral("peer-left"));
            QCOMPARE(left.value(QStringLiteral("sessionId")).toString(), sessions.at(i));
            QVERIFY(victims[std::size_t(i)]->waitEnded());
        }
        // The dead node's desks come back through HAProxy, on the survivors.
        std::vector<std::unique_ptr<PeerDesk>> returned;
        for (int i = 0; i < kPairs; ++i) {
            returned.push_back(registerWithin(frontUrl, QStringLiteral("victim-%1").arg(i), 3 * kClaimExpiryMs + 2000));
            QVERIFY2(returned.back(), qPrintable(QStringLiteral("victim-%1").arg(i)));
        }
        // No ID is held twice: each is refused on both survivors, and the cluster counts every desk once.
        for (int i = 0; i < kPairs; ++i) {
            for (int node : {1, 2}) {
                PeerDesk twin(cluster.url(node), QStringLiteral("victim-%1").arg(i));
                QVERIFY(twin.waitEnded());
                QCOMPARE(int(twin.socket.closeCode()), 1008);
            }
        }
        // The nodes learn the cluster's figures at their heartbeats.
        QByteArray metrics;
        QVERIFY2(metricsCome(cluster.node(2).port(),
                             {"marlox_desks_online{scope=\"cluster\"} 8\n", "marlox_cluster_nodes 2\n"}, metrics),
                 metrics.constData());
        // A call between a returned desk and its old partner works.
        QVERIFY(!placeCall(returned.front().get(), partners.front().get()).isEmpty());
    }

    void shortRedisDropEndsCallsOnBothSides()
    {
        Cluster cluster;
        QVERIFY(cluster.start(2));
        auto alpha = std::make_unique<PeerDesk>(cluster.url(0), QStringLiteral("alpha"));
        auto beta = std::make_unique<PeerDesk>(cluster.url(1), QStringLiteral("beta"));
        QVERIFY(alpha->registered() && beta->registered());
        const QString sessionId = placeCall(alpha.get(), beta.get());
        QVERIFY(!sessionId.isEmpty());
        QVERIFY(acceptCall(beta.get(), alpha.get(), sessionId));

        // Node 1 loses both its connections for a moment, far shorter than its lease.
        const std::unique_ptr<RedisClient> admin = cluster.redis.client();
        QVERIFY(admin);
        QCOMPARE(admin->killConnectionsOf(QStringLiteral("node1")), 2);
        // Its desk learns at once that the call is over; the other side learns it once node 1 can say so.
        const QString left = QStringLiteral("{\"type\":\"peer-left\",\"sessionId\":\"%1\"}").arg(sessionId);
        QCOMPARE(alpha->nextText(), left);
        QCOMPARE(beta->nextText(), left);
        QByteArray metrics;
        QVERIFY2(metricsCome(cluster.node(1).port(), {"marlox_calls_in_progress 0\n"}, metrics), metrics.constData());
        // Both desks stay, and call each other again.
        QVERIFY(Cluster::waitServing(cluster.node(0).port()));
        QVERIFY(!placeCall(beta.get(), alpha.get()).isEmpty());
    }

    void nodeResumingAfterItsLeaseActsForNoDesk()
    {
        Cluster cluster;
        QVERIFY(cluster.start(3));
        auto stale = std::make_unique<PeerDesk>(cluster.url(0), QStringLiteral("roamer"));
        auto caller = std::make_unique<PeerDesk>(cluster.url(2), QStringLiteral("caller"));
        QVERIFY(stale->registered() && caller->registered());
        // Should it ring, it answers at once, as a person at that desk might.
        connect(&stale->socket, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
            const QJsonObject message = parseMessage(text);
            if (messageType(message) == QLatin1String("incoming-call"))
                stale->send(sessionMessage(QStringLiteral("call-accepted"),
                                           message.value(QStringLiteral("sessionId")).toString()));
        });

        // Node 1 stops until its lease has run out; meanwhile the desk's ID registers on node 2 and is called.
        const auto node1 = pid_t(cluster.node(0).processId());
        ::kill(node1, SIGSTOP);
        const auto resume = qScopeGuard([node1] { ::kill(node1, SIGCONT); });
        auto holder = registerWithin(cluster.url(1), QStringLiteral("roamer"), 3 * kClaimExpiryMs + 2000);
        QVERIFY(holder);
        const QString sessionId = placeCall(caller.get(), holder.get());
        QVERIFY(!sessionId.isEmpty());

        // Node 1 resumes: before anything else it learns that the ID is no longer its own.
        ::kill(node1, SIGCONT);
        QVERIFY(stale->waitEnded());
        QCOMPARE(int(stale->socket.closeCode()), 1008);
        QCOMPARE(stale->socket.closeReason(), QStringLiteral("Desk ID is online on another server now"));
        QCOMPARE(stale->find(QStringLiteral("incoming-call")), QJsonObject());
        // Only the desk that holds the ID now answers the call.
        QCOMPARE(messagesBeforeProbe(holder.get(), caller.get()), QStringList());
        QVERIFY(acceptCall(holder.get(), caller.get(), sessionId));
    }

    void redisLostAndBack()
    {
        Cluster cluster;
        QVERIFY(cluster.start(2));
        auto a1 = std::make_unique<PeerDesk>(cluster.url(0), QStringLiteral("a1"));
        auto a2 = std::make_unique<PeerDesk>(cluster.url(0), QStringLiteral("a2"));
        auto b1 = std::make_unique<PeerDesk>(cluster.url(1), QStringLiteral("b1"));
        QVERIFY(a1->registered() && a2->registered() && b1->registered());
        const QString local = placeCall(a1.get(), a2.get());
        QVERIFY(!local.isEmpty());
        a2->send(sessionMessage(QStringLiteral("call-accepted"), local));
        QCOMPARE(messageType(a1->next()), QStringLiteral("call-accepted"));
        const QString remote = placeCall(b1.get(), a2.get());
        QVERIFY(!remote.isEmpty());

        cluster.redis.stop();
        // Not ready for new desks: the load balancer hears it, and a newcomer is told to come back.
        QVERIFY(QTest::qWaitFor([&] { return httpGet(cluster.node(0).port(), QStringLiteral("/healthz")) == 503; },
                                kWaitMs));
        {
            PeerDesk newcomer(cluster.url(0), QStringLiteral("newcomer"));
            QVERIFY(newcomer.waitEnded());
            QCOMPARE(int(newcomer.socket.closeCode()), 1011);
            QCOMPARE(newcomer.socket.closeReason(),
                     QStringLiteral("The server cannot register desks just now, please try again"));
        }
        // The call across nodes ends for both its parties; the call within node 1 goes on.
        QCOMPARE(messageType(a2->next()), QStringLiteral("peer-left"));
        QCOMPARE(messageType(b1->next()), QStringLiteral("peer-left"));
        const QString offer = QStringLiteral("{\"type\":\"offer\",\"sessionId\":\"%1\"}").arg(local);
        a1->sendText(offer);
        QCOMPARE(a2->nextText(), offer);
        QVERIFY(!a1->ended && !a2->ended && !b1->ended);

        // Redis returns, empty: the nodes claim their desks again, then take new ones.
        QVERIFY(cluster.redis.start(cluster.folder(), cluster.redis.port()));
        QVERIFY(Cluster::waitServing(cluster.node(0).port(), kWaitMs + 2 * kClaimExpiryMs));
        QVERIFY(Cluster::waitServing(cluster.node(1).port(), kWaitMs + 2 * kClaimExpiryMs));
        PeerDesk twin(cluster.url(1), QStringLiteral("a1"));
        QVERIFY(twin.waitEnded());
        QCOMPARE(int(twin.socket.closeCode()), 1008);
        auto newcomer = std::make_unique<PeerDesk>(cluster.url(1), QStringLiteral("newcomer"));
        const QJsonObject greeting = newcomer->next();
        QCOMPARE(messageType(greeting), QStringLiteral("registered"));
        QCOMPARE(greeting.value(QStringLiteral("totalOnline")).toInt(), 4);
        // Calls across nodes work again, and the call within node 1 still does.
        QVERIFY(!placeCall(b1.get(), a1.get()).isEmpty());
        a2->sendText(offer);
        QCOMPARE(a1->nextText(), offer);
    }
};

MARLOX_TEST_MAIN(TestSignalCluster)
#include "tst_signal_cluster.moc"
