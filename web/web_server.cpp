/*
 * Runs one web server instance. Apply starts a ConnectionDispatch thread, which resolves and binds
 * the listening address, accepts connections, admits each under per-address and total limits, and
 * serves each admitted one on its own thread through ConnectionServer. status_ is set to Starting
 * (50), then Listening (100), a failure code (40–43) or Stopped (156). A dispatcher that ends
 * while the instance is still enabled calls Apply again after one second. Stopping never closes
 * sockets directly: it shuts down the listening and listed sockets, which wakes their blocked
 * owners so that they close them.
 */
#include "web/web_server.h"

#include <algorithm>
#include <cassert>

#include "net/address.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/thread.h"
#include "web/connection.h"

namespace qf {
namespace {

// Length of the pending-connection queue passed to Listen.
constexpr int kBacklog = 64;
// FinishDispatch waits this long, in kWaitSliceMs steps, before it starts the instance again;
// Restart waits at most kRestartWaitMs for the old dispatcher.
constexpr int kAutomaticRestartMs = 1000;
constexpr int kWaitSliceMs = 10;
constexpr int kRestartWaitMs = 5000;
// Pause before accepting again after the system ran out of resources, unless the engine is
// stopping.
constexpr int kResourceBackoffMs = 10;

// Turns the platform's StartThread result into the bool a ThreadStarter returns.
bool StartPlatformThread(const char* name, std::function<void()> body) {
    return StartThread(name, std::move(body)).ok();
}

}  // namespace

// An empty startThread falls back to platform threads. Each instance draws its two DigestSecrets
// values from fresh random bytes.
WebServer::WebServer(EngineState& engine, ConnectionLog& log, std::function<void(uint16_t)> bound,
                     ThreadStarter startThread)
    : engine_(engine),
      log_(log),
      bound_(std::move(bound)),
      startThread_(startThread ? std::move(startThread) : StartPlatformThread),
      secrets_{RandomBytes16(), RandomBytes16()} {}

// Disabling first keeps Admit from listing new connections and FinishDispatch from restarting; the
// shutdowns then wake every blocked thread, and the loop waits for all of them to end.
WebServer::~WebServer() {
    SetEnabled(false);
    {
        std::lock_guard lock(Lock);
        if (listening_) listening_->Shutdown();
        for (const auto& connection : connections_) connection->socket.Shutdown();
    }
    while (threads_ > 0) SleepMs(1);
}

void WebServer::Configure(const WebServerSettings& settings) {
    std::lock_guard lock(Lock);
    settings_ = settings;
}

void WebServer::SetEnabled(bool enabled) {
    std::lock_guard lock(Lock);
    settings_.Enabled = enabled;
}

WebServerSettings WebServer::SettingsSnapshot() {
    std::lock_guard lock(Lock);
    return settings_;
}

SocketAddress WebServer::BoundAddress() const {
    std::lock_guard lock(Lock);
    return boundAddress_;
}

size_t WebServer::ConnectionCount() {
    std::lock_guard lock(Lock);
    return connections_.size();
}

// Counted before the thread exists, so the destructor cannot see zero while a body is about to
// run; the count is given back after the body ends, or at once when the start fails.
bool WebServer::StartOwnThread(const char* name, std::function<void()> body) {
    ++threads_;
    const bool started = startThread_(name, [this, body = std::move(body)] {
        body();
        --threads_;
    });
    if (!started) --threads_;
    return started;
}

Text WebServer::Apply(WebRequestHandler* handler) {
    if (!handler) return u"Error: No callback function specified!";
    std::unique_lock lock(Lock);
    handler_ = handler;
    // Read once. Values of 49 or below are the start failures, so Apply retries an enabled
    // instance that failed.
    const uint8_t status = status_;
    if (settings_.Enabled && (status == kWebStopped || status <= 49)) {
        // Marked before the thread runs, so that a second Apply meanwhile starts no second one.
        status_ = kWebStarting;
        lock.unlock();
        if (!StartOwnThread("ConnectionDispatch", [this] { ConnectionDispatch(); })) {
            // Put back so that a later Apply can try again.
            status_ = kWebStopped;
            return u"Error: StartThread(ConnectionDispatch) failed";
        }
        return u"SUCCESS";
    }
    // Covers failed, starting and listening instances; a stopped one has nothing to shut down.
    if (!settings_.Enabled && status >= 40 && status <= 100) {
        // Their owners close them; a shutdown wakes the blocked accept and receives.
        if (listening_) listening_->Shutdown();
        for (const auto& connection : connections_) connection->socket.Shutdown();
    }
    return u"SUCCESS";
}

void WebServer::Restart() {
    WebRequestHandler* handler = nullptr;
    {
        std::lock_guard lock(Lock);
        // The handler is read under the lock so that both Apply calls reuse the one last given.
        handler = handler_;
    }
    SetEnabled(false);
    Apply(handler);
    // A start while the old dispatcher still listens would do nothing, and the instance would
    // come back only through the dispatcher's automatic restart a second later.
    for (int waited = 0; waited < kRestartWaitMs; waited += kWaitSliceMs) {
        const uint8_t status = status_;
        // Ends the wait once the status leaves 50..100, i.e. the dispatcher has stopped or failed.
        if (status < kWebStarting || status > kWebListening) break;
        SleepMs(kWaitSliceMs);
    }
    SetEnabled(true);
    Apply(handler);
}

Text WebServer::ResolveListeningAddress(const WebServerSettings& settings) {
    const EnginePreferences& preferences = engine_.preferences;
    return engine_.resolver.ResolveHostSpec(settings.ListeningAddress,
                                            preferences.BindPortsOnlyWhileUp,
                                            preferences.EnableMACBasedBinding, nullptr);
}

bool WebServer::NeedsRestart() {
    const WebServerSettings settings = SettingsSnapshot();
    if (!settings.Enabled) return false;
    if (status_ <= 49) return true;
    if (status_ != kWebListening) return false;
    const Text resolved = ResolveListeningAddress(settings);
    if (resolved.empty()) return true;
    SocketAddress address = ParseAddress(resolved, true);
    const SocketAddress bound = BoundAddress();
    address.setPort(bound.port());
    return CompareAddresses(address, bound, true) != 0;
}

bool WebServer::RestartIfMoved() {
    if (!NeedsRestart()) return true;
    // The checker asks again every interval while the old dispatcher is still leaving.
    if (restarting_.exchange(true)) return true;
    const bool started = StartOwnThread("WebRestart", [this] {
        Restart();
        restarting_ = false;
    });
    if (!started) restarting_ = false;
    return started;
}

void WebServer::ConnectionDispatch() {
    status_ = kWebStarting;
    Socket listening;
    // A failed Listen leaves its 40–43 status and skips FinishDispatch; NeedsRestart reports such
    // an instance, so the interface checker brings it back.
    if (!Listen(listening)) return;
    AcceptLoop(listening);
    {
        std::lock_guard lock(Lock);
        // Unpublished under the lock before Close, so Apply and the destructor never shut down a
        // closed descriptor.
        listening_ = nullptr;
    }
    listening.Close();
    FinishDispatch();
}

// Leaves the failure's status when the instance cannot listen.
bool WebServer::Listen(Socket& listening) {
    const WebServerSettings settings = SettingsSnapshot();
    const Text resolved = ResolveListeningAddress(settings);
    if (resolved.empty()) {
        status_ = kWebAddressUnresolved;
        return false;
    }
    SocketAddress address = ParseAddress(resolved, true);
    address.setPort(settings.ListeningPort);
    Result<Socket> opened = Socket::Open(address.family(), SocketType::Stream);
    if (!opened) {
        status_ = kWebSocketFailed;
        return false;
    }
    listening = std::move(*opened);
    // A restart must not wait for the connections the last run left in TIME_WAIT.
    listening.SetReuseAddress(true);
    // Keeps an IPv6 socket from also taking IPv4 connections on the same port.
    if (address.isIPv6()) listening.SetV6Only(true);
    if (!listening.Bind(address)) {
        listening.Close();
        status_ = kWebBindFailed;
        return false;
    }
    const Result<SocketAddress> local = listening.LocalAddress();
    // When the local address cannot be read, the requested one is recorded.
    const SocketAddress bound = local ? *local : address;
    {
        std::lock_guard lock(Lock);
        boundAddress_ = bound;
    }
    // With ListeningPort 0, this reports the port the system chose.
    if (bound_) bound_(bound.port());
    if (!listening.Listen(kBacklog)) {
        listening.Close();
        status_ = kWebListenFailed;
        return false;
    }
    std::lock_guard lock(Lock);
    // Checked under the same lock that publishes listening_: a disable either happens first and is
    // seen here, or happens later and finds listening_ to shut down.
    if (!settings_.Enabled || engine_.ThreadStopFlag) {
        // Disabled while it started: nobody else will stop it.
        listening.Close();
        status_ = kWebStopped;
        return false;
    }
    listening_ = &listening;
    status_ = kWebListening;
    return true;
}

void WebServer::AcceptLoop(Socket& listening) {
    for (;;) {
        SocketAddress peer;
        Result<Socket> accepted = listening.Accept(peer);
        if (!accepted) {
            const ErrorKind kind = accepted.error().kind();
            // Any other error, including the one a shutdown causes, ends the loop.
            if (kind == ErrorKind::Aborted || kind == ErrorKind::Interrupted) continue;
            if (kind == ErrorKind::OutOfResources && !engine_.ThreadStopFlag) {
                SleepMs(kResourceBackoffMs);
                continue;
            }
            return;
        }
        // The accepted socket is dropped on return.
        if (engine_.ThreadStopFlag) return;
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(*accepted);
        connection->peer = peer;
        connection->client = TextToUtf8(FormatAddress(peer));
        Connection* admitted = Admit(std::move(connection));
        if (!admitted) continue;  // closed without a word
        // A connection whose thread cannot start is unlisted and closed here instead.
        if (!StartOwnThread("WebConnection", [this, admitted] { Serve(*admitted); }))
            Release(*admitted);
    }
}

// The connection is listed from its admission on, so that a stop reaches it at once. A refused
// one is closed on return.
WebServer::Connection* WebServer::Admit(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(Lock);
    if (!settings_.Enabled) return nullptr;
    // Counts are keyed by the client's address text. With MaxConnectionsPerIP 5, a sixth
    // connection from one address is refused; with MaxSimultaneousClients 10, an eleventh distinct
    // address is refused.
    auto found = clientCounts_.find(connection->client);
    if (found != clientCounts_.end()) {
        if (found->second >= settings_.MaxConnectionsPerIP) return nullptr;
        ++found->second;
    } else {
        if (std::ssize(clientCounts_) >= settings_.MaxSimultaneousClients) return nullptr;
        clientCounts_.emplace(connection->client, 1);
    }
    connections_.push_back(std::move(connection));
    return connections_.back().get();
}

// Unlisted, then destroyed with its socket outside the lock: a stop must never reach a freed
// connection or shut down a reused descriptor.
void WebServer::Release(Connection& connection) {
    std::unique_ptr<Connection> unlisted;
    {
        std::lock_guard lock(Lock);
        const auto listed = std::find_if(connections_.begin(), connections_.end(),
                                         [&](const auto& c) { return c.get() == &connection; });
        assert(listed != connections_.end());
        unlisted = std::move(*listed);
        connections_.erase(listed);
        auto found = clientCounts_.find(unlisted->client);
        // The key is dropped at zero, so the map's size is the number of distinct client
        // addresses.
        if (found != clientCounts_.end() && --found->second < 1) clientCounts_.erase(found);
    }
}

void WebServer::Serve(Connection& connection) {
    // Returns when the connection ends; only then is it unlisted and destroyed.
    ConnectionServer(*this, connection).Run();
    Release(connection);
}

void WebServer::FinishDispatch() {
    status_ = kWebStopped;
    // Disabling the instance or the engine's stop flag during this second ends the dispatcher
    // without a restart.
    for (int waited = 0; waited < kAutomaticRestartMs; waited += kWaitSliceMs) {
        if (!SettingsSnapshot().Enabled || engine_.ThreadStopFlag) return;
        SleepMs(kWaitSliceMs);
    }
    WebRequestHandler* handler = nullptr;
    {
        std::lock_guard lock(Lock);
        handler = handler_;
    }
    // With the instance enabled and the status Stopped, Apply starts a new dispatcher.
    Apply(handler);
}

}  // namespace qf
