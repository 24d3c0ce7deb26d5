#pragma once

#include "desk_registry.h"
#include "server_metrics.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace marlox::signaling {

class SignalServer;

// Sockets and timers run on the io_context's own executor type, not the type-erased default: every
// pending operation then carries a plain pointer instead of a polymorphic executor.
using Executor = boost::asio::io_context::executor_type;
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;
using SteadyTime = std::chrono::steady_clock::time_point;

// What a connection is accepted for.
enum class Admission : std::uint8_t {
    Serve,         // handshakes, registration, messages
    RefuseForLoad, // the upgrade request is answered 503 with Retry-After, then the socket closes
};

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
    // Bytes queued for the peer and not written yet, and whether none of them left since `limit`.
    std::size_t queuedBytes() const { return _queuedBytes; }
    bool sendStalledSince(SteadyTime limit) const { return _queuedBytes > 0 && _sendProgressAt < limit; }
    // Whether the peer has sent nothing since `limit` (the server's sweep asks this of every connection,
    // so it reads no more than the lines above do).
    bool silentSince(SteadyTime limit) const { return _heardAt < limit; }

    virtual void start() = 0;
    // Queues one text message for the peer; ignored unless the desk is registered and open.
    virtual void deliver(std::string message) = 0;
    // The server stops: close with "going away".
    virtual void goAway() = 0;
    // Ends the connection at once, without a close handshake; `why` goes to the log.
    virtual void drop(DropReason reason, std::string_view why) = 0;
    // The answer to the server's openDesk: the desk is registered (its messages are read from now on), or
    // refused, the WebSocket then closing with `code` and `reason`. A registered desk that must go is
    // closed the same way.
    virtual void registered(std::string deskId) = 0;
    virtual void closeWith(std::uint16_t code, std::string_view reason) = 0;
    // Someone else registers this desk's ID: unless the peer shows within `within` that it is there (a
    // pong or any message), the connection is dropped and the ID is free again.
    virtual void checkAlive(std::chrono::milliseconds within) = 0;
    // Called often by the server for a peer silent for half the ping interval: it is pinged; one silent
    // for the whole interval is dropped.
    virtual void keepAlive(SteadyTime now) = 0;

protected:
    const ConnectionId _id;
    std::size_t _queuedBytes = 0;
    SteadyTime _sendProgressAt{};            // when a write last made progress, or the queue last became non-empty
    SteadyTime _heardAt = SteadyTime::max(); // when the peer last sent anything, once the WebSocket is open
    std::string _deskId;
};

std::shared_ptr<Connection> makePlainConnection(SignalServer &server, ConnectionId id, Socket socket,
                                                Admission admission);
std::shared_ptr<Connection> makeTlsConnection(SignalServer &server, ConnectionId id, Socket socket,
                                              boost::asio::ssl::context &tls, Admission admission);

} // namespace marlox::signaling
