#include "engine/tcp_session.h"

#include <utility>

#include "engine/capture_opener.h"
#include "engine/connection_event.h"
#include "engine/destinations.h"
#include "engine/engine_state.h"

namespace qf {
namespace {

constexpr int kConnectTimeoutMs = 21000;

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
        pfo.TCPSessions.erase(session.listPosition);
    }
    // Counted out before it is reported, so that a client who reads "ended" finds room.
    {
        std::lock_guard lock(pfo.engine.CounterLock);
        --pfo.SessionCount;
    }
    EmitConnectionEvent(EventId::Ended, pfo,
                        {session.clientAddress, session.outboundLocal, pfo.config.RemoteHost,
                         pfo.config.RemotePort, session.clientData, session.serverData});
}

namespace {

class SessionSetUp {
  public:
    SessionSetUp(PFOPtr pfo, TCPRelays& relays, Socket client, const SocketAddress& clientAddress)
        : pfo_(std::move(pfo)),
          relays_(relays),
          client_(std::move(client)),
          clientAddress_(clientAddress) {}

    void Run();

  private:
    void Reject(EventId id, const SocketAddress& outboundLocal) {
        EmitConnectionEvent(
            id, *pfo_,
            {clientAddress_, outboundLocal, pfo_->config.RemoteHost, pfo_->config.RemotePort});
    }
    bool ResolveDestination();
    void StartRelaying();

    PFOPtr pfo_;
    TCPRelays& relays_;
    Socket client_;
    Socket server_;
    const SocketAddress clientAddress_;
    SocketAddress destination_;
    SocketAddress bindAddress_;
};

bool SessionSetUp::ResolveDestination() {
    PFO& pfo = *pfo_;
    auto destination = DestinationAddress(pfo, {pfo.config.RemoteHost, pfo.config.RemotePort},
                                          clientAddress_, true);
    if (!destination) {
        Reject(EventId::RejectedRemoteUnresolved, pfo.PlaceholderOLAddress);
        return false;
    }
    destination_ = *destination;
    return true;
}

void SessionSetUp::StartRelaying() {
    PFO& pfo = *pfo_;
    auto session =
        std::make_shared<TCPSession>(pfo_, std::move(client_), std::move(server_), clientAddress_);
    session->outboundLocal = bindAddress_;
    session->capture = OpenSessionCapture(
        {pfo, clientAddress_, bindAddress_, pfo.config.RemoteHost, pfo.config.RemotePort, nullptr});
    {
        std::lock_guard lock(pfo.TCPListLock);
        session->listPosition = pfo.TCPSessions.insert(pfo.TCPSessions.end(), session.get());
    }
    {
        std::lock_guard lock(pfo.engine.CounterLock);
        ++pfo.SessionCount;
        ++pfo.TotalSessions;
    }
    // Reported before a loop relays it: no loop can end it before it was reported accepted.
    if (pfo.StopRequested) {
        AbortSession(*session);
    } else {
        EmitConnectionEvent(
            EventId::Accepted, pfo,
            {clientAddress_, bindAddress_, pfo.config.RemoteHost, pfo.config.RemotePort});
    }
    if (!relays_.Adopt(session)) FinishSession(*session);
}

void SessionSetUp::Run() {
    PFO& pfo = *pfo_;
    if (!ResolveDestination()) return;
    auto server = Socket::Open(destination_.family(), SocketType::Stream);
    if (!server) {
        Reject(EventId::RejectedNoSocket, pfo.PlaceholderOLAddress);
        return;
    }
    server_ = std::move(*server);
    if (!BindOutbound(pfo, server_, destination_, pfo.config.OLPort, bindAddress_)) {
        Reject(EventId::RejectedOLUnresolved, pfo.PlaceholderOLAddress);
        return;
    }
    if (!server_.Connect(destination_, kConnectTimeoutMs, &pfo.StopRequested)) {
        Reject(EventId::RejectedConnectFailed, bindAddress_);
        return;
    }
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
    StartRelaying();
}

}  // namespace

void RunTCPSession(const PFOPtr& pfo, TCPRelays& relays, Socket client,
                   const SocketAddress& clientAddress, const std::function<void()>& setUpEnded) {
    SessionSetUp(pfo, relays, std::move(client), clientAddress).Run();
    setUpEnded();
}

void ShutDownTCPSessions(PFO& pfo, const std::function<bool(const SocketAddress& client)>& ends) {
    std::lock_guard lock(pfo.TCPListLock);
    for (TCPSession* session : pfo.TCPSessions) {
        if (ends(session->clientAddress)) AbortSession(*session);
    }
}

}  // namespace qf
