#pragma once

#include "call_table.h"
#include "connection.h"
#include "desk_registry.h"
#include "listener.h"
#include "server_options.h"
#include "signal_router.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <string_view>
#include <unordered_map>

namespace marlox::signaling {

// Ties the listener, the connections and the router together on one io_context.
class SignalServer final : public Outbox {
public:
    // `tls` is null for plain ws.
    SignalServer(boost::asio::io_context &io, ServerOptions options, boost::asio::ssl::context *tls);

    // Starts listening; throws boost::system::system_error when the address cannot be bound.
    boost::asio::ip::tcp::endpoint start();
    // Stops accepting and closes every connection with "going away"; the io_context then runs dry.
    void stop();

    const ServerOptions &options() const { return _options; }

    // For connections: registration once the WebSocket is open (returns the refusal reason or an empty
    // string), each text message of a registered desk, and the end of a connection.
    std::string openDesk(Connection &connection, const DeskRegistration &registration);
    void routeMessage(Connection &connection, std::string_view text);
    void connectionEnded(Connection &connection);

    void deliver(ConnectionId to, std::string message) override;

private:
    void _accepted(Socket socket);
    void _scheduleTrim();

    boost::asio::io_context &_io;
    ServerOptions _options;
    boost::asio::ssl::context *_tls;
    Listener _listener;
    MemoryDeskRegistry _desks;
    MemoryCallTable _calls;
    SignalRouter _router;
    std::unordered_map<ConnectionId, Connection *> _connections;
    ConnectionId _nextConnectionId = 1;
    bool _stopping = false;
    bool _fullLogged = false;
    boost::asio::steady_timer _stopDeadline;
    boost::asio::steady_timer _trimTimer;
    bool _churned = false; // connections came or went since the last trim
};

} // namespace marlox::signaling
