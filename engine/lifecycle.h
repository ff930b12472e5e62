#pragma once
// Starting, stopping, editing and deleting PFOs. Only these operations change a PFO's run
// state; the user's wish is `Enabled`, which the reconciler turns into start and stop workers.

#include "engine/engine_state.h"
#include "engine/pfo_display.h"

namespace qf {

// Worker threads only: block until the listener has reported / every thread of the PFO ended.
bool StartPFO(PFO& pfo);
bool StopPFO(PFO& pfo);

// Main-window commands.
void RequestStart(PFO& pfo, PFODisplay& display);
void RequestStop(PFO& pfo, PFODisplay& display);
void ResetStatistics(PFO& pfo);

// One reconciler tick (main-window timer).
// True when it left every PFO settled: no worker at work, the status shown, and the PFO started
// when enabled and not started when disabled. Until something changes, later ticks have
// nothing to do.
bool Reconcile(EngineState& engine, PFODisplay& display);
// Launches a StopperThread for the PFO unless a start or stop worker already owns it; false
// when nothing was launched.
bool LaunchStopper(const PFOPtr& pfo, PFODisplay& display);

// Launch the edit and delete workers; false (and nothing launched) when no thread can be made.
// ApplyEditedCopy is how the options dialog and the web options page hand back their copy.
// Workers of one PFO run in the order they were launched; an edit that a later one replaces
// before its turn is skipped.
bool ApplyEditedCopy(PFOPtr live, PFOPtr copy, PFODisplay& display);
bool DeletePFO(PFOPtr pfo, PFODisplay& display);
// What the PFO's configuration will be once the edits asked so far are applied: the last
// edited copy still waiting, or the PFO itself.
std::shared_ptr<const PFO> LastAskedConfiguration(const PFOPtr& pfo);
// Some PFO has an edit that its worker has not yet applied.
bool AnyEditWaiting(EngineState& engine);

// Shutdown: ask every listener to end. Repeat until no PFO runs.
void AbortAll(EngineState& engine);
bool AnyPFORunning(EngineState& engine);

}  // namespace qf
