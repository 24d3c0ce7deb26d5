#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <memory>
#include <utility>

namespace marlox::signaling {

// A stream that first hands out bytes already read from the stream below, then reads from it. The HTTP
// upgrade request is read with a buffer, and whatever came with it (the first WebSocket frames of a client
// that did not wait for the answer) belongs to the WebSocket: it is put back here.
template <typename NextLayer> class PrefixedStream {
public:
    using next_layer_type = NextLayer;
    using executor_type = typename NextLayer::executor_type;

    template <typename... Args>
    explicit PrefixedStream(Args &&...args)
        : _next(std::forward<Args>(args)...)
    {}

    executor_type get_executor() noexcept { return _next.get_executor(); }
    NextLayer &next_layer() noexcept { return _next; }
    const NextLayer &next_layer() const noexcept { return _next; }

    // Bytes to hand out before anything more is read from the stream below.
    void putBack(boost::asio::const_buffer bytes)
    {
        if (bytes.size() == 0)
            return;
        if (!_prefix)
            _prefix = std::make_unique<boost::beast::flat_buffer>();
        _prefix->commit(boost::asio::buffer_copy(_prefix->prepare(bytes.size()), bytes));
    }

    template <typename MutableBuffers, typename Token>
    auto async_read_some(const MutableBuffers &buffers, Token &&token)
    {
        if (!_prefix)
            return _next.async_read_some(buffers, std::forward<Token>(token));
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers &into) {
                const std::size_t copied = boost::asio::buffer_copy(into, _prefix->data());
                _prefix->consume(copied);
                if (_prefix->size() == 0)
                    _prefix.reset();
                // Never complete inside the initiating call, as every asynchronous operation.
                boost::asio::post(_next.get_executor(), boost::beast::bind_front_handler(
                                                            std::move(handler), boost::system::error_code{}, copied));
            },
            token, buffers);
    }

    template <typename ConstBuffers, typename Token> auto async_write_some(const ConstBuffers &buffers, Token &&token)
    {
        return _next.async_write_some(buffers, std::forward<Token>(token));
    }

private:
    NextLayer _next;
    std::unique_ptr<boost::beast::flat_buffer> _prefix; // null when nothing is put back: most of the time
};

// The WebSocket close tears down the stream below.
template <typename NextLayer, typename Handler>
void async_teardown(boost::beast::role_type role, PrefixedStream<NextLayer> &stream, Handler &&handler)
{
    using boost::beast::async_teardown;
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <typename NextLayer>
void teardown(boost::beast::role_type role, PrefixedStream<NextLayer> &stream, boost::system::error_code &ec)
{
    using boost::beast::teardown;
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

} // namespace marlox::signaling
