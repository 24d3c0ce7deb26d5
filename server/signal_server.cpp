#include "signal_server.h"

#include "server_log.h"
#include "session_id.h"

#include <malloc.h>

#include <algorithm>
#include <vector>

namespace marlox::signaling {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

SignalServer::SignalServer(asio::io_context &io, ServerOptions options, asio::ssl::context *tls)
    : _io(io)
    , _options(std::move(options))
    , _tls(tls)
    , _listener(io, [this](Socket socket) { _accepted(std::move(socket)); })
    , _socketEntries(io)
    , _router(_desks, _calls, *this, randomSessionId,
              RoutingLimits{_options.maxCallsPerDesk, _options.maxWaitingCallsPerDesk})
    , _stopDeadline(io)
    , _tickTimer(io)
{}

tcp::endpoint SignalServer::start()
{
    _socketEntries.ensure(0);
    const tcp::endpoint bound = _listener.open(_options.host, _options.port);
    _scheduleTick();
    return bound;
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
            held.connection->drop("its messages have not been read for " +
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
    std::shared_ptr<Connection> connection = _tls ? makeTlsConnection(*this, id, std::move(socket), *_tls, admission)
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

std::string SignalServer::openDesk(Connection &connection, const DeskRegistration &registration)
{
    if (_stopping)
        return "Server is shutting down";
    std::string refusal = _router.registerDesk(connection.id(), registration);
    // The ID is online: if its holder's network went away without a word, it will not answer a ping,
    // and the ID is free for this desk's next try.
    if (!refusal.empty()) {
        if (const OnlineDesk *holder = _desks.find(registration.deskId)) {
            if (const auto it = _connections.find(holder->connection); it != _connections.end())
                it->second.connection->checkAlive(_options.holderPingTimeout);
        }
    }
    return refusal;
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
        largest->drop("its unsent messages are the largest while all peers' together exceed " +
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
        _stopDeadline.cancel();
}

void SignalServer::deliver(ConnectionId to, std::string message)
{
    if (const auto it = _connections.find(to); it != _connections.end())
        it->second.connection->deliver(std::move(message));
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
    if (_connections.empty())
        return;
    // Peers that do not answer the close frame are not waited for beyond the handshake timeout.
    _stopDeadline.expires_after(_options.handshakeTimeout + std::chrono::milliseconds(500));
    _stopDeadline.async_wait([this](const boost::system::error_code &ec) {
        if (!ec)
            _io.stop();
    });
}

} // namespace marlox::signaling
