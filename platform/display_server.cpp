/*
 * Checks whether the X or Wayland server named in the environment takes a connection, by opening a
 * socket to it and closing it at once. ParseXDisplay splits DISPLAY into host and display number.
 * A local host tries the socket under /tmp/.X11-unix, first as a file path and then in the
 * abstract namespace. Any other host tries TCP on port 6000 plus the number. A Wayland name is a
 * path when it is absolute, else a name inside XDG_RUNTIME_DIR.
 */
#include "platform/display_server.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qf {
namespace {

constexpr int kXTcpBasePort = 6000;

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// `abstractName` selects the Linux abstract namespace, where X servers listen as well.
bool ConnectsToUnixSocket(const std::string& path, bool abstractName) {
    sockaddr_un address{};
    const size_t offset = abstractName ? 1 : 0;
    // An abstract name spends the first sun_path byte on a zero, so it needs one byte more; a name
    // that would reach the end of sun_path is refused rather than cut short.
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The length counts only the bytes used, so an abstract name does not take on the zeros that
    // follow it in sun_path.
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    close(fd);
    return connected;
}

bool ConnectsToTcp(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    for (addrinfo* entry = found; entry && !connected; entry = entry->ai_next) {
        const int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        connected = connect(fd, entry->ai_addr, entry->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

bool XServerReachable(const std::string& display) {
    XDisplayEndpoint endpoint;
    if (!ParseXDisplay(display, endpoint)) return false;
    if (endpoint.host.empty() || endpoint.host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(endpoint.number);
        return ConnectsToUnixSocket(path, false) || ConnectsToUnixSocket(path, true);
    }
    return ConnectsToTcp(endpoint.host, kXTcpBasePort + endpoint.number);
}

bool WaylandReachable(const std::string& name) {
    if (name.empty()) return false;
    if (name.front() == '/') return ConnectsToUnixSocket(name, false);
    const std::string folder = Environment("XDG_RUNTIME_DIR");
    return !folder.empty() && ConnectsToUnixSocket(folder + "/" + name, false);
}

}  // namespace

bool ParseXDisplay(const std::string& display, XDisplayEndpoint& endpoint) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 >= display.size()) return false;
    int number = 0;
    size_t at = colon + 1;
    for (; at < display.size() && display[at] >= '0' && display[at] <= '9'; ++at) {
        number = number * 10 + (display[at] - '0');
        // Stops a long run of digits before the number can overflow int.
        if (number > 60000) return false;
    }
    // A screen suffix after a dot is accepted and dropped: "localhost:10.0" gives host "localhost"
    // and number 10, while ":", ":x" and ":1x" are refused.
    if (at == colon + 1 || (at < display.size() && display[at] != '.')) return false;
    endpoint.host = display.substr(0, colon);
    endpoint.number = number;
    return true;
}

bool DisplayServerReachable() {
    return XServerReachable(Environment("DISPLAY")) ||
           WaylandReachable(Environment("WAYLAND_DISPLAY"));
}

}  // namespace qf
