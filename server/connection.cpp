#include "connection.h"

#include "desk_query.h"
#include "frame_reader.h"
#include "plain_socket.h"
#include "server_log.h"
#include "signal_server.h"
#include "stream_ref.h"
#include "websocket_frame.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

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

// Gives the string's storage back, which clear() keeps.
void release(std::string &text)
{
    std::string().swap(text);
}

// Beast answers the upgrade request (so that every refusal of a bad request reads as before); once the
// WebSocket is open, the connection reads and writes its frames itself. Beast's stream would keep a fixed
// 1.5 KB read buffer for each idle desk and write each message with its own system call; here an idle
// desk holds a small buffer, and all the messages queued for a peer leave in one write.
template <typename Stream>
class WsConnection final : public Connection, public std::enable_shared_from_this<WsConnection<Stream>> {
public:
    template <typename... StreamArgs>
    WsConnection(SignalServer &server, ConnectionId id, Admission admission, StreamArgs &&...streamArgs)
        : Connection(id)
        , _server(server)
        , _stream(std::forward<StreamArgs>(streamArgs)...)
        , _reader(server.options().maxMessageBytes)
        , _admission(admission)
    {}

    void start() override
    {
        _handshake = std::make_unique<Handshake>(_stream.get_executor());
        _handshake->deadline.expires_after(_server.options().handshakeTimeout);
        _handshake->deadline.async_wait([self = this->shared_from_this()](const error_code &ec) {
            if (!ec && self->_state == State::Handshaking) {
                logEvent("connection " + std::to_string(self->_id) + " dropped: handshake timed out");
                self->_server.connectionDropped(DropReason::HandshakeTimeout);
                self->_abort();
            }
        });
        if constexpr (kTls) {
            _stream.async_handshake(asio::ssl::stream_base::server,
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
        if (!_enqueue(Opcode::Text, message))
            return;
        // The server may drop this very connection when all queues together are too large.
        _server.sendQueueGrew(message.size());
        _scheduleWrite();
    }

    void goAway() override
    {
        if (_state == State::Handshaking)
            _abort();
        else
            _closeWith(close_code::kGoingAway, "Server is shutting down");
    }

    void drop(DropReason reason, std::string_view why) override
    {
        if (_state == State::Ended || _socketClosed)
            return;
        logEvent((_deskId.empty() ? "connection " + std::to_string(_id) : "desk " + _deskId) +
                 " dropped: " + std::string(why));
        _server.connectionDropped(reason);
        _abort();
    }

    void registered(std::string deskId) override
    {
        // Held until the end of this call: the connection may have nothing else that keeps it.
        const std::shared_ptr<Connection> keep = std::move(_registering);
        // A connection that began to close meanwhile still holds the desk until it ends, so that its end
        // lets the desk go.
        _deskId = std::move(deskId);
        if (_state == State::Open && !_socketClosed)
            _handleFrames(std::chrono::steady_clock::now());
    }

    void closeWith(std::uint16_t code, std::string_view reason) override
    {
        const std::shared_ptr<Connection> keep = std::move(_registering);
        if (_deskId.empty())
            logEvent("connection " + std::to_string(_id) + " refused: " + std::string(reason));
        else
            logEvent("desk " + _deskId + " closed: " + std::string(reason));
        _closeWith(code, reason);
    }

    void checkAlive(std::chrono::milliseconds within) override
    {
        // While its reading waits for the byte bound, the peer has just sent: it is there. A probe already
        // running is waited for.
        if (_state != State::Open || _waiting != Waiting::Nothing)
            return;
        _sendControl(Opcode::Ping, {});
        _wait(Waiting::Pong, within);
    }

    void keepAlive(SteadyTime now) override
    {
        // While its reading waits for the byte bound, the peer has just sent: it is there.
        if (_state != State::Open || _socketClosed || _waiting == Waiting::ResumeRead)
            return;
        const auto interval = _server.options().pingInterval;
        const auto silent = now - _heardAt;
        if (silent < interval / 2)
            return;
        if (!_keepAlivePinged) {
            _keepAlivePinged = true;
            _sendControl(Opcode::Ping, {});
        } else if (silent >= interval) {
            drop(DropReason::NoPong, "no answer to ping");
        }
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, PlainSocket>;
    enum class State : std::uint8_t {
        Handshaking,
        Open,
        Closing, // a close frame is queued or sent; the peer's answer and the end of the stream follow
        Ended,
    };
    // What the connection's one timer, made when first needed, waits for.
    enum class Waiting : std::uint8_t { Nothing, ResumeRead, Pong, CloseDone };
    using Timer =
        asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor>;

    // ---- Handshakes

    void _readRequest()
    {
        _handshake->parser.header_limit(kMaxRequestHeadBytes);
        http::async_read(_stream, _handshake->buffer, _handshake->parser,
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
        // The operators' pages (health, metrics) are plain HTTP beside the desks' path.
        if (handshake.request.method() == http::verb::get && !websocket::is_upgrade(handshake.request)) {
            if (std::optional<OperatorPage> page = _server.operatorPage(target.substr(0, target.find('?')))) {
                _answerHttp(std::move(*page));
                return;
            }
        }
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
        const auto rest = handshake.buffer.cdata();
        _reader.append(std::string_view(static_cast<const char *>(rest.data()), rest.size()));
        handshake.upgrade.emplace(_stream);
        handshake.upgrade->async_accept(
            handshake.request, beast::bind_front_handler(&WsConnection::_onAccepted, this->shared_from_this()));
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
            _stream, *response,
            [self = this->shared_from_this(), response](const error_code &, std::size_t) { self->_abort(); });
    }

    void _answerHttp(OperatorPage page)
    {
        auto response = std::make_shared<http::response<http::string_body>>(http::status(page.status),
                                                                            _handshake->request.version());
        response->set(http::field::content_type, page.contentType);
        response->set(http::field::cache_control, "no-store");
        response->body() = std::move(page.body);
        response->keep_alive(false);
        response->prepare_payload();
        _handshake.reset();
        http::async_write(
            _stream, *response,
            [self = this->shared_from_this(), response](const error_code &, std::size_t) { self->_abort(); });
    }

    void _onAccepted(const error_code &ec)
    {
        const std::unique_ptr<Handshake> handshake = std::move(_handshake);
        if (ec || _state != State::Handshaking || _socketClosed) {
            _finish();
            return;
        }
        _state = State::Open; // registration greets the desk at once
        _server.handshakeDone(*this);
        _windowStart = _heardAt = _creditAt = std::chrono::steady_clock::now();
        // Bytes that came with the upgrade request count like any read.
        _byteCredit = _creditLimit() - double(_reader.held());
        // A refused desk still gets an open WebSocket, so that the reason reaches it in the close frame.
        if (!handshake->refusal.empty()) {
            _server.registrationRefused(RefusalReason::InvalidId);
            closeWith(close_code::kPolicy, handshake->refusal);
            return;
        }
        // Nothing is read until the registry answers (registered() or closeWith(), at once on one node);
        // meanwhile no operation is pending that would keep this connection alive.
        _registering = this->shared_from_this();
        _server.openDesk(*this, std::move(handshake->registration));
    }

    // ---- Reading

    void _readNext()
    {
        // Bytes are bounded as they are read: each read takes no more than the credit, which grows at the
        // bound. Without credit, reading waits: the peer's own sending slows down, and nothing is lost.
        // Once the close has begun, what is read is thrown away and the close has its own deadline.
        std::size_t most = std::numeric_limits<std::size_t>::max();
        if (_state == State::Open && !_tearingDown) {
            const SteadyTime now = std::chrono::steady_clock::now();
            const double rate = double(_server.options().maxBytesPerSecond);
            _byteCredit =
                std::min(_creditLimit(), _byteCredit + rate * std::chrono::duration<double>(now - _creditAt).count());
            _creditAt = now;
            // Reading resumes with a useful amount at a time, not byte by byte.
            const double resumeAt = std::max(1.0, _creditLimit() / 2);
            if (_byteCredit < 1.0) {
                if (!_byteLimitLogged)
                    logEvent("desk " + _deskId + " exceeds " + std::to_string(_server.options().maxBytesPerSecond) +
                             " bytes per second; its reading waits");
                _byteLimitLogged = true;
                _wait(Waiting::ResumeRead, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::duration<double>((resumeAt - _byteCredit) / rate)));
                return;
            }
            most = static_cast<std::size_t>(_byteCredit);
        }
        const std::span<char> room = _reader.prepare();
        const std::size_t size = std::min(room.size(), most);
        _reading = true;
        auto handler = beast::bind_front_handler(&WsConnection::_onRead, this->shared_from_this());
        if constexpr (kTls)
            _stream.async_read_some(asio::buffer(room.data(), size), std::move(handler));
        else
            _stream.asyncReadSome(asio::buffer(room.data(), size), std::move(handler));
    }

    // The most credit a peer can save up: a short burst, so that the bound holds over any few seconds.
    double _creditLimit() const { return double(_server.options().maxBytesPerSecond) / 4; }

    void _onRead(const error_code &ec, std::size_t bytes)
    {
        _reading = false;
        if (ec || _state == State::Ended || _socketClosed) {
            // The peer went (or was dropped): the end of the stream ends a close as well.
            _finish();
            return;
        }
        _reader.commit(bytes);
        // Every byte read counts, whatever becomes of it.
        _byteCredit -= double(bytes);
        const SteadyTime now = std::chrono::steady_clock::now();
        _heardAt = now;
        _keepAlivePinged = false;
        if (_tearingDown) {
            // After both close frames, only the end of the stream is waited for.
            _reader.discard();
            _readNext();
            return;
        }
        _handleFrames(now);
    }

    // Handles the frames read so far, then reads on.
    void _handleFrames(SteadyTime now)
    {
        for (;;) {
            if (_state == State::Ended || _socketClosed)
                return;
            const FrameReader::Frame frame = _reader.next();
            switch (frame.kind) {
            case FrameReader::Kind::NeedMore:
                _readNext();
                return;
            case FrameReader::Kind::Text:
            case FrameReader::Kind::Binary:
                if (_state == State::Open)
                    _takeMessage(frame, now);
                break;
            case FrameReader::Kind::Ping:
                // Once the close has begun, pings are not answered.
                if (_state == State::Open)
                    _sendControl(Opcode::Pong, frame.payload);
                break;
            case FrameReader::Kind::Pong:
                if (_state == State::Open)
                    _peerAnswered();
                break;
            case FrameReader::Kind::Close:
                // The peer's close is answered with its code; an answer to ours completes the handshake.
                if (_state == State::Open)
                    _startClose(frame.code == 0 ? close_code::kNormal : frame.code, {});
                _endAfterWrites();
                return;
            case FrameReader::Kind::Fail:
                if (_state == State::Open) {
                    if (frame.code == close_code::kTooBig)
                        logEvent("desk " + _deskId + " dropped: message larger than " +
                                 std::to_string(_server.options().maxMessageBytes) + " bytes");
                    _server.connectionDropped(frame.code == close_code::kTooBig ? DropReason::TooBig
                                                                                : DropReason::ProtocolError);
                    _startClose(frame.code, {});
                }
                _endAfterWrites();
                return;
            }
        }
    }

    // One message from an open connection.
    void _takeMessage(const FrameReader::Frame &frame, SteadyTime now)
    {
        _peerAnswered();
        if (now - _windowStart >= std::chrono::seconds(1)) {
            _windowStart = now;
            _messagesInWindow = 0;
        }
        // Binary frames are not part of the protocol and are dropped, as is whatever exceeds the rate.
        if (frame.kind == FrameReader::Kind::Text && _admitMessage())
            _route(frame.payload);
    }

    void _route(std::string_view text)
    {
        try {
            _server.routeMessage(*this, text);
        } catch (const std::exception &error) {
            // One desk's message must not stop the server for every desk: this one goes, visibly.
            logAlways("desk " + _deskId + " dropped: its message could not be handled: " + error.what());
            _server.connectionDropped(DropReason::HandlerFailed);
            _abort();
        }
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

    template <typename Duration> void _wait(Waiting what, Duration duration)
    {
        if (!_timer)
            _timer = std::make_unique<Timer>(_stream.get_executor());
        _waiting = what;
        _timer->expires_after(duration); // a wait for something else ends with operation_aborted
        _timer->async_wait([self = this->shared_from_this(), what](const error_code &ec) {
            if (ec || self->_waiting != what || self->_state == State::Ended)
                return;
            self->_waiting = Waiting::Nothing;
            switch (what) {
            case Waiting::ResumeRead:
                if (self->_state == State::Open)
                    self->_handleFrames(std::chrono::steady_clock::now());
                break;
            case Waiting::Pong:
                self->drop(DropReason::HolderSilent, "no answer to ping after its desk ID was claimed");
                break;
            case Waiting::CloseDone:
                self->_abort(); // the peer did not finish the close in time
                break;
            case Waiting::Nothing:
                break;
            }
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

    // ---- Writing

    // Queues one frame; false (and the connection dropped) when the peer has too much unread already.
    bool _enqueue(Opcode opcode, std::string_view payload)
    {
        if (_queuedBytes + payload.size() > _server.options().maxSendQueueBytes) {
            drop(DropReason::NotReading, "it does not read its messages");
            return false;
        }
        if (_queuedBytes == 0)
            _sendProgressAt = std::chrono::steady_clock::now();
        _queuedBytes += payload.size();
        _pendingBytes += payload.size();
        appendFrame(_pending, opcode, payload);
        return true;
    }

    void _sendControl(Opcode opcode, std::string_view payload)
    {
        // Pongs count like messages, so that a peer that pings and never reads is bounded too.
        if (_enqueue(opcode, payload)) {
            _server.sendQueueGrew(payload.size());
            _scheduleWrite();
        }
    }

    // Whatever is queued until the handlers running now are done leaves in one write.
    void _scheduleWrite()
    {
        if (_writing || _writeScheduled || _socketClosed)
            return;
        _writeScheduled = true;
        asio::post(_stream.get_executor(), [self = this->shared_from_this()] {
            self->_writeScheduled = false;
            self->_writePending();
        });
    }

    void _writePending()
    {
        if (_writing || _pending.empty() || _socketClosed || _state == State::Ended)
            return;
        _out.swap(_pending);
        _outBytes = _pendingBytes;
        _pendingBytes = 0;
        _outWritten = 0;
        _writeSome();
    }

    void _writeSome()
    {
        _writing = true;
        _stream.async_write_some(asio::buffer(_out.data() + _outWritten, _out.size() - _outWritten),
                                 beast::bind_front_handler(&WsConnection::_onWritten, this->shared_from_this()));
    }

    void _onWritten(const error_code &ec, std::size_t bytes)
    {
        _writing = false;
        if (_state == State::Ended || _socketClosed) {
            release(_out);
            if (_state != State::Ended && !_reading)
                _finish();
            return;
        }
        if (ec) {
            _abort();
            return;
        }
        _sendProgressAt = std::chrono::steady_clock::now();
        _outWritten += bytes;
        if (_outWritten < _out.size()) {
            _writeSome();
            return;
        }
        _release(_outBytes);
        _outBytes = 0;
        if (!_pending.empty()) {
            _out.clear();
            _writePending();
            return;
        }
        // A connection with nothing to send holds no write buffer.
        release(_out);
        release(_pending);
        if (_endWhenWritten)
            _teardown();
    }

    // Unsent bytes leave the account; after the connection is dropped nothing is left to count.
    void _release(std::size_t bytes)
    {
        bytes = std::min(bytes, _queuedBytes);
        _queuedBytes -= bytes;
        _server.sendQueueShrank(bytes);
    }

    // What is queued and not being written is dropped; the write in progress goes on (or fails).
    void _discardPending()
    {
        _release(_pendingBytes);
        _pendingBytes = 0;
        release(_pending);
    }

    // ---- Closing

    void _closeWith(std::uint16_t code, std::string_view reason)
    {
        if (_state != State::Open || _socketClosed)
            return;
        _startClose(code, reason);
        // The peer's answer is read; frames read before it are dropped.
        if (!_reading)
            _handleFrames(std::chrono::steady_clock::now());
    }

    // Sends the close frame, after the write in progress and before anything still queued (dropped).
    void _startClose(std::uint16_t code, std::string_view reason)
    {
        _state = State::Closing;
        _discardPending();
        appendCloseFrame(_pending, code, reason);
        _wait(Waiting::CloseDone, _server.options().handshakeTimeout);
        _scheduleWrite();
    }

    // Both close frames have passed, or the peer broke the protocol: once what is queued is written,
    // the stream ends.
    void _endAfterWrites()
    {
        _endWhenWritten = true;
        if (!_writing && !_writeScheduled && _pending.empty())
            _teardown();
    }

    // The server ends the stream first: plain, it shuts its sending down and reads until the peer does
    // the same; with TLS, both sides say so first.
    void _teardown()
    {
        if (_tearingDown || _socketClosed || _state == State::Ended)
            return;
        _tearingDown = true;
        if constexpr (kTls) {
            _stream.async_shutdown([self = this->shared_from_this()](const error_code &) { self->_finish(); });
        } else {
            error_code ignored;
            _stream.shutdown(tcp::socket::shutdown_send, ignored);
            if (!_reading)
                _readNext();
        }
    }

    // Ends the socket without a close handshake; pending operations complete with an error.
    void _abort()
    {
        if (_state == State::Ended || _socketClosed)
            return;
        error_code ignored;
        beast::get_lowest_layer(_stream).close(ignored);
        _socketClosed = true;
        if (_state == State::Open)
            _state = State::Closing;
        // What is still queued is gone with the socket, including what is being written.
        _discardPending();
        _release(_queuedBytes);
        _outBytes = 0;
        // Never ends the connection synchronously: this may run while the router is handling a message.
        if (!_reading && !_writing)
            asio::post(_stream.get_executor(), [self = this->shared_from_this()] { self->_finish(); });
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
        if (!_socketClosed) {
            error_code ignored;
            beast::get_lowest_layer(_stream).close(ignored);
            _socketClosed = true;
        }
        _discardPending();
        _release(_queuedBytes);
        _outBytes = 0;
        _server.connectionEnded(*this);
        // The caller's handler holds this connection until it returns.
        _registering.reset();
    }

    SignalServer &_server;
    Stream _stream;
    // What only the handshakes need, given back once the WebSocket is open.
    struct Handshake {
        explicit Handshake(const Executor &executor)
            : deadline(executor)
        {}
        Timer deadline;
        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        http::request<http::empty_body> request;
        DeskRegistration registration;
        std::string refusal;
        std::optional<websocket::stream<StreamRef<Stream>>> upgrade; // answers the upgrade request
    };
    std::unique_ptr<Handshake> _handshake;
    std::shared_ptr<Connection> _registering; // this connection, while the registry has not answered
    std::unique_ptr<Timer> _timer;
    FrameReader _reader;
    std::string _pending;          // frames queued while nothing or something else is being written
    std::string _out;              // frames being written
    std::size_t _pendingBytes = 0; // the message bytes among them, as the send queue counts them
    std::size_t _outBytes = 0;
    std::size_t _outWritten = 0;
    std::chrono::steady_clock::time_point _windowStart{};
    std::uint32_t _messagesInWindow = 0;
    // Bytes the peer may send before reading waits; it grows at the bound since `_creditAt`.
    double _byteCredit = 0;
    SteadyTime _creditAt{};
    State _state = State::Handshaking;
    Waiting _waiting = Waiting::Nothing;
    const Admission _admission;
    bool _reading = false;
    bool _writing = false;
    bool _writeScheduled = false;
    bool _keepAlivePinged = false; // pinged since the peer last sent anything
    bool _endWhenWritten = false;
    bool _tearingDown = false;
    bool _socketClosed = false;
    bool _rateLimitLogged = false;
    bool _byteLimitLogged = false;
};

} // namespace

std::shared_ptr<Connection> makePlainConnection(SignalServer &server, ConnectionId id, Socket socket,
                                                Admission admission)
{
    return std::make_shared<WsConnection<PlainSocket>>(server, id, admission, PlainSocket(std::move(socket)));
}

std::shared_ptr<Connection> makeTlsConnection(SignalServer &server, ConnectionId id, Socket socket,
                                              asio::ssl::context &tls, Admission admission)
{
    return std::make_shared<WsConnection<asio::ssl::stream<Socket>>>(server, id, admission, std::move(socket), tls);
}

} // namespace marlox::signaling
