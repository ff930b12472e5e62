#include <memory>
#include <new>
#include <optional>

#include "engine/connection_event.h"
#include "engine/engine_threads.h"
#include "engine/ip_admission.h"
#include "engine/tcp_relays.h"
#include "engine/tcp_session.h"
#include "platform/thread.h"

namespace qf {
namespace {

// Linux drops the handshakes that find this queue full, and each client then waits a second
// or more to retry: a burst of new connections must find room while set-up threads start.
const int kListenBacklog = Socket::kMaxBacklog;
// Connections admitted in one turn of a loop before its sessions move again.
constexpr int kAcceptsPerTurn = 32;

bool OpenListener(PFO& pfo) {
    if (!OpenListenSocket(pfo, SocketType::Stream)) return false;
    Status listening = pfo.ListenSocket.Listen(kListenBacklog);
    if (listening) listening = pfo.ListenSocket.SetNonBlocking();
    if (!listening) {
        RecordStartError(pfo, listening.error().Message());
        pfo.ListenSocket.Close();
        return false;
    }
    return true;
}

// Admission in order; a refusal reports its event and closes the client.
void Admit(const PFOPtr& pfo, const std::shared_ptr<TCPRelays>& relays, Socket client,
           const SocketAddress& clientAddress) {
    EngineState& engine = pfo->engine;
    auto reject = [&](EventId id) {
        EmitConnectionEvent(id, *pfo,
                            {clientAddress, pfo->PlaceholderOLAddress, pfo->config.RemoteHost,
                             pfo->config.RemotePort});
    };
    if (!AdmittedByIPFilters(*pfo, clientAddress)) return reject(EventId::RejectedBadIP);
    EventId refusal{};
    std::optional<SessionPlace> place = SessionPlace::Take(*pfo, refusal);
    if (!place) return reject(refusal);
    std::unique_ptr<TCPSessionSetUp> setUp(new (std::nothrow) TCPSessionSetUp(
        pfo, relays, std::move(*place), std::move(client), clientAddress));
    if (!setUp) return reject(EventId::RejectedAllocation);
    // Most set-ups wait for nothing: done here, they cost no thread switch.
    if (setUp->RunWithoutWaiting()) return;
    // A failed start drops the set-up, which closes the client without an event.
    StartCountedThread("TCPSession", engine, pfo, [setUp = std::move(setUp)]() mutable {
        setUp->Run();
        setUp.reset();
    });
}

Accepting AcceptWaiting(const PFOPtr& pfo, const std::shared_ptr<TCPRelays>& relays) {
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        SocketAddress clientAddress;
        auto accepted = pfo->ListenSocket.AcceptNow(clientAddress);
        if (accepted && *accepted) {
            Admit(pfo, relays, std::move(**accepted), clientAddress);
            continue;
        }
        if (pfo->StopRequested) return Accepting::Ended;
        if (accepted) return Accepting::Drained;
        switch (accepted.error().kind()) {
            case ErrorKind::Interrupted:
            case ErrorKind::Aborted: continue;
            case ErrorKind::OutOfResources: return Accepting::Later;
            default: return Accepting::Ended;
        }
    }
    return Accepting::More;
}

// On the loop that found the listener ending: the PFO stops. Its sessions are shut down and
// it is Stopped once the last one has ended (EndTCPListener).
void RetireListener(PFO& pfo) {
    // Set-ups still connecting give up, and one that lists its session later ends it.
    pfo.StopRequested = true;
    pfo.Status = PFOStatus::Stopping;
    pfo.ListenSocket.Close();
    ShutDownTCPSessions(pfo, [](const SocketAddress&) { return true; });
    ChangeTCPCounts(pfo, [&] { pfo.TCPListening = false; });
}

void FailToStart(PFO& pfo, const char* reason) {
    RecordStartError(pfo, reason);
    pfo.ListenSocket.Close();
    pfo.Status = PFOStatus::ErrorStarting;
}

}  // namespace

void EndTCPListener(PFO& pfo) {
    TCPRelays::Leave(pfo.engine);
    pfo.InRelayPool = false;
    pfo.Status = PFOStatus::Stopped;
}

bool StartTCPListener(const PFOPtr& pfo) {
    if (!OpenListener(*pfo)) {
        pfo->Status = PFOStatus::ErrorStarting;
        return true;
    }
    const std::shared_ptr<TCPRelays> relays = TCPRelays::Join(pfo->engine);
    if (!relays) {
        FailToStart(*pfo, "unable to start the TCP relay threads");
        return true;
    }
    {
        std::lock_guard lock(pfo->engine.CounterLock);
        pfo->TCPListening = true;
    }
    pfo->InRelayPool = true;
    const bool watched = relays->AddListener(
        pfo->ListenSocket, [pfo, relays] { return AcceptWaiting(pfo, relays); },
        [pfo] { RetireListener(*pfo); });
    if (!watched) {
        {
            std::lock_guard lock(pfo->engine.CounterLock);
            pfo->TCPListening = false;
        }
        pfo->InRelayPool = false;
        TCPRelays::Leave(pfo->engine);
        FailToStart(*pfo, "unable to watch the TCP listening socket");
        return true;
    }
    // A stop that came during start-up has already set Stopping: the loop that finds the
    // socket shut down retires the listener.
    PFOStatus expected = PFOStatus::Starting;
    if (!pfo->Status.compare_exchange_strong(expected, PFOStatus::Started))
        pfo->ListenSocket.Shutdown();
    return true;
}

}  // namespace qf
