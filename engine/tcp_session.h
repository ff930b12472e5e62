#pragma once
// A relayed TCP session: set up by a thread of its own, then relayed by one of the PFO's relay
// loops, which ends it. Each direction ends on its own at an orderly close, which it passes on;
// a failure, a stop or a filter walker ends both.

#include <atomic>
#include <functional>
#include <list>

#include "engine/capture_opener.h"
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

    // Written by its relay loop, read when the session ends.
    double clientData = 0.0;
    double serverData = 0.0;

    std::list<TCPSession*>::iterator listPosition;  // TCPListLock
};

// Shuts down both connections of every listed session whose client `ends` picks, which makes
// its relays end it. Any thread; holds TCPListLock while it walks.
void ShutDownTCPSessions(PFO& pfo, const std::function<bool(const SocketAddress& client)>& ends);

// Runs on the session set-up thread: connects to the destination, reports the session accepted
// and hands it to one of `relays`' loops; then calls `setUpEnded`, also when the set-up failed.
void RunTCPSession(const PFOPtr& pfo, TCPRelays& relays, Socket client,
                   const SocketAddress& clientAddress, const std::function<void()>& setUpEnded);

// Unlists the session, counts it out and reports its end with its totals. Once per session.
void FinishSession(TCPSession& session);

}  // namespace qf
