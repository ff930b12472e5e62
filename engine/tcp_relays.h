#pragma once
// The relays of a TCP PFO's sessions. A few threads (one per core) each wait on the readiness
// of many sessions' sockets and move whatever is ready, in both directions: a session costs
// no thread of its own while it relays, and a short one no thread switch of its own.

#include <memory>
#include <vector>

#include "engine/pfo.h"

namespace qf {

struct TCPSession;
class RelayLoop;

class TCPRelays {
  public:
    // Listener thread: starts one loop per core, each a counted thread of the PFO. Null when
    // not one could start.
    static std::shared_ptr<TCPRelays> Start(const PFOPtr& pfo);

    // Set-up thread, once the session is listed, counted and reported accepted: a loop takes
    // over its relaying and ends it. False after Stop or when the loop cannot watch its
    // sockets; the session is then the caller's to end.
    bool Adopt(const std::shared_ptr<TCPSession>& session);

    // Listener thread, at its end, after shutting the sessions down: each loop ends once its
    // last session has.
    void Stop();

    explicit TCPRelays(std::vector<std::shared_ptr<RelayLoop>> loops);

  private:
    std::vector<std::shared_ptr<RelayLoop>> loops_;
    std::atomic<size_t> next_{0};  // round robin over the loops
};

}  // namespace qf
