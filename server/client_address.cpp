#include "client_address.h"

namespace marlox::signaling {

ClientAddress ClientAddress::of(const boost::asio::ip::address &address)
{
    // An IPv6 network always has low == 0; an IPv4 address carries a bit above its 32 so the two never meet.
    constexpr std::uint64_t kIpv4 = std::uint64_t(1) << 32;
    if (address.is_v4())
        return {0, kIpv4 | address.to_v4().to_uint()};
    const boost::asio::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped())
        return of(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6));
    const auto bytes = v6.to_bytes();
    std::uint64_t network = 0;
    for (int i = 0; i < 8; ++i)
        network = network << 8 | bytes[i];
    return {network, 0};
}

} // namespace marlox::signaling
