#include "engine/interface_checker.h"

#include "engine/engine_threads.h"
#include "engine/lifecycle.h"
#include "net/address.h"
#include "platform/clock.h"

namespace qf {
namespace {

// False when the thread-stop flag ended the wait.
bool WaitForNextPass(EngineState& engine) {
    return !engine.ThreadStopFlag.SleepFor(engine.preferences.InterfaceCheckerInterval);
}

bool ListensWhereItsInterfaceIs(PFO& pfo) {
    const EnginePreferences& preferences = pfo.engine.preferences;
    Text localIP;
    {
        std::lock_guard lock(pfo.ConfigLock);
        localIP = pfo.config.LocalIP;
    }
    const Text resolved = pfo.engine.resolver.ResolveHostSpec(
        localIP, preferences.BindPortsOnlyWhileUp, preferences.EnableMACBasedBinding, nullptr);
    SocketAddress listening;
    {
        // A restart's listener may be writing it meanwhile.
        std::lock_guard lock(pfo.ResolvedLock);
        listening = pfo.LocalAddress;
    }
    return !resolved.empty() &&
           CompareAddresses(ParseAddress(resolved, true), listening, true) == 0;
}

bool IsStartedAndEnabled(const PFO& pfo) { return pfo.Enabled && pfo.Status == PFOStatus::Started; }

void InterfaceChecker_Thread(EngineState& engine, PFODisplay& display,
                             const std::function<void()>& alsoCheck) {
    if (engine.InterfaceCheckerRunning.exchange(true)) return;
    while (WaitForNextPass(engine)) {
        if (!engine.preferences.EnableInterfaceChecker) continue;
        CheckInterfaces(engine, display);
        if (alsoCheck) alsoCheck();
    }
    engine.InterfaceCheckerRunning = false;
}

}  // namespace

bool LaunchInterfaceChecker(EngineState& engine, PFODisplay& display,
                            std::function<void()> alsoCheck) {
    return StartCountedThread("IfaceChecker", engine, nullptr,
                              [&engine, &display, alsoCheck = std::move(alsoCheck)] {
                                  InterfaceChecker_Thread(engine, display, alsoCheck);
                              });
}

void CheckInterfaces(EngineState& engine, PFODisplay& display) {
    // Resolving may wait for the name service, so it happens on a snapshot rather than under
    // PFOListLock, which the reconciler and the display need meanwhile.
    for (const PFOPtr& pfo : engine.pfos.Snapshot()) {
        if (!IsStartedAndEnabled(*pfo) || ListensWhereItsInterfaceIs(*pfo)) continue;
        // It may have been stopped while its interface was resolved.
        if (IsStartedAndEnabled(*pfo)) LaunchStopper(pfo, display);
    }
}

}  // namespace qf
