#pragma once
// A relayed TCP session: set up by the relay loop that accepted it or, when a step waits, a
// thread of its own, then relayed by one of the engine's relay loops, which ends it. Each
// direction ends on its own at an orderly close, which it passes on; a failure, a stop or a
// filter walker ends both.

#include <atomic>
#include <functional>
#include <list>
#include <optional>
#include <utility>

#include "engine/capture_opener.h"
#include "engine/connection_event.h"
#include "engine/engine_state.h"
#include "engine/engine_threads.h"
#include "engine/pfo.h"
#include "engine/tcp_relays.h"

namespace qf {

struct TCPSession {
    TCPSession(PFOPtr pfo, Socket client, Socket server, const SocketAddress& clientAddress)
        : pfo(std::move(pfo)),
          client(std::move(client)),
          server(std::move(server)),
          clientAddress(clientAddress) {}

    const PFOPtr pfo;
    Socket client;  // closed by the destructor, after the session left the PFO's list
    Socket server;
    const SocketAddress clientAddress;
    SocketAddress outboundLocal;  // the server connection's local address
    CaptureFiles capture;         // set before the relays start
    // Set before the relays start; a session a stop cut short before it was reported accepted
    // is not reported ended either.
    bool reportedAccepted = false;

    // Written by its relay loop, read when the session ends.
    double clientData = 0.0;
    double serverData = 0.0;

    std::list<TCPSession*>::iterator listPosition;  // TCPListLock
};

// Shuts down both connections of every listed session whose client `ends` picks, which makes
// its relays end it. Any thread; holds TCPListLock while it walks.
void ShutDownTCPSessions(PFO& pfo, const std::function<bool(const SocketAddress& client)>& ends);

// Under CounterLock: the PFO's listener no longer accepts and no session of it is left,
// counted or setting up. Nothing counts in again after that, so a change of the counts finds
// it true once: that change's thread calls EndTCPListener.
inline bool TCPListenerDone(const PFO& pfo) {
    return !pfo.TCPListening && pfo.SessionsSettingUp == 0 && pfo.SessionCount == 0;
}

// Changes the PFO's TCP counts under CounterLock by `change`, and ends the listener when that
// made it done.
template <class Change>
void ChangeTCPCounts(PFO& pfo, Change change) {
    bool done = false;
    {
        std::lock_guard lock(pfo.engine.CounterLock);
        change();
        done = TCPListenerDone(pfo);
    }
    if (done) EndTCPListener(pfo);
}

// An admitted connection's reservation, from admission until the session is counted or
// refused: a place among the PFO's MaxSessions and one among the engine's pending connects.
// Given back when dropped uncounted.
class SessionPlace {
  public:
    // Checks the pending connects, the PFO's sessions and the thread limit, in that order,
    // and reserves in the same hold of CounterLock, so loops admitting side by side cannot
    // pass a limit. None, with the refusal's event, when a limit is reached.
    static std::optional<SessionPlace> Take(PFO& pfo, EventId& refusal);
    SessionPlace(SessionPlace&& other) noexcept : pfo_(std::exchange(other.pfo_, nullptr)) {}
    SessionPlace& operator=(SessionPlace&&) = delete;
    ~SessionPlace();
    // The place becomes a session of the PFO's counts.
    void CountSession();

  private:
    explicit SessionPlace(PFO& pfo) : pfo_(&pfo) {}
    PFO* pfo_;  // null once counted or moved from
};

// The set-up of an admitted connection: resolves and connects to the destination, lists and
// counts the session, reports it accepted and hands it to one of `relays`' loops. A refusal is
// reported and closes the client.
class TCPSessionSetUp {
  public:
    TCPSessionSetUp(PFOPtr pfo, std::shared_ptr<TCPRelays> relays, SessionPlace place,
                    Socket client, const SocketAddress& clientAddress);

    // On the relay loop that accepted it: the whole set-up when no step of it waits (the
    // destination needs no lookup and the connection is made at once, as a loopback one is).
    // True when the set-up has ended, relaying or refused; false when Run must finish it on a
    // thread of its own.
    bool RunWithoutWaiting();
    // On a set-up thread: the rest of the set-up, however long its steps wait.
    void Run();

  private:
    void Reject(EventId id, const SocketAddress& outboundLocal);
    bool OutboundLocalKnown() const;
    std::optional<SocketAddress> Destination();
    bool DestinationAtOnce(std::optional<SocketAddress>& destination);
    // Up to a started connect; false once refused.
    bool Prepare(const std::optional<SocketAddress>& destination);
    void StartRelaying();

    PFOPtr pfo_;
    std::shared_ptr<TCPRelays> relays_;
    SessionPlace place_;
    Socket client_;
    Socket server_;
    const SocketAddress clientAddress_;
    SocketAddress destination_;
    SocketAddress bindAddress_;
    bool connecting_ = false;  // Prepare has started the connect
    bool connected_ = false;   // and it is made
};

// Unlists the session, counts it out and reports its end with its totals. Once per session.
void FinishSession(TCPSession& session);

}  // namespace qf
