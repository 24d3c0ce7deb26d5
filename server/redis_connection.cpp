/*
 * Runs a pipelined Redis connection as a small state machine of Idle, Connecting, Connected and
 * Stopped. Commands are formatted into `_queued`, swapped into `_writing` for one socket write at
 * a time, and matched to their replies through the first-in, first-out `_pending`. Received bytes
 * pass through the hiredis reader to `_dispatch`. The loss of a connection goes through `_lose`,
 * which raises `_generation`, so that completions still under way for the old socket are ignored,
 * and arms the retry timer. There are no locks: calls must come from the event loop that runs the
 * executor.
 */
#include "redis_connection.h"

#include <hiredis/hiredis.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

namespace marlox::signaling {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// The most one read takes; a longer reply is pieced together by the hiredis reader over several
// reads.
constexpr std::size_t kReadBytes = 16 * 1024;
// Applies to each address separately: a host with three silent addresses takes up to 6 s before
// the retry wait begins.
constexpr std::chrono::milliseconds kConnectTimeout{2000};
constexpr std::chrono::milliseconds kFirstBackoff{100};
constexpr std::chrono::milliseconds kLongestBackoff{1000};

struct ReplyDeleter {
    void operator()(redisReply *reply) const { freeReplyObject(reply); }
};

// Compares by length, since Redis strings may contain zero bytes. A null reply or one of another
// type, such as an integer, gives false.
bool isText(const redisReply *reply, std::string_view text)
{
    return reply && (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS) &&
           std::string_view(reply->str, reply->len) == text;
}

} // namespace

void RedisConnection::ReaderDeleter::operator()(redisReader *reader) const
{
    redisReaderFree(reader);
}

// `endpoints` must hold at least one address, because `_connect(0)` indexes it directly. Nothing
// is opened before start().
RedisConnection::RedisConnection(Executor executor, Kind kind, std::vector<tcp::endpoint> endpoints,
                                 std::string password, std::string clientName, Events events)
    : _executor(executor)
    , _kind(kind)
    , _endpoints(std::move(endpoints))
    , _password(std::move(password))
    , _clientName(std::move(clientName))
    , _events(std::move(events))
    , _timer(executor)
{}

RedisConnection::~RedisConnection() = default;

// Idle also covers the wait before a retry: start() then connects at once, and `_connect` re-arms
// the timer, which cancels that wait.
void RedisConnection::start()
{
    if (_state != State::Idle)
        return;
    _connect(0);
}

// Final: start() acts only in Idle, so a stopped connection stays stopped. State and generation
// change before the handlers run, so a command() issued by one of them is answered with null
// instead of being queued. Waiting handlers get their null from within this call.
void RedisConnection::stop()
{
    _state = State::Stopped;
    ++_generation;
    _timer.cancel();
    if (_socket) {
        error_code ignored;
        _socket->close(ignored);
    }
    _failPending(std::exchange(_pending, {}));
}

// Tries one address with a fresh socket and reader, so no half-read reply of the old connection
// survives. `_pending` needs no clearing: command() adds to it only while connected, and both
// `_lose` and stop() empty it.
void RedisConnection::_connect(std::size_t endpoint)
{
    _state = State::Connecting;
    const std::uint64_t generation = ++_generation;
    _socket = std::make_unique<Stream>(_executor);
    _reader.reset(redisReaderCreate());
    _queued.clear();
    _writing.clear();
    _writeInFlight = false;
    _timer.expires_after(kConnectTimeout);
    // A timeout only closes the socket. The aborted connect then completes with an error under the
    // same generation and moves on to the next address. The state check covers a timer that fired
    // just as the connect succeeded.
    _timer.async_wait([this, generation](const error_code &ec) {
        if (!ec && generation == _generation && _state == State::Connecting) {
            error_code ignored;
            _socket->close(ignored); // the connect completes with an error
        }
    });
    _socket->async_connect(_endpoints[endpoint], [this, generation, endpoint](const error_code &ec) {
        if (generation != _generation || _state != State::Connecting)
            return;
        if (ec) {
            // The next address of the host, if it has several; otherwise later.
            if (endpoint + 1 < _endpoints.size()) {
                _connect(endpoint + 1);
                return;
            }
            // Nothing was connected, so `lost` is not called; the state goes back to Idle, which
            // the retry timer's handler requires.
            _timer.cancel();
            _state = State::Idle;
            _scheduleReconnect();
            return;
        }
        _timer.cancel();
        _onConnected();
    });
}

// Order matters: the state must be Connected before command() accepts anything, and AUTH is queued
// ahead of whatever the `connected` event queues, so Redis sees the password first. The event does
// not wait for the answer to AUTH.
void RedisConnection::_onConnected()
{
    error_code ignored;
    _socket->set_option(tcp::no_delay(true), ignored);
    _state = State::Connected;
    _backoff = kFirstBackoff;
    _readBuffer.resize(kReadBytes);
    _read();
    if (!_password.empty()) {
        // Commands queued after this one fail with it when Redis refuses the password.
        command({"AUTH", _password}, [this](const redisReply *reply) {
            if (reply && reply->type == REDIS_REPLY_ERROR)
                fail("Redis refused the password");
        });
    }
    // A Redis that does not let this user name its connections serves it all the same.
    if (!_clientName.empty())
        command({"CLIENT", "SETNAME", _clientName}, nullptr);
    if (_events.connected)
        _events.connected();
}

// Appends to `_queued` and `_pending` in the same order, which is what pairs replies with
// handlers. `replies` must match what Redis really sends, or later replies reach the wrong
// handlers. The argument views need to live only for this call, as formatting copies them.
void RedisConnection::command(std::span<const std::string_view> arguments, ReplyHandler handler, std::size_t replies)
{
    if (_state != State::Connected) {
        if (handler)
            asio::post(_executor, [handler = std::move(handler)] { handler(nullptr); });
        return;
    }
    // Most commands have a few arguments: those need no allocation for hiredis's argument arrays.
    constexpr std::size_t kInline = 8;
    const char *inlineArgv[kInline];
    std::size_t inlineLengths[kInline];
    std::vector<const char *> manyArgv;
    std::vector<std::size_t> manyLengths;
    const char **argv = inlineArgv;
    std::size_t *lengths = inlineLengths;
    if (arguments.size() > kInline) {
        manyArgv.resize(arguments.size());
        manyLengths.resize(arguments.size());
        argv = manyArgv.data();
        lengths = manyLengths.data();
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        argv[i] = arguments[i].data();
        lengths[i] = arguments[i].size();
    }
    char *formatted = nullptr;
    const int length = redisFormatCommandArgv(&formatted, int(arguments.size()), argv, lengths);
    if (length < 0) {
        if (handler)
            asio::post(_executor, [handler = std::move(handler)] { handler(nullptr); });
        return;
    }
    _queued.append(formatted, std::size_t(length));
    redisFreeCommand(formatted);
    const SteadyTime now = std::chrono::steady_clock::now();
    // Several confirmations (one per channel): the handler hears the last one.
    for (std::size_t i = 1; i < replies; ++i)
        _pending.push_back({nullptr, now});
    // With `replies` = 3 there are now two entries without a handler and then this one, so the
    // third reply reaches it.
    _pending.push_back({std::move(handler), now});
    _scheduleWrite();
}

// Posting the write lets commands queued by the handler now running join the same buffer. While a
// write is in flight nothing is posted, since its completion calls `_write` again.
void RedisConnection::_scheduleWrite()
{
    if (_writeScheduled || _writeInFlight)
        return;
    _writeScheduled = true;
    asio::post(_executor, [this, generation = _generation] {
        // Cleared before the generation check, so that a post left from an older connection does
        // not block later writes.
        _writeScheduled = false;
        if (generation == _generation && _state == State::Connected)
            _write();
    });
}

void RedisConnection::_write()
{
    if (_writeInFlight || _queued.empty())
        return;
    // Asio reads `_writing` until the write completes, so new commands must go to the other
    // string. Swapping keeps the capacity of both.
    _writing.swap(_queued);
    _queued.clear();
    _writeInFlight = true;
    asio::async_write(*_socket, asio::buffer(_writing),
                      [this, generation = _generation](const error_code &ec, std::size_t) {
                          if (generation != _generation)
                              return;
                          _writeInFlight = false;
                          if (ec) {
                              _lose("cannot write to Redis: " + ec.message());
                              return;
                          }
                          _writing.clear();
                          _write();
                      });
}

void RedisConnection::_read()
{
    _socket->async_read_some(asio::buffer(_readBuffer),
                             [this, generation = _generation](const error_code &ec, std::size_t bytes) {
                                 if (generation == _generation)
                                     _onRead(ec, bytes);
                             });
}

// Feeds the bytes to the reader and dispatches each complete reply. One read may bring several
// replies, or only part of one; a null reply means that more bytes are needed.
void RedisConnection::_onRead(const error_code &ec, std::size_t bytes)
{
    if (ec) {
        _lose(ec == asio::error::eof ? "Redis closed the connection" : "cannot read from Redis: " + ec.message());
        return;
    }
    if (redisReaderFeed(_reader.get(), _readBuffer.data(), bytes) != REDIS_OK) {
        _lose(std::string("unreadable reply from Redis: ") + _reader->errstr);
        return;
    }
    const std::uint64_t generation = _generation;
    for (;;) {
        void *reply = nullptr;
        if (redisReaderGetReply(_reader.get(), &reply) != REDIS_OK) {
            _lose(std::string("unreadable reply from Redis: ") + _reader->errstr);
            return;
        }
        if (!reply)
            break;
        _dispatch(static_cast<redisReply *>(reply));
        // A handler may have ended this connection.
        if (generation != _generation)
            return;
    }
    // The next read starts only now, so a single read at a time uses `_readBuffer`.
    _read();
}

// Takes ownership of the reply, so handlers may use it only during their call. A confirmation such
// as ["subscribe", channel, 1] also has three elements, but its first is not "message", so it goes
// on to `_pending`.
void RedisConnection::_dispatch(redisReply *raw)
{
    const std::unique_ptr<redisReply, ReplyDeleter> reply(raw);
    if (_kind == Kind::Subscriptions && reply->type == REDIS_REPLY_ARRAY && reply->elements == 3 &&
        isText(reply->element[0], "message")) {
        const redisReply *channel = reply->element[1];
        const redisReply *payload = reply->element[2];
        if (_events.message && channel->type == REDIS_REPLY_STRING && payload->type == REDIS_REPLY_STRING)
            _events.message(std::string_view(channel->str, channel->len), std::string_view(payload->str, payload->len));
        return;
    }
    if (_pending.empty()) {
        _lose("a reply from Redis that no command asked for");
        return;
    }
    // Removed from the queue before the handler runs, because the handler may queue commands or
    // end the connection.
    Pending pending = std::move(_pending.front());
    _pending.pop_front();
    if (_roundTrip)
        _roundTrip(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - pending.sentAt));
    if (pending.handler)
        pending.handler(reply.get());
}

// Does nothing when Idle or Stopped, so one loss is not reported twice.
void RedisConnection::fail(std::string_view why)
{
    if (_state == State::Connected || _state == State::Connecting)
        _lose(why);
}

// Settles the state first and calls out last, since `lost` and the handlers may call command() or
// stop(). The retry is armed before them, so that a stop() in `lost` can cancel it. The waiting
// commands are moved to a local queue that those calls cannot touch.
void RedisConnection::_lose(std::string_view why)
{
    ++_generation;
    _state = State::Idle;
    _timer.cancel();
    error_code ignored;
    _socket->close(ignored);
    _queued.clear();
    _writing.clear();
    _writeInFlight = false;
    std::deque<Pending> pending = std::exchange(_pending, {});
    _scheduleReconnect();
    if (_events.lost)
        _events.lost(why);
    _failPending(std::move(pending));
}

void RedisConnection::_failPending(std::deque<Pending> pending)
{
    for (Pending &waiting : pending) {
        if (waiting.handler)
            waiting.handler(nullptr);
    }
}

// Successive failures wait 100, 200, 400, 800 and then 1000 ms each time; a successful connect
// goes back to 100.
void RedisConnection::_scheduleReconnect()
{
    if (_state == State::Stopped)
        return;
    const std::uint64_t generation = _generation;
    _timer.expires_after(_backoff);
    _backoff = std::min(_backoff * 2, kLongestBackoff);
    _timer.async_wait([this, generation](const error_code &ec) {
        if (!ec && generation == _generation && _state == State::Idle)
            _connect(0);
    });
}

} // namespace marlox::signaling
