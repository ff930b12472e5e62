#pragma once
// The relays of a TCP PFO's sessions. A few loops (one per core) each wait on the readiness of
// many sessions' sockets and move whatever is ready, in both directions: a session costs no
// thread of its own while it relays, and a short one no thread switch of its own. The first
// loop is the listener's own thread, which also accepts, so a session it keeps costs no
// hand-over to another thread either.

#include <functional>
#include <memory>
#include <vector>

#include "engine/pfo.h"

namespace qf {

struct TCPSession;
class RelayLoop;

// What the listener's accepting did with the connections that waited.
enum class Accepting {
    Drained,  // none waits any more
    More,     // some may still wait: call again after the loop's next turn
    Later,    // none could be taken now (no descriptor left): call again in a moment
    Ended,    // the listener stops
};

class TCPRelays {
  public:
    // Listener thread: one loop per core. The first is the listener's own and watches
    // `listener` (non-blocking); the others are counted threads of the PFO. Null when the
    // listener cannot be watched or no loop could be made.
    static std::shared_ptr<TCPRelays> Start(const PFOPtr& pfo, const Socket& listener);

    // Listener thread: every loop calls `accept` on its own thread whenever connections wait
    // (a connection goes to a loop that is free), and the listener's own loop runs until
    // `accept` answers Ended there. Once this returns, no loop calls `accept` any more.
    void Listen(const std::function<Accepting()>& accept);

    // Set-up thread or accepting loop, once the session is listed, counted and reported
    // accepted, with both sockets non-blocking: a loop takes over its relaying and ends it (the
    // accepting loop itself while it keeps up). False after Stop or when the loop cannot watch
    // its sockets; the session is then the caller's to end.
    bool Adopt(const std::shared_ptr<TCPSession>& session);

    // Listener thread, at its end: unwatches the listener, after which it may be closed; each
    // loop ends once its last session has.
    void Stop();
    // Listener thread, after Stop and the sessions' shut-down: runs its own loop until its
    // last session has ended.
    void Finish();

    TCPRelays(std::vector<std::unique_ptr<RelayLoop>> loops, const Socket& listener);
    ~TCPRelays();

  private:
    RelayLoop& Choose();

    std::vector<std::unique_ptr<RelayLoop>> loops_;  // the first is the listener's own
    const Socket& listener_;
    std::atomic<size_t> next_{0};      // round robin over the loops
    std::atomic<size_t> bulkTurn_{0};  // the loops' bulk sessions, placed in turn
};

}  // namespace qf
