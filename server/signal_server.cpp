#include "signal_server.h"

#include "ice_servers.h"
#include "server_log.h"
#include "session_id.h"
#include "websocket_frame.h"

#include <malloc.h>

#include <algorithm>
#include <vector>

namespace marlox::signaling {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

SignalServer::SignalServer(asio::io_context &io, ServerOptions options, TlsCertificates *tls,
                           const ClusterOptions *cluster)
    : _io(io)
    , _options(std::move(options))
    , _tls(tls)
    , _listener(io, [this](Socket socket) { _accepted(std::move(socket)); })
    , _socketEntries(io)
    , _cluster(cluster ? std::make_unique<ClusterNode>(io.get_executor(), *cluster, _clusterEvents()) : nullptr)
    , _router(_cluster ? static_cast<DeskRegistry &>(*_cluster) : _desks, _calls, *this, randomSessionId,
              RoutingLimits{_options.maxCallsPerDesk, _options.maxWaitingCallsPerDesk}, _cluster.get())
    , _stopDeadline(io)
    , _tickTimer(io)
{
    if (!_options.stunServers.empty() || !_options.turnServers.empty()) {
        _router.setIceServers(
            [servers = IceServers(_options.stunServers, _options.turnServers, _options.turnSecret, _options.turnTtl)](
                std::string_view deskId) { return servers.jsonFor(deskId, std::chrono::system_clock::now()); });
    }
    if (_cluster)
        _cluster->setRoundTripObserver(
            [this](std::chrono::microseconds time) { _metrics.redisRoundTrip.observe(time); });
}

ClusterNode::Events SignalServer::_clusterEvents()
{
    return ClusterNode::Events{
        .nodeMessage = [this](const NodeMessage &message) { _router.handleNodeMessage(message); },
        .nodeGone = [this](std::string_view node) { _router.nodeGone(node); },
        .linkLost = [this] { _router.linkLost(); },
        .linkBack = [this] { _router.linkBack(); },
        .deskTaken =
            [this](ConnectionId id) {
                if (Connection *connection = _find(id)) {
                    _metrics.countDrop(DropReason::DeskTaken);
                    connection->closeWith(close_code::kPolicy, "Desk ID is online on another server now");
                }
            },
    };
}

tcp::endpoint SignalServer::start()
{
    _socketEntries.ensure(0);
    const tcp::endpoint bound = _listener.open(_options.host, _options.port);
    if (_cluster)
        _cluster->start();
    _scheduleTick();
    return bound;
}

Connection *SignalServer::_find(ConnectionId id) const
{
    const auto it = _connections.find(id);
    return it == _connections.end() ? nullptr : it->second.connection;
}

void SignalServer::_scheduleTick()
{
    // Often enough that a stalled peer goes within a quarter of the send timeout past it, and that a silent
    // one is pinged and dropped within an eighth of the ping interval of its times.
    const auto period =
        std::clamp<std::chrono::milliseconds>(std::min(_options.sendTimeout / 4, _options.pingInterval / 8),
                                              std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    _tickTimer.expires_after(period);
    _tickTimer.async_wait([this](const boost::system::error_code &ec) {
        if (ec || _stopping)
            return;
        _tick();
        _scheduleTick();
    });
}

void SignalServer::_tick()
{
    _sweepConnections();
    if (_cluster)
        _router.sweep(std::chrono::steady_clock::now());
    // Handshakes allocate and free more than an open connection keeps; after a wave of them, the freed
    // pages in the middle of the heap are handed back, so that memory follows the connections held.
    const auto now = std::chrono::steady_clock::now();
    if (_churned && now - _lastTrim >= std::chrono::seconds(1)) {
        malloc_trim(0);
        _churned = false;
        _lastTrim = now;
    }
}

void SignalServer::_sweepConnections()
{
    const SteadyTime now = std::chrono::steady_clock::now();
    const SteadyTime stalledBefore = now - _options.sendTimeout;
    const SteadyTime pingBefore = now - _options.pingInterval / 2;
    // Connections never end synchronously (neither drop() nor a ping does it), so the map stays as it is
    // through this loop.
    for (const auto &[id, held] : _connections) {
        // A peer may keep sending while it reads nothing: only the progress of its own queue counts.
        if (held.connection->sendStalledSince(stalledBefore))
            held.connection->drop(DropReason::SendTimeout, "its messages have not been read for " +
                                                               std::to_string(_options.sendTimeout.count()) + " ms");
        else if (held.connection->silentSince(pingBefore))
            held.connection->keepAlive(now);
    }
}

void SignalServer::_accepted(Socket socket)
{
    if (_stopping)
        return;
    // The next accepted socket takes its reactor entry from the reserve.
    _socketEntries.ensure(_connections.size() + 1);
    boost::system::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec)
        return; // gone already
    AddressLoads::value_type &address = *_addresses.try_emplace(ClientAddress::of(peer.address())).first;
    AddressLoad &load = address.second;

    Admission admission = Admission::Serve;
    if (_served >= _options.maxConnections) {
        if (!_fullLogged)
            logAlways("connection limit reached (" + std::to_string(_options.maxConnections) +
                      "), refusing new connections");
        _fullLogged = true;
        admission = Admission::RefuseForLoad;
    } else if (load.connections >= _options.maxConnectionsPerAddress ||
               load.handshakes >= _options.maxHandshakesPerAddress) {
        admission = Admission::RefuseForLoad;
    } else {
        _fullLogged = false;
    }
    if (admission == Admission::RefuseForLoad) {
        // A refusal is answered (503) while there is room for that, one address taking no more of it than
        // its handshakes; beyond, the socket closes at once, before any work is spent on it.
        if (_refusing >= _options.maxLoadRefusals || load.refusals >= _options.maxHandshakesPerAddress) {
            _forgetAddressIfIdle(address);
            return;
        }
        ++_refusing;
        ++load.refusals;
    } else {
        ++_served;
        ++load.connections;
        ++load.handshakes;
    }
    _churned = true;
    socket.set_option(tcp::no_delay(true), ec);
    const ConnectionId id = _nextConnectionId++;
    std::shared_ptr<Connection> connection =
        _tls ? makeTlsConnection(*this, id, std::move(socket), _tls->context(), admission)
             : makePlainConnection(*this, id, std::move(socket), admission);
    _connections.emplace(id, Held{connection.get(), &address, true, admission});
    connection->start();
}

void SignalServer::_forgetAddressIfIdle(const AddressLoads::value_type &address)
{
    const AddressLoad &load = address.second;
    if (load.connections == 0 && load.handshakes == 0 && load.refusals == 0)
        _addresses.erase(ClientAddress(address.first)); // a copy: the key goes with the entry
}

void SignalServer::handshakeDone(Connection &connection)
{
    const auto it = _connections.find(connection.id());
    if (it == _connections.end() || !it->second.handshaking)
        return;
    it->second.handshaking = false;
    if (it->second.admission == Admission::Serve)
        --it->second.address->second.handshakes;
}

void SignalServer::openDesk(Connection &connection, DeskRegistration registration)
{
    if (_stopping) {
        _metrics.countRefusal(RefusalReason::ShuttingDown);
        connection.closeWith(close_code::kPolicy, "Server is shutting down");
        return;
    }
    const ConnectionId id = connection.id();
    _router.registerDesk(
        id, registration, [this, id, deskId = registration.deskId](RegisterOutcome outcome, std::string_view refusal) {
            Connection *waiting = _find(id);
            if (outcome == RegisterOutcome::Registered) {
                if (waiting)
                    waiting->registered(deskId);
                else
                    _router.deskLeft(id, deskId); // it ended while its ID was being claimed
                return;
            }
            switch (outcome) {
            case RegisterOutcome::InvalidId:
                _metrics.countRefusal(RefusalReason::InvalidId);
                break;
            case RegisterOutcome::IdOnline:
                _metrics.countRefusal(RefusalReason::IdOnline);
                // If its holder's network went away without a word, it will not answer a ping, and the
                // ID is free for this desk's next try (a holder on another node is asked by its node).
                if (const OnlineDesk *holder = _router.desks().find(deskId))
                    checkAlive(holder->connection);
                break;
            case RegisterOutcome::Unavailable:
                _metrics.countRefusal(RefusalReason::Unavailable);
                break;
            case RegisterOutcome::Registered:
                break;
            }
            if (waiting)
                waiting->closeWith(
                    outcome == RegisterOutcome::Unavailable ? close_code::kUnavailable : close_code::kPolicy, refusal);
        });
}

void SignalServer::checkAlive(ConnectionId id)
{
    if (Connection *holder = _find(id))
        holder->checkAlive(_options.holderPingTimeout);
}

bool SignalServer::_serving() const
{
    return !_stopping && (!_cluster || _cluster->accepting());
}

std::optional<OperatorPage> SignalServer::operatorPage(std::string_view path) const
{
    if (path == "/healthz") {
        const bool serving = _serving();
        return OperatorPage{serving ? 200u : 503u, "text/plain; charset=utf-8",
                            serving ? "serving\n" : "not accepting desks\n"};
    }
    if (path == "/metrics") {
        const MetricsGauges gauges{
            .desksHere = _router.desks().localCount(),
            .desksInCluster = _router.desks().onlineCount(),
            .callsInProgress = _calls.size(),
            .connections = _connections.size(),
            .serving = _serving(),
            .cluster = _cluster != nullptr,
            .redisUp = _cluster && _cluster->redisUp(),
            .nodes = _cluster ? _cluster->liveNodes() : 1,
        };
        return OperatorPage{200, "text/plain; version=0.0.4; charset=utf-8", renderMetrics(_metrics, gauges)};
    }
    return std::nullopt;
}

void SignalServer::routeMessage(Connection &connection, std::string_view text)
{
    if (!connection.deskId().empty())
        _router.handleMessage(connection.id(), connection.deskId(), text);
}

void SignalServer::sendQueueGrew(std::size_t bytes)
{
    _queuedTotal += bytes;
    // Beyond the total bound, the peers holding the most go first, until the rest fits.
    while (_queuedTotal > _options.maxTotalSendQueueBytes) {
        Connection *largest = nullptr;
        for (const auto &[id, held] : _connections) {
            if (!largest || held.connection->queuedBytes() > largest->queuedBytes())
                largest = held.connection;
        }
        if (!largest || largest->queuedBytes() == 0)
            break;
        largest->drop(DropReason::TotalSendQueue,
                      "its unsent messages are the largest while all peers' together exceed " +
                          std::to_string(_options.maxTotalSendQueueBytes) + " bytes");
    }
}

void SignalServer::sendQueueShrank(std::size_t bytes)
{
    _queuedTotal -= std::min(bytes, _queuedTotal);
}

void SignalServer::connectionEnded(Connection &connection)
{
    const auto it = _connections.find(connection.id());
    if (it != _connections.end()) {
        const Held held = it->second;
        _connections.erase(it);
        AddressLoad &load = held.address->second;
        if (held.admission == Admission::Serve) {
            --_served;
            --load.connections;
            if (held.handshaking)
                --load.handshakes;
        } else {
            --_refusing;
            --load.refusals;
        }
        _forgetAddressIfIdle(*held.address);
    }
    _churned = true;
    if (!connection.deskId().empty())
        _router.deskLeft(connection.id(), connection.deskId());
    if (_stopping && _connections.empty())
        _finishStop();
}

void SignalServer::deliver(ConnectionId to, std::string message)
{
    if (const auto it = _connections.find(to); it != _connections.end()) {
        ++_metrics.messagesRouted;
        it->second.connection->deliver(std::move(message));
    }
}

void SignalServer::stop()
{
    if (_stopping)
        return;
    _stopping = true;
    _listener.close();
    _tickTimer.cancel();
    logAlways("shutting down, closing " + std::to_string(_connections.size()) + " connections");
    std::vector<Connection *> open;
    open.reserve(_connections.size());
    for (const auto &[id, held] : _connections)
        open.push_back(held.connection);
    // goAway never ends a connection synchronously, so the pointers stay valid through this loop.
    for (Connection *connection : open)
        connection->goAway();
    if (_connections.empty()) {
        _finishStop();
        return;
    }
    // Peers that do not answer the close frame are not waited for beyond the handshake timeout.
    _stopDeadline.expires_after(_options.handshakeTimeout + std::chrono::milliseconds(500));
    _stopDeadline.async_wait([this](const boost::system::error_code &ec) {
        if (!ec)
            _io.stop();
    });
}

void SignalServer::_finishStop()
{
    _stopDeadline.cancel();
    if (!_cluster)
        return;
    // The other nodes take this one's desk IDs and end its calls at once, rather than after the expiry.
    // A Redis that does not answer is not waited for long.
    _stopDeadline.expires_after(std::chrono::seconds(2));
    _stopDeadline.async_wait([this](const boost::system::error_code &ec) {
        if (!ec)
            _io.stop();
    });
    _cluster->leave([this] {
        _cluster->stop();
        _stopDeadline.cancel();
    });
}

} // namespace marlox::signaling
