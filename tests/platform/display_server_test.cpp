/*
 * Tests how the display server is found. ParseXDisplay splits a DISPLAY value into a host and a
 * display number, and DisplayServerReachable reads DISPLAY and WAYLAND_DISPLAY from the
 * environment.
 */
#include "platform/display_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_folder.h"

namespace qf {
namespace {

TEST(DisplayServer, ParsesTheDisplayForms) {
    // The host keeps its brackets, and a screen number after the dot is dropped. An empty value, a
    // missing or non-numeric display number, or text after the number makes the value invalid.
    const struct {
        const char* display;
        bool valid;
        const char* host;
        int number;
    } cases[] = {
        {":0", true, "", 0},           {":12.1", true, "", 12},
        {"unix:3", true, "unix", 3},   {"localhost:10.0", true, "localhost", 10},
        {"[::1]:2", true, "[::1]", 2}, {"", false, "", 0},
        {":", false, "", 0},           {"host", false, "", 0},
        {":x", false, "", 0},          {":1x", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        XDisplayEndpoint endpoint;
        ASSERT_EQ(ParseXDisplay(c.display, endpoint), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(endpoint.host, c.host);
        EXPECT_EQ(endpoint.number, c.number);
    }
}

// A compositor socket that listens counts; one that is gone does not.
TEST(DisplayServer, ReachableOnlyWhileTheSocketListens) {
    testing_support::TempFolder folder;
    const std::string path = (folder.path() / "wayland-test").string();
    // Both variables are process-wide, which is why they are unset at the end.
    setenv("DISPLAY", ":1999", 1);
    setenv("WAYLAND_DISPLAY", path.c_str(), 1);
    EXPECT_FALSE(DisplayServerReachable());

    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most sizeof sun_path - 1 characters leaves the zeroed last byte as the
    // terminator.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    EXPECT_TRUE(DisplayServerReachable());
    // Closing the listener leaves the socket file on disk, yet the server no longer counts as
    // reachable.
    close(fd);
    EXPECT_FALSE(DisplayServerReachable());
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace qf
