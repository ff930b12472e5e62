// The interface checker and a web server instance whose listening address moves: the
// instance listens on the address of an interface named by its MAC, in a network namespace of
// the test's own; when the interface's address changes, the checker restarts the instance on
// the new address.

#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "engine/interface_checker.h"
#include "logging/english.h"
#include "net/address.h"
#include "platform/clock.h"
#include "tests/support/network_namespace.h"
#include "web/web_server.h"

namespace qf {
namespace {

using testing::RunCommands;
using testing::RunInNetworkNamespace;

class EchoPathHandler : public WebRequestHandler {
  public:
    void Handle(const WebRequest& request, WebResponse& response) override {
        response.body = u"page " + request.path;
    }
};

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const int64_t deadline = MonotonicMs() + timeoutMs;
    while (!condition()) {
        if (MonotonicMs() > deadline) return false;
        SleepMs(10);
    }
    return true;
}

// The answer of the instance at `address` to one request, or empty.
std::string Ask(const SocketAddress& address) {
    auto socket = Socket::Open(AddressFamily::IPv4, SocketType::Stream);
    if (!socket || !socket->Connect(address, 2000, nullptr)) return {};
    const std::string request = "GET /moved HTTP/1.1\r\nHost: 10.9.1.6\r\n\r\n";
    if (!socket->SendAll(request.data(), request.size())) return {};
    std::string answer;
    char buffer[4096];
    for (;;) {
        auto readable = socket->WaitReadable(2000);
        if (!readable || !*readable) break;
        auto n = socket->Receive(buffer, sizeof buffer);
        if (!n || *n == 0) break;
        answer.append(buffer, *n);
    }
    return answer;
}

TEST(WebServerInNamespace, TheInterfaceCheckerRestartsAnInstanceWhoseAddressMoved) {
    const std::string skipped = RunInNetworkNamespace([]() -> std::string {
        const std::string setup = RunCommands({
            "ip link add qf0 address 00:1a:2b:3c:4d:5e type veth peer name qf1",
            "ip addr add 10.9.0.5/24 dev qf0",
            "ip link set qf1 up",
            "ip link set qf0 up",
        });
        if (!setup.empty()) return "cannot build the test links (veth support needed): " + setup;
        TextCatalog texts;
        testing::LoadEnglish(texts);
        EngineState engine;
        engine.preferences.InterfaceCheckerInterval = 50;
        engine.preferences.resolve.cacheMaximumTimeMs = 0;
        ConnectionLog log(texts);
        EchoPathHandler handler;
        testing::RecordingDisplay display;
        {
            WebServer server(engine, log, nullptr);
            WebServerSettings settings;
            settings.ListeningAddress = u"00-1A-2B-3C-4D-5E";  // the interface, by its MAC
            settings.ListeningPort = 0;
            settings.Enabled = true;
            server.Configure(settings);
            EXPECT_EQ(server.Apply(&handler), u"SUCCESS");
            EXPECT_TRUE(WaitUntil([&] { return server.Status() == kWebListening; }));
            EXPECT_EQ(FormatAddress(server.BoundAddress()), u"10.9.0.5");
            EXPECT_FALSE(server.NeedsRestart());

            EXPECT_TRUE(LaunchInterfaceChecker(engine, display, [&] { server.RestartIfMoved(); }));
            // Another subnet: removing a subnet's primary address removes its secondaries too.
            EXPECT_EQ(
                RunCommands({"ip addr add 10.9.1.6/24 dev qf0", "ip addr del 10.9.0.5/24 dev qf0"}),
                "");
            EXPECT_TRUE(WaitUntil([&] {
                return server.Status() == kWebListening &&
                       FormatAddress(server.BoundAddress()) == u"10.9.1.6";
            }));
            SocketAddress moved = ParseAddress(u"10.9.1.6", true);
            moved.setPort(server.BoundAddress().port());
            EXPECT_NE(Ask(moved).find("page /moved"), std::string::npos);

            engine.ThreadStopFlag = true;
            EXPECT_TRUE(WaitUntil([&] { return !engine.InterfaceCheckerRunning; }));
            server.SetEnabled(false);
            server.Apply(&handler);
        }
        return {};
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace qf
