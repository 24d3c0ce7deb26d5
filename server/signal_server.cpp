#include "signal_server.h"

#include "server_log.h"
#include "session_id.h"

#include <malloc.h>

#include <vector>

namespace marlox::signaling {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

SignalServer::SignalServer(asio::io_context &io, ServerOptions options, asio::ssl::context *tls)
    : _io(io)
    , _options(std::move(options))
    , _tls(tls)
    , _listener(io, [this](Socket socket) { _accepted(std::move(socket)); })
    , _router(_desks, _calls, *this, randomSessionId, _options.maxCallsPerDesk)
    , _stopDeadline(io)
    , _trimTimer(io)
{}

tcp::endpoint SignalServer::start()
{
    const tcp::endpoint bound = _listener.open(_options.host, _options.port);
    _scheduleTrim();
    return bound;
}

void SignalServer::_scheduleTrim()
{
    // Handshakes allocate and free more than an open connection keeps; after a wave of them, the freed
    // pages in the middle of the heap are handed back, so that memory follows the connections held.
    _trimTimer.expires_after(std::chrono::seconds(1));
    _trimTimer.async_wait([this](const boost::system::error_code &ec) {
        if (ec || _stopping)
            return;
        if (_churned)
            malloc_trim(0);
        _churned = false;
        _scheduleTrim();
    });
}

void SignalServer::_accepted(Socket socket)
{
    if (_stopping)
        return;
    if (_connections.size() >= _options.maxConnections) {
        // Full: the socket closes at once, before any handshake work is spent on it.
        if (!_fullLogged)
            logAlways("connection limit reached (" + std::to_string(_options.maxConnections) +
                      "), refusing new connections");
        _fullLogged = true;
        return;
    }
    _fullLogged = false;
    _churned = true;
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const ConnectionId id = _nextConnectionId++;
    std::shared_ptr<Connection> connection = _tls ? makeTlsConnection(*this, id, std::move(socket), *_tls)
                                                  : makePlainConnection(*this, id, std::move(socket));
    _connections.emplace(id, connection.get());
    connection->start();
}

std::string SignalServer::openDesk(Connection &connection, const DeskRegistration &registration)
{
    if (_stopping)
        return "Server is shutting down";
    return _router.registerDesk(connection.id(), registration);
}

void SignalServer::routeMessage(Connection &connection, std::string_view text)
{
    if (!connection.deskId().empty())
        _router.handleMessage(connection.id(), connection.deskId(), text);
}

void SignalServer::connectionEnded(Connection &connection)
{
    _connections.erase(connection.id());
    _churned = true;
    if (!connection.deskId().empty())
        _router.deskLeft(connection.id(), connection.deskId());
    if (_stopping && _connections.empty())
        _stopDeadline.cancel();
}

void SignalServer::deliver(ConnectionId to, std::string message)
{
    if (const auto it = _connections.find(to); it != _connections.end())
        it->second->deliver(std::move(message));
}

void SignalServer::stop()
{
    if (_stopping)
        return;
    _stopping = true;
    _listener.close();
    _trimTimer.cancel();
    logAlways("shutting down, closing " + std::to_string(_connections.size()) + " connections");
    std::vector<Connection *> open;
    open.reserve(_connections.size());
    for (const auto &[id, connection] : _connections)
        open.push_back(connection);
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
