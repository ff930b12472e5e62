#pragma once
// One instance of the web interface's HTTP/1.1 server: a ConnectionDispatch thread that
// listens and admits browsers by per-address limits, and one thread per connection that
// reads requests (keep-alive and pipelined), checks digest credentials, answers the built-in
// resources and hands every other request to the WebRequestHandler.
//
// Threads: Configure, Apply, Restart and the readers may be called from any thread. The
// server's own threads use the object until they end; the destructor waits for them, so
// disable the instance (and Apply) before destroying it. Lock (a leaf) guards the settings,
// the handler, the client counts and the connection list, which owns the connections.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_state.h"
#include "logging/connection_log.h"
#include "platform/socket.h"
#include "web/digest.h"
#include "web/request_handler.h"

namespace qf {

enum WebServerStatus : uint8_t {
    kWebSocketFailed = 40,
    kWebBindFailed = 41,
    kWebListenFailed = 42,
    kWebAddressUnresolved = 43,
    kWebStarting = 50,
    kWebListening = 100,
    kWebStopped = 156,
};

// How long a connection may keep its admission place without sending a request: a client that
// holds connections open and says nothing must not lock the administrator out.
struct WebTimeLimits {
    int32_t requestMs = 10000;        // for a request (head and body) from its first byte on,
                                      // and for the first byte of a connection's first request
    int32_t keepAliveIdleMs = 15000;  // for the first byte of each later request
};

struct WebServerSettings {
    Text ListeningAddress = u"127.0.0.1";
    uint16_t ListeningPort = 8060;
    Text AccessPasswordHash;  // empty: no authentication
    int32_t MaxSimultaneousClients = 10;
    int32_t MaxConnectionsPerIP = 5;
    bool Enabled = false;
    // Host names, beyond this machine's own, that may reach the server while no password is
    // set (a browser that a foreign page's name leads here is refused: DNS rebinding).
    std::vector<Text> AllowedHostNames;
    // Loopback clients may read "/metrics" without credentials.
    bool LoopbackMetricsWithoutPassword = false;
    // While no password is set, serve only clients whose socket belongs to root or to the user
    // this program runs as (the service's loopback instance: every local user reaches it).
    bool WithoutPasswordOnlyRootAndOwnUser = false;
    WebTimeLimits timeLimits;
};

class WebServer {
  public:
    // Starts `body` on a thread of its own; false when the thread cannot start, in which case
    // `body` is destroyed without running.
    using ThreadStarter = std::function<bool(const char* name, std::function<void()> body)>;

    // `bound` (may be empty) is called on the dispatch thread after each successful bind,
    // with the port really bound. `startThread` (tests) replaces the platform's threads.
    WebServer(EngineState& engine, ConnectionLog& log, std::function<void(uint16_t)> bound,
              ThreadStarter startThread = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The listening address and port take effect at the next start; the rest at once.
    void Configure(const WebServerSettings& settings);
    void SetEnabled(bool enabled);
    // Starts or stops the instance to match its Enabled setting; "SUCCESS" or an error text.
    Text Apply(WebRequestHandler* handler);
    // Stops, waits until the running dispatcher has left (at most a few seconds), and starts
    // again (the listening address changed).
    void Restart();
    // True for an enabled instance whose start failed or whose listening address now
    // resolves to something else (or nothing).
    bool NeedsRestart();
    // The interface checker's part: restarts the instance on a thread of its own when it
    // needs it and no restart is under way. False when that thread cannot be started.
    bool RestartIfMoved();

    uint8_t Status() const { return status_; }
    // Stopped, or failed to start: nothing of it listens.
    bool Stopped() const { return status_ == kWebStopped || (status_ >= 40 && status_ <= 49); }
    SocketAddress BoundAddress() const;
    // Connections open now (their threads run).
    size_t ConnectionCount();

  private:
    struct Connection;
    friend class ConnectionServer;

    void ConnectionDispatch();
    bool Listen(Socket& listening);
    void AcceptLoop(Socket& listening);
    Connection* Admit(std::unique_ptr<Connection> connection);
    void Release(Connection& connection);
    void Serve(Connection& connection);
    void FinishDispatch();
    Text ResolveListeningAddress(const WebServerSettings& settings);
    WebServerSettings SettingsSnapshot();
    bool StartOwnThread(const char* name, std::function<void()> body);

    EngineState& engine_;
    ConnectionLog& log_;
    const std::function<void(uint16_t)> bound_;
    const ThreadStarter startThread_;
    const DigestSecrets secrets_;

    mutable std::mutex Lock;
    WebServerSettings settings_;
    WebRequestHandler* handler_ = nullptr;
    SocketAddress boundAddress_;
    Socket* listening_ = nullptr;  // the dispatch thread's socket while it listens
    std::unordered_map<std::string, int32_t> clientCounts_;
    // From admission until its thread has served it; only that thread's Release (or the
    // accept loop's, when the thread cannot start) unlists and destroys one, so a stop that
    // shuts the listed sockets down never reaches a freed or closed one.
    std::vector<std::unique_ptr<Connection>> connections_;

    std::atomic<uint8_t> status_{kWebStopped};
    std::atomic<int32_t> threads_{0};      // of this instance; the destructor waits for zero
    std::atomic<bool> restarting_{false};  // a WebRestart thread runs
};

}  // namespace qf
