#pragma once
// Whether the display server that the environment names answers at all: a stale DISPLAY (an
// ended Xvfb, a closed ssh forwarding) must not take the program down when it opens a window.

#include <string>

namespace qf {

// True when DISPLAY names an X server that accepts a connection, or WAYLAND_DISPLAY a Wayland
// compositor socket that does. Says nothing about authorisation.
bool DisplayServerReachable();

// The X server's socket paths or TCP endpoint for a DISPLAY value such as ":0", "unix:1.0" or
// "localhost:10.0"; an empty host means the local socket. False for a value that names none.
struct XDisplayEndpoint {
    std::string host;  // empty or "unix": the local socket
    int number = 0;
};
bool ParseXDisplay(const std::string& display, XDisplayEndpoint& endpoint);

}  // namespace qf
