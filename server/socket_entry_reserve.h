#pragma once

#include "connection.h"

#include <boost/asio/io_context.hpp>

#include <cstddef>

namespace marlox::signaling {

// Asio's reactor keeps one small entry per socket it has ever held at once, for reuse, and never frees
// them. Made one by one as a wave of connections arrives, each lands between that connection's other
// allocations, and when the wave is gone those entries still pin every heap page it touched (10,000
// connections: 2 MB of entries held 40 MB of pages). Made ahead in batches instead, they sit side by side,
// and the pages of the wave go back to the system once it has left.
class SocketEntryReserve {
public:
    explicit SocketEntryReserve(boost::asio::io_context &io)
        : _io(io)
    {}

    // Called before a socket is taken on, with the number of sockets held: makes a batch of entries
    // when the reserve runs low.
    void ensure(std::size_t socketsHeld);

private:
    boost::asio::io_context &_io;
    std::size_t _reserved = 0; // entries the reactor holds, as far as this count knows
};

} // namespace marlox::signaling
