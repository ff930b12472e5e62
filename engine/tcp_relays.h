#pragma once
// The engine's relay loops: a few loops (one per core) that carry the TCP sessions of every
// PFO. Each waits on the readiness of many sessions' sockets and moves whatever is ready, in
// both directions, and watches the listening socket of every started TCP PFO: a connection is
// accepted and, when no step waits, set up by whichever loop is free, so a session costs no
// thread of its own while it relays and a short one no thread switch of its own. The loops
// exist while some TCP PFO is started: the thread count does not grow with the PFOs.

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/pfo.h"
#include "platform/socket.h"

namespace qf {

struct EngineState;
struct TCPSession;
class RelayLoop;

// What a listener's accepting did with the connections that waited.
enum class Accepting {
    Drained,  // none waits any more
    More,     // some may still wait: call again after the loop's next turn
    Later,    // none could be taken now (no descriptor left): call again in a moment
    Ended,    // the listener stops
};

class TCPRelays {
  public:
    // The engine's loops, started for their first user; every Join is matched by one Leave.
    // Null when no loop could start.
    static std::shared_ptr<TCPRelays> Join(EngineState& engine);
    // The last user's Leave stops the loops; each ends once its last session has.
    static void Leave(EngineState& engine);

    // Starting listener: every loop watches `listener` (non-blocking) and calls `accept` on
    // its own thread whenever connections wait, one loop at a time. Once `accept` answers
    // Ended, no loop calls it again and `retire` runs once, on a loop. False when the loops
    // cannot watch the socket.
    bool AddListener(const Socket& listener, std::function<Accepting()> accept,
                     std::function<void()> retire);

    // Set-up thread or accepting loop, once the session is listed, counted and reported
    // accepted, with both sockets non-blocking: a loop takes over its relaying and ends it (the
    // accepting loop itself while it keeps up). False when the loop cannot watch its sockets;
    // the session is then the caller's to end.
    bool Adopt(const std::shared_ptr<TCPSession>& session);

    // A loop's thread, for an id that came with an event: the listener, null once retired.
    struct Listener;
    std::shared_ptr<Listener> FindListener(uint64_t id);
    // A loop's thread, when `accept` answered Ended there: no loop watches the listener or
    // calls its acceptor any more once this returns, and then its retire runs.
    void Retire(const std::shared_ptr<Listener>& listener);

    explicit TCPRelays(std::vector<std::unique_ptr<RelayLoop>> loops);
    ~TCPRelays();

  private:
    static std::shared_ptr<TCPRelays> Start(EngineState& engine);
    RelayLoop& Choose();
    void Stop();

    std::vector<std::unique_ptr<RelayLoop>> loops_;  // fixed before the loops' threads start
    std::atomic<size_t> next_{0};                    // round robin over the loops
    std::atomic<size_t> bulkTurn_{0};                // the loops' bulk sessions, placed in turn
    std::mutex listenersLock_;                       // guards the two below
    std::unordered_map<uint64_t, std::shared_ptr<Listener>> listeners_;
    uint64_t nextListenerId_ = 1;
};

}  // namespace qf
