/*
 * Sets up, counts and ends the relayed TCP sessions of a PFO. SessionPlace::Take reserves a place
 * under CounterLock. TCPSessionSetUp then resolves, binds and connects, either wholly on the
 * accepting loop through RunWithoutWaiting or, when a step would wait, through Run on a thread of
 * its own. StartRelaying lists the session, turns the reservation into a count, reports it
 * accepted and hands it to TCPRelays::Adopt. FinishSession undoes the listing and the count, and
 * ShutDownTCPSessions shuts sockets so that the loops end sessions.
 */
#include "engine/tcp_session.h"

#include <utility>

#include "base/text_tools.h"
#include "engine/capture_opener.h"
#include "engine/connection_event.h"
#include "engine/destinations.h"
#include "engine/engine_state.h"
#include "engine/engine_threads.h"

namespace qf {
namespace {

// Run's FinishConnect waits at most this long for a connect that did not complete at once.
constexpr int kConnectTimeoutMs = 21000;
// Engine-wide bound on connections admitted but not yet counted; reaching it is reported like the
// thread limit.
constexpr int kPendingConnectCap = 256;

// Wakes the session's relay loop, which then finds both sockets shut down and ends it.
void AbortSession(TCPSession& session) {
    session.server.Shutdown();
    session.client.Shutdown();
}

}  // namespace

void FinishSession(TCPSession& session) {
    PFO& pfo = *session.pfo;
    {
        std::lock_guard lock(pfo.TCPListLock);
        // listPosition was set under this same lock by StartRelaying, so a concurrent
        // ShutDownTCPSessions walk never reaches a session being unlisted.
        pfo.TCPSessions.erase(session.listPosition);
    }
    // Counted out before it is reported, so that a client who reads "ended" finds room; a
    // stopping PFO is Stopped only after the report.
    bool listenerDone = false;
    {
        std::lock_guard lock(pfo.engine.CounterLock);
        --pfo.SessionCount;
        // Decided in the same hold as the decrement, so exactly one thread sees the counts reach
        // done.
        listenerDone = TCPListenerDone(pfo);
    }
    // A session a stop cut short before its Accepted report gets no Ended report either.
    if (session.reportedAccepted)
        EmitConnectionEvent(EventId::Ended, pfo,
                            {session.clientAddress, session.outboundLocal, pfo.config.RemoteHost,
                             pfo.config.RemotePort, session.clientData, session.serverData});
    // Called after CounterLock is released.
    if (listenerDone) EndTCPListener(pfo);
}

std::optional<SessionPlace> SessionPlace::Take(PFO& pfo, EventId& refusal) {
    EngineState& engine = pfo.engine;
    std::lock_guard lock(engine.CounterLock);
    // The engine-wide cap is checked before the PFO's own limit.
    if (engine.PendingConnects >= kPendingConnectCap) {
        refusal = EventId::RejectedTooManyThreads;
    } else if (pfo.SessionCount + pfo.SessionsSettingUp >= pfo.config.MaxSessions) {
        refusal = EventId::RejectedTooManySessions;
    } else if (ThreadLimitReached(engine)) {
        refusal = EventId::RejectedTooManyThreads;
    } else {
        ++engine.PendingConnects;
        ++pfo.SessionsSettingUp;
        return SessionPlace(pfo);
    }
    return std::nullopt;
}

// Dropped uncounted, as after a refusal, it gives both places back and may end a listener that
// stopped accepting meanwhile.
SessionPlace::~SessionPlace() {
    if (!pfo_) return;
    PFO& pfo = *pfo_;
    ChangeTCPCounts(pfo, [&] {
        --pfo.engine.PendingConnects;
        --pfo.SessionsSettingUp;
    });
}

// One hold moves the place from setting up to counted, so TCPListenerDone never sees both at zero
// in between; the null pfo_ keeps the destructor from giving it back again.
void SessionPlace::CountSession() {
    std::lock_guard lock(pfo_->engine.CounterLock);
    --pfo_->engine.PendingConnects;
    --pfo_->SessionsSettingUp;
    ++pfo_->SessionCount;
    ++pfo_->TotalSessions;
    pfo_ = nullptr;
}

TCPSessionSetUp::TCPSessionSetUp(PFOPtr pfo, std::shared_ptr<TCPRelays> relays, SessionPlace place,
                                 Socket client, const SocketAddress& clientAddress)
    : pfo_(std::move(pfo)),
      relays_(std::move(relays)),
      place_(std::move(place)),
      client_(std::move(client)),
      clientAddress_(clientAddress) {}

void TCPSessionSetUp::Reject(EventId id, const SocketAddress& outboundLocal) {
    EmitConnectionEvent(
        id, *pfo_,
        {clientAddress_, outboundLocal, pfo_->config.RemoteHost, pfo_->config.RemotePort});
}

// Resolving an outbound-local address may wait on the name service.
bool TCPSessionSetUp::OutboundLocalKnown() const {
    // True when Outbound_Bind is set or OLAddress is blank.
    return pfo_->config.Outbound_Bind || IsBlankText(pfo_->config.OLAddress);
}

std::optional<SocketAddress> TCPSessionSetUp::Destination() {
    PFO& pfo = *pfo_;
    return DestinationAddress(pfo, {pfo.config.RemoteHost, pfo.config.RemotePort}, clientAddress_,
                              true);
}

bool TCPSessionSetUp::DestinationAtOnce(std::optional<SocketAddress>& destination) {
    PFO& pfo = *pfo_;
    return DestinationAddressAtOnce(pfo, {pfo.config.RemoteHost, pfo.config.RemotePort},
                                    clientAddress_, true, destination);
}

// Each refusal reports and returns false; the caller then drops the set-up, which closes the
// client and frees the place.
bool TCPSessionSetUp::Prepare(const std::optional<SocketAddress>& destination) {
    PFO& pfo = *pfo_;
    if (!destination) {
        Reject(EventId::RejectedRemoteUnresolved, pfo.PlaceholderOLAddress);
        return false;
    }
    destination_ = *destination;
    auto server = Socket::Open(destination_.family(), SocketType::Stream, Blocking::No);
    if (!server) {
        Reject(EventId::RejectedNoSocket, pfo.PlaceholderOLAddress);
        return false;
    }
    server_ = std::move(*server);
    // Before the bind succeeds the placeholder is reported as the outbound-local address;
    // afterwards bindAddress_ is.
    if (!BindOutbound(pfo, server_, destination_, pfo.config.OLPort, bindAddress_)) {
        Reject(EventId::RejectedOLUnresolved, pfo.PlaceholderOLAddress);
        return false;
    }
    auto connected = server_.StartConnect(destination_);
    if (!connected) {
        Reject(EventId::RejectedConnectFailed, bindAddress_);
        return false;
    }
    connecting_ = true;
    // True when the non-blocking connect completed at once, false when it is still pending.
    connected_ = *connected;
    return true;
}

void TCPSessionSetUp::StartRelaying() {
    PFO& pfo = *pfo_;
    // Takes the address the system actually bound, replacing the one asked for.
    if (auto local = server_.LocalAddress()) bindAddress_ = *local;
    if (pfo.config.TCP_NoDelay) {
        client_.SetNoDelay(true);
        server_.SetNoDelay(true);
    }
    if (pfo.config.TCP_KeepAlive) {
        const int interval = pfo.engine.preferences.TCPKeepAliveInterval;
        client_.SetKeepAlive(interval);
        server_.SetKeepAlive(interval);
    }
    auto session =
        std::make_shared<TCPSession>(pfo_, std::move(client_), std::move(server_), clientAddress_);
    session->outboundLocal = bindAddress_;
    session->capture = OpenSessionCapture(
        {pfo, clientAddress_, bindAddress_, pfo.config.RemoteHost, pfo.config.RemotePort, nullptr});
    {
        std::lock_guard lock(pfo.TCPListLock);
        // Listed before it is counted and reported, so a stop's ShutDownTCPSessions can already
        // reach it.
        session->listPosition = pfo.TCPSessions.insert(pfo.TCPSessions.end(), session.get());
    }
    place_.CountSession();
    // Reported before a loop relays it: no loop can end it before it was reported accepted.
    if (pfo.StopRequested) {
        // reportedAccepted stays false, so FinishSession will not report an end.
        AbortSession(*session);
    } else {
        EmitConnectionEvent(
            EventId::Accepted, pfo,
            {clientAddress_, bindAddress_, pfo.config.RemoteHost, pfo.config.RemotePort});
        session->reportedAccepted = true;
    }
    // When no loop adopts it, the session is ended here.
    if (!relays_->Adopt(session)) FinishSession(*session);
}

bool TCPSessionSetUp::RunWithoutWaiting() {
    std::optional<SocketAddress> destination;
    // Nothing is taken yet, so Run does the whole set-up on its own thread.
    if (!OutboundLocalKnown() || !DestinationAtOnce(destination)) return false;
    // A refusal has ended the set-up, which counts as done.
    if (!Prepare(destination)) return true;
    // The connect is pending; connecting_ tells Run to skip Prepare.
    if (!connected_) return false;
    StartRelaying();
    return true;
}

void TCPSessionSetUp::Run() {
    // connecting_ is true when RunWithoutWaiting has already started the connect.
    if (!connecting_ && !Prepare(Destination())) return;
    if (!connected_ &&
        !server_.FinishConnect(destination_, kConnectTimeoutMs, &pfo_->StopRequested)) {
        return Reject(EventId::RejectedConnectFailed, bindAddress_);
    }
    StartRelaying();
}

void ShutDownTCPSessions(PFO& pfo, const std::function<bool(const SocketAddress& client)>& ends) {
    // Held for the whole walk, so FinishSession cannot unlist a session while it is visited.
    std::lock_guard lock(pfo.TCPListLock);
    for (TCPSession* session : pfo.TCPSessions) {
        if (ends(session->clientAddress)) AbortSession(*session);
    }
}

}  // namespace qf
