#pragma once

#include <boost/beast/core/role.hpp>
#include <boost/system/error_code.hpp>

#include <utility>

namespace marlox::signaling {

// A stream that reads and writes through another one it does not own. The WebSocket upgrade is answered
// by a Beast WebSocket stream made for the handshake alone; through this, it works on the connection's
// own socket, which stays when that stream is gone.
template <typename Stream> class StreamRef {
public:
    using executor_type = typename Stream::executor_type;

    explicit StreamRef(Stream &stream)
        : _stream(&stream)
    {}

    executor_type get_executor() noexcept { return _stream->get_executor(); }

    template <typename MutableBuffers, typename Token>
    auto async_read_some(const MutableBuffers &buffers, Token &&token)
    {
        return _stream->async_read_some(buffers, std::forward<Token>(token));
    }

    template <typename ConstBuffers, typename Token> auto async_write_some(const ConstBuffers &buffers, Token &&token)
    {
        return _stream->async_write_some(buffers, std::forward<Token>(token));
    }

private:
    Stream *_stream;
};

// The handshake's stream never closes the connection: the connection does.
template <typename Stream, typename Handler>
void async_teardown(boost::beast::role_type, StreamRef<Stream> &, Handler &&handler)
{
    std::forward<Handler>(handler)(boost::system::error_code{});
}

template <typename Stream> void teardown(boost::beast::role_type, StreamRef<Stream> &, boost::system::error_code &ec)
{
    ec = {};
}

template <typename Stream> void beast_close_socket(StreamRef<Stream> &) {}

} // namespace marlox::signaling
