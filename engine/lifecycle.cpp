#include "engine/lifecycle.h"

#include "engine/engine_threads.h"
#include "engine/ip_admission.h"
#include "engine/start_report.h"
#include "engine/udp_session.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace qf {
namespace {

constexpr int kRetryPeriodMs = 500;
// Retry ticks that end any hold after a failed start (the reconciler ticks every 1 ms or
// slower): a start the user asks for is tried on the next tick.
constexpr int kStartAtOnceTicks = kRetryPeriodMs;

bool CanStartFrom(PFOStatus s) {
    return s == PFOStatus::Stopped || s == PFOStatus::Idle || s == PFOStatus::ErrorStarting;
}

bool CanStopFrom(PFOStatus s) {
    return s == PFOStatus::Idle || s == PFOStatus::Starting || s == PFOStatus::Started ||
           s == PFOStatus::ErrorStopping;
}

// Workers count in ThreadCount only: they are not threads of the PFO they act on.
template <class Body>
bool StartWorker(const char* name, const PFOPtr& pfo, Body body) {
    return StartCountedThread(name, pfo->engine, nullptr, std::move(body));
}

// The reconciler's and the interface checker's workers: launched only while no other worker
// owns the PFO or waits for it, so that one start or stop runs at a time.
template <class Body>
bool LaunchClaimedWorker(const char* name, const PFOPtr& pfo, Body body) {
    if (!pfo->WorkerActive.TryClaim()) return false;
    if (StartWorker(name, pfo, [pfo, body = std::move(body)] {
            body();
            pfo->WorkerActive.Release();
        }))
        return true;
    pfo->WorkerActive.Release();
    return false;
}

// Edits and deletions are queued: each runs when those asked before it have finished.
template <class Body>
bool LaunchQueuedWorker(const char* name, const PFOPtr& pfo, Body body) {
    return pfo->WorkerActive.Enqueue([&](uint64_t ticket) {
        return StartWorker(name, pfo, [pfo, ticket, body = std::move(body)] {
            WaitWhile([&] { return !pfo->WorkerActive.IsTurnOf(ticket); });
            body();
            pfo->WorkerActive.Release();
        });
    });
}

void StopperThread(const PFOPtr& pfo, PFODisplay& display) {
    StopPFO(*pfo);
    display.DropSelection(*pfo);
}

bool IsLastAskedEdit(const PFO& live, const PFOPtr& copy) {
    std::lock_guard lock(live.EditLock);
    return live.pendingEdit == copy;
}

// The queue keeps the reconciler away meanwhile, so the wish (`Enabled`) stays as it is and
// a start or stop asked during the edit is what the end of the edit follows.
void StopperStarterThread(const PFOPtr& live, const PFOPtr& copy, PFODisplay& display) {
    // A later edit, queued behind this one, replaces it whole.
    if (!IsLastAskedEdit(*live, copy)) return;
    StopPFO(*live);
    {
        std::lock_guard lock(live->EditLock);
        if (!IsPFORunning(*live)) CopyPFOConfiguration(*live, *copy);
        if (live->pendingEdit == copy) live->pendingEdit.reset();
    }
    if (!IsPFORunning(*live) && live->Enabled) StartPFO(*live);
    display.SaveSettings();
    display.RefreshRow(*live);
    display.Resort();
}

void StopperDeletorThread(const PFOPtr& pfo, PFODisplay& display) {
    pfo->Enabled = false;
    StopPFO(*pfo);
    // DeleteRow returns once the window's loop has removed the row: nothing is left to wait for.
    if (!IsPFORunning(*pfo) && display.DeleteRow(*pfo)) {
        pfo->engine.pfos.Remove(*pfo);
        display.AfterDelete();
    }
}

// True when the reconciler must not start the PFO yet; counts the retry ticks.
bool HoldAfterError(PFO& pfo, PFOStatus status) {
    const int interval = std::max(1, pfo.engine.preferences.StartStopInterval.load());
    if (status != PFOStatus::ErrorStarting || pfo.StartRetryTicks >= kRetryPeriodMs / interval)
        return false;
    ++pfo.StartRetryTicks;
    return true;
}

bool RecentlyFailedToResolve(PFO& pfo) {
    Text localIP;
    {
        std::lock_guard lock(pfo.ConfigLock);
        localIP = pfo.config.LocalIP;
    }
    const bool requireUp = pfo.engine.preferences.BindPortsOnlyWhileUp;
    const auto cached = pfo.engine.resolver.LookupResolveCache(localIP, requireUp);
    return cached && cached->empty();
}

void ReconcileOne(const PFOPtr& pfo, PFODisplay& display) {
    if (pfo->WorkerActive) return;
    const PFOStatus status = pfo->Status;
    if (pfo->Enabled && CanStartFrom(status)) {
        if (HoldAfterError(*pfo, status)) return;
        pfo->StartRetryTicks = 0;
        if (RecentlyFailedToResolve(*pfo)) {
            RecordUnresolvedInterface(*pfo);
            pfo->Status = PFOStatus::ErrorStarting;
            ReportStartOutcome(*pfo);
        } else {
            LaunchClaimedWorker("StarterThread", pfo, [pfo] { StartPFO(*pfo); });
        }
    } else if (!pfo->Enabled && status == PFOStatus::Started) {
        LaunchStopper(pfo, display);
    }
}

}  // namespace

bool StartPFO(PFO& pfo) {
    if (IsPFORunning(pfo)) return true;
    pfo.StopRequested = false;
    if (pfo.engine.preferences.ResetPFOStatisticsOnPFOStart) ResetStatistics(pfo);
    pfo.StartAttempted = true;
    pfo.Status = PFOStatus::Starting;
    IndexFilterLists(pfo);
    if (!LaunchListener(pfo.shared_from_this())) {
        RecordStartError(pfo, "unable to start the listener thread");
        pfo.Status = PFOStatus::ErrorStarting;
        ReportStartOutcome(pfo);
        return false;
    }
    WaitWhile([&] { return pfo.Status == PFOStatus::Starting; });
    ReportStartOutcome(pfo);
    return IsPFORunning(pfo);
}

bool StopPFO(PFO& pfo) {
    if (!CanStopFrom(pfo.Status)) return true;
    pfo.Status = PFOStatus::Stopping;
    pfo.StopRequested = true;
    // UDP sessions end first (the sweeper closes them on seeing the stop), so that replies
    // still reach their clients through the listening socket until then.
    WaitWhile([&] { return HasUDPSessions(pfo); });
    // The listener closes its own socket; shutting it down wakes its blocked receive or the
    // relay loop watching it. Until the listener has opened it there is nothing to shut down,
    // hence the repetition. The listener reports Stopped before it stops counting itself, a
    // TCP one once its last session has ended.
    WaitWhile([&] {
        pfo.ListenSocket.Shutdown();
        pfo.ICMPSocket.Shutdown();
        return IsPFORunning(pfo) && (pfo.PFOThreadCount > 0 || pfo.InRelayPool);
    });
    // No thread was left to report the end (a PFO that never had a listener).
    PFOStatus stopping = PFOStatus::Stopping;
    pfo.Status.compare_exchange_strong(stopping, PFOStatus::Stopped);
    WaitWhile([&] { return pfo.PFOThreadCount > 0; });
    // With every thread gone no session can remain; clear a count that drifted.
    std::lock_guard lock(pfo.engine.CounterLock);
    pfo.SessionCount = 0;
    return true;
}

void RequestStart(PFO& pfo, PFODisplay& display) {
    pfo.Enabled = true;
    pfo.StartRetryTicks = kStartAtOnceTicks;
    display.RefreshRow(pfo);
    display.SaveSettings();
}

void RequestStop(PFO& pfo, PFODisplay& display) {
    pfo.Enabled = false;
    display.RefreshRow(pfo);
    display.SaveSettings();
}

void ResetStatistics(PFO& pfo) {
    std::lock_guard lock(pfo.engine.CounterLock);
    pfo.TotalSessions = pfo.SessionCount.load();
    pfo.ClientBytes = 0.0;
    pfo.ServerBytes = 0.0;
    ++pfo.StatisticsResets;
}

bool Reconcile(EngineState& engine, PFODisplay& display) {
    bool changed = false;
    bool settled = true;
    {
        std::lock_guard lock(engine.pfos.PFOListLock);
        for (const PFOPtr& pfo : engine.pfos.Items()) {
            ReconcileOne(pfo, display);
            const PFOStatus status = pfo->Status;
            if (status != pfo->LastShownStatus) {
                pfo->LastShownStatus = status;
                display.RefreshRow(*pfo);
                changed = true;
            }
            settled = settled && !changed && !pfo->WorkerActive &&
                      (pfo->Enabled ? status == PFOStatus::Started
                                    : status == PFOStatus::Stopped || status == PFOStatus::Idle ||
                                          status == PFOStatus::ErrorStarting);
        }
    }
    if (changed) display.Resort();
    return settled;
}

bool LaunchStopper(const PFOPtr& pfo, PFODisplay& display) {
    return LaunchClaimedWorker("StopperThread", pfo,
                               [pfo, &display] { StopperThread(pfo, display); });
}

// The copy becomes the last asked edit only once its worker is queued, and before that worker
// can look (EditLock), so a failed launch leaves the earlier edit in force.
bool ApplyEditedCopy(PFOPtr live, PFOPtr copy, PFODisplay& display) {
    std::lock_guard lock(live->EditLock);
    if (!LaunchQueuedWorker("StopperStarter", live,
                            [live, copy, &display] { StopperStarterThread(live, copy, display); }))
        return false;
    live->pendingEdit = copy;
    return true;
}

std::shared_ptr<const PFO> LastAskedConfiguration(const PFOPtr& pfo) {
    std::lock_guard lock(pfo->EditLock);
    if (pfo->pendingEdit) return pfo->pendingEdit;
    return pfo;
}

bool AnyEditWaiting(EngineState& engine) {
    std::lock_guard listLock(engine.pfos.PFOListLock);
    for (const PFOPtr& pfo : engine.pfos.Items()) {
        std::lock_guard lock(pfo->EditLock);
        if (pfo->pendingEdit) return true;
    }
    return false;
}

bool DeletePFO(PFOPtr pfo, PFODisplay& display) {
    if (!LaunchQueuedWorker("StopperDeletor", pfo,
                            [pfo, &display] { StopperDeletorThread(pfo, display); }))
        return false;
    pfo->DeletionAsked = true;
    return true;
}

void AbortAll(EngineState& engine) {
    std::lock_guard lock(engine.pfos.PFOListLock);
    for (const PFOPtr& pfo : engine.pfos.Items()) {
        pfo->StopRequested = true;
        pfo->ICMPSocket.Shutdown();
        pfo->ListenSocket.Shutdown();
    }
}

bool AnyPFORunning(EngineState& engine) {
    std::lock_guard lock(engine.pfos.PFOListLock);
    for (const PFOPtr& pfo : engine.pfos.Items())
        if (IsPFORunning(*pfo)) return true;
    return false;
}

}  // namespace qf
