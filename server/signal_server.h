#pragma once

#include "call_table.h"
#include "client_address.h"
#include "cluster_node.h"
#include "connection.h"
#include "desk_registry.h"
#include "listener.h"
#include "server_metrics.h"
#include "server_options.h"
#include "signal_router.h"
#include "socket_entry_reserve.h"
#include "tls_context.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace marlox::signaling {

// A plain HTTP answer for the operators (health, metrics), beside the desks' WebSocket path.
struct OperatorPage {
    unsigned status = 200;
    std::string contentType;
    std::string body;
};

// Ties the listener, the connections and the router together on one io_context, and keeps the
// connections' time bounds (send progress, keep-alive) in one periodic sweep instead of a timer each.
class SignalServer final : public Outbox {
public:
    // `tls` is null for plain ws; `cluster` is null for a node on its own.
    SignalServer(boost::asio::io_context &io, ServerOptions options, TlsCertificates *tls,
                 const ClusterOptions *cluster = nullptr);

    // Starts listening; throws boost::system::system_error when the address cannot be bound.
    boost::asio::ip::tcp::endpoint start();
    // Stops accepting and closes every connection with "going away"; the io_context then runs dry.
    void stop();

    const ServerOptions &options() const { return _options; }

    // For connections: the end of the WebSocket handshake, registration once the WebSocket is open
    // (answered through Connection::registered or closeWith, at once on a single node), each text message
    // of a registered desk, the growth and shrinking of send queues, and the end of a connection.
    void handshakeDone(Connection &connection);
    void openDesk(Connection &connection, DeskRegistration registration);
    void routeMessage(Connection &connection, std::string_view text);
    void sendQueueGrew(std::size_t bytes);
    void sendQueueShrank(std::size_t bytes);
    void connectionEnded(Connection &connection);
    // The operators' page at `path`, if there is one.
    std::optional<OperatorPage> operatorPage(std::string_view path) const;
    void connectionDropped(DropReason reason) { _metrics.countDrop(reason); }
    void registrationRefused(RefusalReason reason) { _metrics.countRefusal(reason); }

    void deliver(ConnectionId to, std::string message) override;
    void checkAlive(ConnectionId connection) override;

private:
    // Connections and handshakes from one client address; refusals are those being answered 503.
    struct AddressLoad {
        std::uint32_t connections = 0;
        std::uint32_t handshakes = 0;
        std::uint32_t refusals = 0;
    };
    using AddressLoads = std::unordered_map<ClientAddress, AddressLoad, ClientAddressHash>;
    struct Held {
        Connection *connection = nullptr;
        AddressLoads::value_type *address = nullptr; // stays valid while the entry exists, unlike iterators
        bool handshaking = true;
        Admission admission = Admission::Serve;
    };

    void _accepted(Socket socket);
    void _scheduleTick();
    void _tick();
    // Drops the peers whose queues make no progress, pings the silent ones and drops the mute.
    void _sweepConnections();
    void _forgetAddressIfIdle(const AddressLoads::value_type &address);
    Connection *_find(ConnectionId id) const;
    // Whether new desks can register now (what /healthz answers).
    bool _serving() const;
    // Every connection has ended: a cluster node frees its claims, then the event loop runs dry.
    void _finishStop();
    ClusterNode::Events _clusterEvents();

    boost::asio::io_context &_io;
    ServerOptions _options;
    TlsCertificates *_tls;
    Listener _listener;
    SocketEntryReserve _socketEntries;
    MemoryDeskRegistry _desks; // a node on its own
    std::unique_ptr<ClusterNode> _cluster;
    MemoryCallTable _calls;
    SignalRouter _router;
    ServerMetrics _metrics;
    std::unordered_map<ConnectionId, Held> _connections;
    AddressLoads _addresses;
    std::size_t _served = 0;   // connections admitted to be served, handshakes included
    std::size_t _refusing = 0; // connections being answered 503
    std::size_t _queuedTotal = 0;
    ConnectionId _nextConnectionId = 1;
    bool _stopping = false;
    bool _fullLogged = false;
    boost::asio::steady_timer _stopDeadline;
    boost::asio::steady_timer _tickTimer;
    std::chrono::steady_clock::time_point _lastTrim{};
    bool _churned = false; // connections came or went since the last trim
};

} // namespace marlox::signaling
