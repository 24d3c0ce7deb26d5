#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <functional>

namespace marlox::signaling {

// Where a connection comes from, as far as per-address bounds go: an IPv4 address, or the /64 network of
// an IPv6 address (one host usually holds a whole /64, so single IPv6 addresses would bound nothing).
// IPv4 addresses mapped into IPv6 count as IPv4.
struct ClientAddress {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    static ClientAddress of(const boost::asio::ip::address &address);
    bool operator==(const ClientAddress &) const = default;
};

struct ClientAddressHash {
    std::size_t operator()(const ClientAddress &address) const noexcept
    {
        return std::hash<std::uint64_t>{}(address.high * 0x9e3779b97f4a7c15ULL ^ address.low);
    }
};

} // namespace marlox::signaling
