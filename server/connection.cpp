#include "connection.h"

#include "desk_query.h"
#include "prefixed_stream.h"
#include "server_log.h"
#include "signal_server.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

namespace marlox::signaling {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Request heads are small (a path with three short values); a larger one is not a desk.
constexpr std::uint32_t kMaxRequestHeadBytes = 8 * 1024;
// A read buffer larger than this after a message is given back, so that one large message does not
// stay with an idle connection.
constexpr std::size_t kKeptReadCapacity = 1024;
// What a waiting read holds; the rest of a longer message comes in further reads.
constexpr std::size_t kFirstReadBytes = 128;

// A Sec-WebSocket-Key must be 16 bytes in base64: 22 digits of the base64 alphabet, then "==".
bool isWebSocketKey(std::string_view key)
{
    if (key.size() != 24 || key.substr(22) != "==")
        return false;
    for (const char c : key.substr(0, 22)) {
        const bool digit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!digit)
            return false;
    }
    return true;
}

template <typename Stream>
class WsConnection final : public Connection, public std::enable_shared_from_this<WsConnection<Stream>> {
public:
    template <typename... StreamArgs>
    WsConnection(SignalServer &server, ConnectionId id, Admission admission, StreamArgs &&...streamArgs)
        : Connection(id)
        , _server(server)
        , _ws(std::forward<StreamArgs>(streamArgs)...)
        , _admission(admission)
    {}

    void start() override
    {
        _handshake = std::make_unique<Handshake>(_ws.get_executor());
        _handshake->deadline.expires_after(_server.options().handshakeTimeout);
        _handshake->deadline.async_wait([self = this->shared_from_this()](const error_code &ec) {
            if (!ec && self->_state == State::Handshaking) {
                logEvent("connection " + std::to_string(self->_id) + " dropped: handshake timed out");
                self->_abort();
            }
        });
        if constexpr (kTls) {
            _ws.next_layer().next_layer().async_handshake(asio::ssl::stream_base::server,
                                                          [self = this->shared_from_this()](const error_code &ec) {
                                                              if (ec)
                                                                  self->_finish();
                                                              else
                                                                  self->_readRequest();
                                                          });
        } else {
            _readRequest();
        }
    }

    void deliver(std::string message) override
    {
        if (_state != State::Open)
            return;
        if (_queuedBytes + message.size() > _server.options().maxSendQueueBytes) {
            drop("it does not read its messages");
            return;
        }
        if (_queuedBytes == 0)
            _sendProgressAt = std::chrono::steady_clock::now();
        _queuedBytes += message.size();
        const std::size_t size = message.size();
        _queue.push_back(std::move(message));
        // The server may drop this very connection when all queues together are too large.
        _server.sendQueueGrew(size);
        if (!_writing && _state == State::Open)
            _writeNext();
    }

    void goAway() override
    {
        if (_state == State::Handshaking)
            _abort();
        else
            _closeWith(websocket::close_code::going_away, "Server is shutting down");
    }

    void drop(std::string_view why) override
    {
        if (_state == State::Ended)
            return;
        logEvent((_deskId.empty() ? "connection " + std::to_string(_id) : "desk " + _deskId) +
                 " dropped: " + std::string(why));
        _abort();
    }

    void checkAlive(std::chrono::milliseconds within) override
    {
        // While its reading waits for the byte bound, the peer has just sent: it is there. A probe already
        // running, or a ping not written yet, is waited for.
        if (_state != State::Open || _waiting != Waiting::Nothing || _pinging)
            return;
        _ws.control_callback([this](websocket::frame_type kind, std::string_view) {
            if (kind == websocket::frame_type::pong)
                _peerAnswered();
        });
        _pinging = true;
        _ws.async_ping({}, [self = this->shared_from_this()](const error_code &) { self->_pinging = false; });
        _wait(Waiting::Pong, within);
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, Socket>;
    enum class State : std::uint8_t { Handshaking, Open, Closing, Ended };
    // What the connection's one timer, made when first needed, waits for.
    enum class Waiting : std::uint8_t { Nothing, ResumeRead, Pong };
    using Timer =
        asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor>;

    void _readRequest()
    {
        _handshake->parser.header_limit(kMaxRequestHeadBytes);
        http::async_read(_ws.next_layer(), _buffer, _handshake->parser,
                         beast::bind_front_handler(&WsConnection::_onRequest, this->shared_from_this()));
    }

    void _onRequest(const error_code &ec, std::size_t)
    {
        if (ec) {
            _finish();
            return;
        }
        Handshake &handshake = *_handshake;
        handshake.request = handshake.parser.release();
        if (_admission == Admission::RefuseForLoad) {
            _refuseHttp(http::status::service_unavailable);
            return;
        }
        const std::string_view target(handshake.request.target().data(), handshake.request.target().size());
        DesktopTarget desktop = parseDesktopTarget(target);
        if (!desktop.isDesktopPath || !websocket::is_upgrade(handshake.request)) {
            // Not a desk: a plain HTTP answer, then the socket closes. The target is not logged (it may
            // carry a query with names).
            _refuseHttp(desktop.isDesktopPath ? http::status::upgrade_required : http::status::not_found);
            return;
        }
        if (!isWebSocketKey(handshake.request[http::field::sec_websocket_key])) {
            _refuseHttp(http::status::bad_request);
            return;
        }
        handshake.registration = std::move(desktop.registration);
        handshake.refusal = std::move(desktop.refusal);

        // Whatever was read past the request is the start of the WebSocket stream.
        _ws.next_layer().putBack(_buffer.cdata());
        _buffer = beast::flat_buffer(); // the handshake's buffer is not kept

        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = _server.options().handshakeTimeout;
        timeouts.idle_timeout = _server.options().pingInterval;
        timeouts.keep_alive_pings = true;
        _ws.set_option(timeouts);
        _ws.read_message_max(_server.options().maxMessageBytes);
        _ws.auto_fragment(false);
        _ws.async_accept(handshake.request,
                         beast::bind_front_handler(&WsConnection::_onAccepted, this->shared_from_this()));
    }

    void _refuseHttp(http::status status)
    {
        auto response = std::make_shared<http::response<http::empty_body>>(status, _handshake->request.version());
        if (status == http::status::service_unavailable) {
            // Handshakes in progress end within the handshake timeout, freeing their places.
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(_server.options().handshakeTimeout);
            response->set(http::field::retry_after, std::to_string(std::max<long long>(1, seconds.count())));
        }
        response->keep_alive(false);
        response->prepare_payload();
        _handshake.reset();
        http::async_write(
            _ws.next_layer(), *response,
            [self = this->shared_from_this(), response](const error_code &, std::size_t) { self->_abort(); });
    }

    void _onAccepted(const error_code &ec)
    {
        const std::unique_ptr<Handshake> handshake = std::move(_handshake);
        if (ec) {
            _finish();
            return;
        }
        _state = State::Open; // registration greets the desk at once
        _server.handshakeDone(*this);
        _windowStart = std::chrono::steady_clock::now();
        // A refused desk still gets an open WebSocket, so that the reason reaches it in the close frame.
        const std::string refusal =
            handshake->refusal.empty() ? _server.openDesk(*this, handshake->registration) : handshake->refusal;
        if (!refusal.empty()) {
            logEvent("connection " + std::to_string(_id) + " refused: " + refusal);
            _closeWith(websocket::close_code::policy_error, refusal);
            return;
        }
        _deskId = std::move(handshake->registration.deskId);
        _readNext();
    }

    void _readNext()
    {
        // The first part of a message is read into a small buffer: an idle desk waits with that alone.
        _reading = true;
        _ws.async_read_some(_buffer, _buffer.size() == 0 ? kFirstReadBytes : 0,
                            beast::bind_front_handler(&WsConnection::_onRead, this->shared_from_this()));
    }

    void _onRead(const error_code &ec, std::size_t)
    {
        _reading = false;
        if (ec) {
            if (ec == websocket::error::message_too_big)
                logEvent("desk " + _deskId + " dropped: message larger than " +
                         std::to_string(_server.options().maxMessageBytes) + " bytes");
            else if (ec == beast::error::timeout)
                logEvent("desk " + _deskId + " dropped: no answer to ping");
            _finish();
            return;
        }
        if (!_ws.is_message_done()) {
            _readNext();
            return;
        }
        _peerAnswered();
        const auto now = std::chrono::steady_clock::now();
        if (now - _windowStart >= std::chrono::seconds(1)) {
            _windowStart = now;
            _messagesInWindow = 0;
            _bytesInWindow = 0;
        }
        // Every byte read counts, whatever becomes of the message.
        const std::uint64_t bytes = std::uint64_t(_bytesInWindow) + _buffer.size();
        _bytesInWindow = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
        // Binary frames are not part of the protocol and are dropped, as is whatever exceeds the rate.
        if (_ws.got_text() && _state == State::Open && _admitMessage()) {
            const auto data = _buffer.cdata();
            _server.routeMessage(*this, std::string_view(static_cast<const char *>(data.data()), data.size()));
        }
        _buffer.consume(_buffer.size());
        if (_buffer.capacity() > kKeptReadCapacity)
            _buffer.shrink_to_fit();
        if (_state == State::Open || _state == State::Closing)
            _readWithinByteRate(now);
    }

    bool _admitMessage()
    {
        if (++_messagesInWindow <= _server.options().maxMessagesPerSecond)
            return true;
        if (!_rateLimitLogged)
            logEvent("desk " + _deskId + " exceeds " + std::to_string(_server.options().maxMessagesPerSecond) +
                     " messages per second; the excess is dropped");
        _rateLimitLogged = true;
        return false;
    }

    // Bytes are bounded by reading no further in a second that has had its share: the peer's own sending
    // slows down, and nothing is lost.
    void _readWithinByteRate(std::chrono::steady_clock::time_point now)
    {
        const std::size_t rate = _server.options().maxBytesPerSecond;
        if (_bytesInWindow < rate) {
            _readNext();
            return;
        }
        if (!_byteLimitLogged)
            logEvent("desk " + _deskId + " exceeds " + std::to_string(rate) + " bytes per second; its reading waits");
        _byteLimitLogged = true;
        _wait(Waiting::ResumeRead, _windowStart + std::chrono::seconds(1) - now);
    }

    template <typename Duration> void _wait(Waiting what, Duration duration)
    {
        if (!_timer)
            _timer = std::make_unique<Timer>(_ws.get_executor());
        _waiting = what;
        _timer->expires_after(duration); // a wait for something else ends with operation_aborted
        _timer->async_wait([self = this->shared_from_this(), what](const error_code &ec) {
            if (ec || self->_waiting != what || self->_state == State::Ended)
                return;
            self->_waiting = Waiting::Nothing;
            if (what == Waiting::ResumeRead && (self->_state == State::Open || self->_state == State::Closing))
                self->_readNext();
            else if (what == Waiting::Pong)
                self->drop("no answer to ping after its desk ID was claimed");
        });
    }

    // A message or a pong came in: a probe of whether the peer is there has its answer.
    void _peerAnswered()
    {
        if (_waiting != Waiting::Pong)
            return;
        _waiting = Waiting::Nothing;
        _timer->cancel();
    }

    void _writeNext()
    {
        _sending = std::move(_queue.front());
        _queue.erase(_queue.begin());
        _writing = true;
        _ws.text(true);
        _ws.async_write(asio::buffer(_sending),
                        beast::bind_front_handler(&WsConnection::_onWritten, this->shared_from_this()));
    }

    void _onWritten(const error_code &ec, std::size_t)
    {
        _writing = false;
        _release(_sending.size());
        _sendProgressAt = std::chrono::steady_clock::now();
        _sending.clear();
        if (_sending.capacity() > kKeptReadCapacity)
            _sending.shrink_to_fit();
        if (ec) {
            _abort();
            return;
        }
        if (_closing) {
            _startClose();
            return;
        }
        if (!_queue.empty() && _state == State::Open)
            _writeNext();
    }

    // Unsent bytes leave the account; after the connection is dropped nothing is left to count.
    void _release(std::size_t bytes)
    {
        bytes = std::min(bytes, _queuedBytes);
        _queuedBytes -= bytes;
        _server.sendQueueShrank(bytes);
    }

    void _discardQueue()
    {
        std::size_t bytes = 0;
        for (const std::string &message : _queue)
            bytes += message.size();
        _queue.clear();
        _queue.shrink_to_fit();
        _release(bytes);
    }

    void _closeWith(websocket::close_code code, std::string reason)
    {
        if (_state != State::Open)
            return;
        _state = State::Closing;
        _closing = std::make_unique<websocket::close_reason>(code, reason);
        _discardQueue();
        if (!_writing)
            _startClose();
    }

    void _startClose()
    {
        _ws.async_close(*_closing, [self = this->shared_from_this()](const error_code &) {
            // With a read pending, the read completes too and ends the connection; without one, this does.
            if (!self->_reading)
                self->_finish();
        });
    }

    // Ends the socket without a close handshake; pending operations complete with an error.
    void _abort()
    {
        error_code ignored;
        beast::get_lowest_layer(_ws).close(ignored);
        if (_state == State::Open)
            _state = State::Closing;
        // What is still queued is gone with the socket, including the message being written.
        _discardQueue();
        _release(_queuedBytes);
        // Never ends the connection synchronously: this may run while the router is handling a message.
        if (!_reading && !_writing)
            asio::post(_ws.get_executor(), [self = this->shared_from_this()] { self->_finish(); });
    }

    void _finish()
    {
        if (_state == State::Ended)
            return;
        _state = State::Ended;
        if (_handshake)
            _handshake->deadline.cancel();
        if (_timer)
            _timer->cancel();
        _discardQueue();
        _release(_queuedBytes);
        _server.connectionEnded(*this);
    }

    SignalServer &_server;
    websocket::stream<PrefixedStream<Stream>> _ws;
    beast::flat_buffer _buffer;
    // What only the handshake needs, given back once the WebSocket is open.
    struct Handshake {
        explicit Handshake(const Executor &executor)
            : deadline(executor)
        {}
        Timer deadline;
        http::request_parser<http::empty_body> parser;
        http::request<http::empty_body> request;
        DeskRegistration registration;
        std::string refusal;
    };
    std::unique_ptr<Handshake> _handshake;
    std::unique_ptr<Timer> _timer;
    std::string _sending;
    std::vector<std::string> _queue;
    std::unique_ptr<websocket::close_reason> _closing; // made when the close starts
    std::chrono::steady_clock::time_point _windowStart{};
    std::uint32_t _messagesInWindow = 0;
    std::uint32_t _bytesInWindow = 0;
    State _state = State::Handshaking;
    Waiting _waiting = Waiting::Nothing;
    const Admission _admission;
    bool _reading = false;
    bool _writing = false;
    bool _pinging = false;
    bool _rateLimitLogged = false;
    bool _byteLimitLogged = false;
};

} // namespace

std::shared_ptr<Connection> makePlainConnection(SignalServer &server, ConnectionId id, Socket socket,
                                                Admission admission)
{
    return std::make_shared<WsConnection<Socket>>(server, id, admission, std::move(socket));
}

std::shared_ptr<Connection> makeTlsConnection(SignalServer &server, ConnectionId id, Socket socket,
                                              asio::ssl::context &tls, Admission admission)
{
    return std::make_shared<WsConnection<asio::ssl::stream<Socket>>>(server, id, admission, std::move(socket), tls);
}

} // namespace marlox::signaling
