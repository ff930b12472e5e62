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
constexpr int kPendingConnectCap = 256;
// Connections admitted in one turn of the listener's loop before its sessions move again.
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

void AdjustPendingConnects(EngineState& engine, int delta) {
    std::lock_guard lock(engine.CounterLock);
    engine.PendingConnects += delta;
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
    if (engine.PendingConnects >= kPendingConnectCap)
        return reject(EventId::RejectedTooManyThreads);
    std::optional<SessionPlace> place = SessionPlace::Take(*pfo);
    if (!place) return reject(EventId::RejectedTooManySessions);
    if (ThreadLimitReached(engine)) return reject(EventId::RejectedTooManyThreads);
    std::unique_ptr<TCPSessionSetUp> setUp(new (std::nothrow) TCPSessionSetUp(
        pfo, relays, std::move(*place), std::move(client), clientAddress));
    if (!setUp) return reject(EventId::RejectedAllocation);
    // Most set-ups wait for nothing: done here, they cost no thread switch.
    if (setUp->RunWithoutWaiting()) return;
    // Counted before the thread starts, so that a stop waiting for it cannot miss it.
    AdjustPendingConnects(engine, +1);
    // A failed start drops the set-up, which closes the client without an event.
    const bool started =
        StartCountedThread("TCPSession", engine, pfo, [pfo, setUp = std::move(setUp)]() mutable {
            setUp->Run();
            setUp.reset();
            AdjustPendingConnects(pfo->engine, -1);
        });
    if (!started) AdjustPendingConnects(engine, -1);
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

void TCPListenerThread(const PFOPtr& pfo) {
    if (!OpenListener(*pfo)) {
        pfo->Status = PFOStatus::ErrorStarting;
        return;
    }
    const std::shared_ptr<TCPRelays> relays = TCPRelays::Start(pfo, pfo->ListenSocket);
    if (!relays) {
        RecordStartError(*pfo, "unable to start the TCP relay threads");
        pfo->ListenSocket.Close();
        pfo->Status = PFOStatus::ErrorStarting;
        return;
    }
    PFOStatus expected = PFOStatus::Starting;
    // A stop that came during start-up has already set Stopping: skip the loop.
    if (pfo->Status.compare_exchange_strong(expected, PFOStatus::Started))
        relays->Listen([&] { return AcceptWaiting(pfo, relays); });
    pfo->Status = PFOStatus::Stopping;
    relays->Stop();
    pfo->ListenSocket.Close();
    // Set-up threads still running find the loops stopped and end their sessions themselves.
    ShutDownTCPSessions(*pfo, [](const SocketAddress&) { return true; });
    relays->Finish();
    pfo->Status = PFOStatus::Stopped;
}

}  // namespace

bool LaunchTCPListener(const PFOPtr& pfo) {
    return StartCountedThread("TCPListener", pfo->engine, pfo, [pfo] { TCPListenerThread(pfo); });
}

}  // namespace qf
