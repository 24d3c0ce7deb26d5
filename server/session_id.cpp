#include "session_id.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace marlox::signaling {

namespace {

constexpr std::size_t kIdBytes = 16;

// The kernel's random bytes are fetched for many IDs at once: one system call per call placed cost as
// much as routing its messages. Each byte is handed out once.
class RandomPool {
public:
    void take(std::uint8_t *out, std::size_t count)
    {
        if (_used + count > sizeof _bytes) {
            _fill();
            _used = 0;
        }
        std::memcpy(out, _bytes + _used, count);
        // What was handed out does not stay behind.
        std::memset(_bytes + _used, 0, count);
        _used += count;
    }

private:
    void _fill()
    {
        std::size_t filled = 0;
        while (filled < sizeof _bytes) {
            const ssize_t n = getrandom(_bytes + filled, sizeof _bytes - filled, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // The pool stays empty, so that the next ID asks the kernel again.
                _used = sizeof _bytes;
                throw std::runtime_error(std::string("the system's random source failed: ") + std::strerror(errno));
            }
            filled += static_cast<std::size_t>(n);
        }
    }

    std::uint8_t _bytes[kIdBytes * 32];
    std::size_t _used = sizeof _bytes; // empty until the first ID
};

} // namespace

std::string randomSessionId()
{
    static RandomPool pool;
    std::uint8_t bytes[kIdBytes];
    pool.take(bytes, sizeof bytes);
    static constexpr char hex[] = "0123456789abcdef";
    std::string id(2 * kIdBytes, '0');
    for (std::size_t i = 0; i < kIdBytes; ++i) {
        id[2 * i] = hex[bytes[i] >> 4];
        id[2 * i + 1] = hex[bytes[i] & 0xf];
    }
    return id;
}

} // namespace marlox::signaling
