#pragma once

#include "server_log.h"

#include <boost/asio/io_context.hpp>

#include <exception>
#include <string>

namespace marlox::signaling {

// Runs the io_context until it has no more work. A handler that throws stops neither the loop nor the
// service for every other desk: the failure is logged, whatever the log level, and the loop goes on.
inline void runEventLoop(boost::asio::io_context &io)
{
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception &error) {
            logAlways(std::string("a handler failed, serving on: ") + error.what());
        } catch (...) {
            logAlways("a handler failed with an unknown exception, serving on");
        }
    }
}

} // namespace marlox::signaling
