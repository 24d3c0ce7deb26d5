#pragma once

#include "connection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct redisReader;
struct redisReply;

namespace marlox::signaling {

// One connection to Redis on the node's own event loop: hiredis formats the commands and reads the replies,
// Asio moves the bytes. Commands are pipelined; everything queued while the handlers running now are busy
// leaves in one write. After a loss it connects again by itself, a little later each time (up to a second).
//
// A connection is either for commands (each reply goes to the handler of its command, in order) or for
// subscriptions (published messages go to `message`; the confirmations of SUBSCRIBE, UNSUBSCRIBE and PING go
// to their handlers, in order).
class RedisConnection {
public:
    // The reply, or null when the connection was lost before it came. Runs on the event loop, never from
    // within command().
    using ReplyHandler = std::function<void(const redisReply *reply)>;
    enum class Kind : std::uint8_t { Commands, Subscriptions };
    struct Events {
        std::function<void()> connected; // the socket is open (and AUTH, if any, accepted)
        std::function<void(std::string_view why)> lost;
        std::function<void(std::string_view channel, std::string_view payload)> message;
    };

    // `clientName` is what Redis's CLIENT LIST shows for this connection, so that an operator can tell
    // which node holds it.
    RedisConnection(Executor executor, Kind kind, std::vector<boost::asio::ip::tcp::endpoint> endpoints,
                    std::string password, std::string clientName, Events events);
    ~RedisConnection();
    RedisConnection(const RedisConnection &) = delete;
    RedisConnection &operator=(const RedisConnection &) = delete;

    void start();
    void stop();
    bool isConnected() const { return _state == State::Connected; }

    // Queues one command. While not connected, the handler gets null (on the event loop). `replies` is
    // the number of replies the command brings (SUBSCRIBE confirms each channel); the handler hears the last.
    void command(std::span<const std::string_view> arguments, ReplyHandler handler, std::size_t replies = 1);
    void command(std::initializer_list<std::string_view> arguments, ReplyHandler handler)
    {
        command(std::span<const std::string_view>(arguments.begin(), arguments.size()), std::move(handler));
    }

    // Whether a command has waited for its reply since before `limit`: Redis stopped answering.
    bool waitingSince(SteadyTime limit) const { return !_pending.empty() && _pending.front().sentAt < limit; }
    // Ends the connection as if the socket had failed, and connects again later.
    void fail(std::string_view why);
    // Each command's round trip, from queued to answered, in microseconds.
    void setRoundTripObserver(std::function<void(std::chrono::microseconds)> observer)
    {
        _roundTrip = std::move(observer);
    }

private:
    enum class State : std::uint8_t { Idle, Connecting, Connected, Stopped };
    struct Pending {
        ReplyHandler handler;
        SteadyTime sentAt;
    };
    struct ReaderDeleter {
        void operator()(redisReader *reader) const;
    };

    void _connect(std::size_t endpoint);
    void _onConnected();
    void _scheduleWrite();
    void _write();
    void _read();
    void _onRead(const boost::system::error_code &ec, std::size_t bytes);
    void _dispatch(redisReply *reply);
    void _lose(std::string_view why);
    void _failPending(std::deque<Pending> pending);
    void _scheduleReconnect();

    using Stream = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;
    using Timer = boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                                    boost::asio::wait_traits<std::chrono::steady_clock>, Executor>;

    Executor _executor;
    const Kind _kind;
    const std::vector<boost::asio::ip::tcp::endpoint> _endpoints;
    const std::string _password;
    const std::string _clientName;
    Events _events;
    std::function<void(std::chrono::microseconds)> _roundTrip;
    std::unique_ptr<Stream> _socket;
    Timer _timer; // the connect timeout, or the wait before connecting again
    std::unique_ptr<redisReader, ReaderDeleter> _reader;
    std::deque<Pending> _pending;
    std::string _queued;
    std::string _writing;
    std::vector<char> _readBuffer;
    std::chrono::milliseconds _backoff{100};
    std::uint64_t _generation = 0; // handlers of an older socket see a newer one and stop
    State _state = State::Idle;
    bool _writeScheduled = false;
    bool _writeInFlight = false;
};

} // namespace marlox::signaling
