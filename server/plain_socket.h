#pragma once

#include "connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/detail/reactor.hpp>
#include <boost/asio/detail/reactor_op.hpp>
#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/error.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace marlox::signaling {

// A plain TCP socket whose reads skip the system call that cannot succeed. Asio (as of Boost 1.74) starts
// every read by trying to receive at once, and waits for the socket only when that fails; right after a
// read that emptied the socket, that first try fails for certain: one wasted system call per message
// received, a quarter of all the server makes. Here each read asks the kernel how much is left (TCP_INQ,
// which counts the peer's end of stream as something left); when nothing is, it tells the reactor so, and
// the next read waits for the socket straight away. Anything that arrives in between wakes the reactor,
// which then reads at once. One case goes unseen until later: a reset that arrived together with the data
// just read (TCP_INQ does not count it); the next write to that peer, or the keep-alive ping, finds it.
// Without TCP_INQ (kernels before 4.18), reads behave as Asio's own.
class PlainSocket : public Socket {
public:
    explicit PlainSocket(Socket socket)
        : Socket(std::move(socket))
        , _reactor(&boost::asio::use_service<boost::asio::detail::reactor>(
              boost::asio::query(get_executor(), boost::asio::execution::context)))
    {
        const int on = 1;
        ::setsockopt(native_handle(), IPPROTO_TCP, TCP_INQ, &on, sizeof on);
    }

    // Like async_read_some; `handler(error_code, std::size_t)` runs on the socket's io_context.
    template <typename Handler> void asyncReadSome(boost::asio::mutable_buffer buffer, Handler handler)
    {
        namespace detail = boost::asio::detail;
        auto &socket = impl_.get_implementation();
        auto *op = new ReadOp<Handler>(socket.socket_, buffer, std::move(handler));
        if (!(socket.state_ & detail::socket_ops::non_blocking))
            detail::socket_ops::set_internal_non_blocking(socket.socket_, socket.state_, true, op->ec_);
        if (op->ec_) {
            op->bytes_transferred_ = 0;
            _reactor->post_immediate_completion(op, false);
            return;
        }
        _reactor->start_op(detail::reactor::read_op, socket.socket_, socket.reactor_data_, op, false, true);
    }

private:
    template <typename Handler> class ReadOp final : public boost::asio::detail::reactor_op {
    public:
        ReadOp(boost::asio::detail::socket_type socket, boost::asio::mutable_buffer buffer, Handler handler)
            : reactor_op(boost::system::error_code(), &ReadOp::_perform, &ReadOp::_complete)
            , _socket(socket)
            , _buffer(buffer)
            , _handler(std::move(handler))
        {}

    private:
        static status _perform(reactor_op *base)
        {
            auto *op = static_cast<ReadOp *>(base);
            iovec part{op->_buffer.data(), op->_buffer.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            ssize_t received;
            do
                received = ::recvmsg(op->_socket, &message, 0);
            while (received < 0 && errno == EINTR);
            if (received < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return not_done;
                op->ec_ = boost::system::error_code(errno, boost::asio::error::get_system_category());
                return done;
            }
            if (received == 0) {
                op->ec_ = boost::asio::error::eof;
                return done;
            }
            op->bytes_transferred_ = static_cast<std::size_t>(received);
            for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == IPPROTO_TCP && header->cmsg_type == TCP_CM_INQ) {
                    int left = -1;
                    std::memcpy(&left, CMSG_DATA(header), sizeof left);
                    if (left == 0)
                        return done_and_exhausted;
                }
            }
            return done;
        }

        // `owner` is null when the io_context is destroyed with the read pending: the handler is not run.
        static void _complete(void *owner, boost::asio::detail::operation *base, const boost::system::error_code &,
                              std::size_t)
        {
            auto *op = static_cast<ReadOp *>(base);
            Handler handler(std::move(op->_handler));
            const boost::system::error_code ec = op->ec_;
            const std::size_t bytes = op->bytes_transferred_;
            delete op;
            if (owner)
                handler(ec, bytes);
        }

        boost::asio::detail::socket_type _socket;
        boost::asio::mutable_buffer _buffer;
        Handler _handler;
    };

    boost::asio::detail::reactor *_reactor;
};

} // namespace marlox::signaling
