/*
 * Runs an accept loop on one listening socket. open sets the socket up and starts the first
 * accept; each completion hands its socket to the callback and starts the next, until close ends
 * the loop. When the system runs short of resources, a timer takes the place of the immediate
 * restart. The handlers capture this, so the Listener must outlive them.
 */
#include "listener.h"

#include "server_log.h"

#include <boost/asio/ip/address.hpp>

namespace marlox::signaling {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(asio::io_context &io, AcceptHandler onAccepted)
    : _io(io)
    , _acceptor(io)
    , _retry(io)
    , _onAccepted(std::move(onAccepted))
{}

tcp::endpoint Listener::open(const std::string &host, std::uint16_t port)
{
    boost::system::error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    tcp::endpoint endpoint;
    // A literal address is used as it is; anything else is resolved as a name, of which only the
    // first result is bound.
    if (!ec) {
        endpoint = tcp::endpoint(address, port);
    } else {
        tcp::resolver resolver(_io);
        const auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::passive);
        endpoint = results.begin()->endpoint();
    }
    _acceptor.open(endpoint.protocol());
    // Must be set before bind to have effect there: it lets a restarted server bind while old
    // connections linger in TIME_WAIT.
    _acceptor.set_option(asio::socket_base::reuse_address(true));
    _acceptor.bind(endpoint);
    _acceptor.listen(asio::socket_base::max_listen_connections);
    _accept();
    // Asks the socket, because with port 0 the system picks the port at bind.
    return _acceptor.local_endpoint();
}

void Listener::close()
{
    boost::system::error_code ignored;
    _acceptor.close(ignored);
    _retry.cancel();
}

void Listener::_accept()
{
    _acceptor.async_accept([this](const boost::system::error_code &ec, Socket socket) {
        // An accept may have completed before close ran, with its handler still queued; the
        // is_open check stops the loop then too.
        if (ec == asio::error::operation_aborted || !_acceptor.is_open())
            return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
            // Out of file descriptors or memory: pause briefly instead of spinning on the same error.
            if (!_resourceShortageLogged)
                logAlways("cannot accept connections: " + ec.message());
            _resourceShortageLogged = true;
            _retry.expires_after(std::chrono::milliseconds(100));
            _retry.async_wait([this](const boost::system::error_code &waitError) {
                if (!waitError && _acceptor.is_open())
                    _accept();
            });
            return;
        }
        if (!ec) {
            // A successful accept ends the shortage, so the next one is logged again.
            _resourceShortageLogged = false;
            _onAccepted(std::move(socket));
        }
        _accept();
    });
}

} // namespace marlox::signaling
