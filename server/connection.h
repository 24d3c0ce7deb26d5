#pragma once

#include "desk_registry.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace marlox::signaling {

class SignalServer;

// Sockets and timers run on the io_context's own executor type, not the type-erased default: every
// pending operation then carries a plain pointer instead of a polymorphic executor.
using Executor = boost::asio::io_context::executor_type;
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;

// One client socket, from the TCP accept through the (TLS and) WebSocket handshakes and registration to
// its end. The server knows connections only through this interface.
class Connection {
public:
    explicit Connection(ConnectionId id)
        : _id(id)
    {}
    virtual ~Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    ConnectionId id() const { return _id; }
    // The registered desk ID; empty while the connection holds no desk.
    const std::string &deskId() const { return _deskId; }

    virtual void start() = 0;
    // Queues one text message for the peer; ignored unless the desk is registered and open.
    virtual void deliver(std::string message) = 0;
    // The server stops: close with "going away".
    virtual void goAway() = 0;

protected:
    const ConnectionId _id;
    std::string _deskId;
};

std::shared_ptr<Connection> makePlainConnection(SignalServer &server, ConnectionId id, Socket socket);
std::shared_ptr<Connection> makeTlsConnection(SignalServer &server, ConnectionId id, Socket socket,
                                              boost::asio::ssl::context &tls);

} // namespace marlox::signaling
