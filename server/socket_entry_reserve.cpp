#include "socket_entry_reserve.h"

#include <vector>

namespace marlox::signaling {

namespace {

// Sockets opened (and closed at once) per batch: a few milliseconds of system calls, once per this many
// connections held at a new peak.
constexpr std::size_t kBatch = 512;
// Entries kept ahead of the sockets held: the acceptor and each new connection take one.
constexpr std::size_t kMargin = 16;

} // namespace

void SocketEntryReserve::ensure(std::size_t socketsHeld)
{
    if (socketsHeld + kMargin <= _reserved)
        return;
    std::vector<Socket> batch;
    batch.reserve(kBatch);
    for (std::size_t i = 0; i < kBatch; ++i) {
        Socket socket(_io);
        boost::system::error_code ec;
        socket.open(boost::asio::ip::tcp::v4(), ec);
        if (ec)
            break; // no descriptors to spare: what exists is used as it is
        batch.push_back(std::move(socket));
    }
    // Closing them hands their entries back to the reactor's list of free entries, side by side.
    _reserved += batch.empty() ? kMargin : batch.size();
}

} // namespace marlox::signaling
