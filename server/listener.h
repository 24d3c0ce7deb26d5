#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "connection.h"

#include <functional>
#include <string>

namespace marlox::signaling {

// The listening socket: accepts connections and hands each one on.
class Listener {
public:
    using AcceptHandler = std::function<void(Socket)>;

    Listener(boost::asio::io_context &io, AcceptHandler onAccepted);

    // Binds and listens; throws boost::system::system_error when that fails. Returns the bound address.
    boost::asio::ip::tcp::endpoint open(const std::string &host, std::uint16_t port);
    void close();

private:
    void _accept();

    boost::asio::io_context &_io;
    boost::asio::basic_socket_acceptor<boost::asio::ip::tcp, Executor> _acceptor;
    boost::asio::steady_timer _retry;
    AcceptHandler _onAccepted;
    bool _resourceShortageLogged = false;
};

} // namespace marlox::signaling
