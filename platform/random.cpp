/*
 * Fills a 16-byte array from getrandom, looping over short reads and retrying calls a signal
 * interrupted; any other failure aborts the program.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace qf {

std::array<uint8_t, 16> RandomBytes16() {
    std::array<uint8_t, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            std::abort();
        }
    }
    return bytes;
}

}  // namespace qf
