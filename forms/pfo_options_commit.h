#pragma once
// What confirming the options of a PFO changes, shared by the options dialog and the options
// page: the values become the defaults of new PFOs, and an edit reaches the running PFOs only
// through the edit worker, which stops a PFO, takes its new configuration and starts it again.

#include <vector>

#include "engine/engine_state.h"
#include "engine/pfo_display.h"
#include "forms/pfo_options_values.h"

namespace qf {

// The confirmed configuration becomes what a new PFO starts with. Takes PFOListLock.
void RememberAsDefaults(EngineState& engine, const PFOConfig& config);
// The advanced options last confirmed, which new PFOs take when the preference says so.
void RememberAdvancedOptions(EngineState& engine, const AdvancedOptions& options);

// Hands `edited` to each target through its own edit worker; each target keeps its own note
// (and the worker keeps its on/off state). False when a worker could not be started; the
// targets before it have theirs.
bool ApplyEditToPFOs(const PFO& edited, const std::vector<PFOPtr>& targets, PFODisplay& display);

// The options page's Okay: an editing copy of `live` with the values written in, remembered
// as the defaults (the advanced options too, which the page edits in place) and applied. False when
// the worker could not be started.
bool CommitOptionsEdit(const PFOPtr& live, const PFOOptionsValues& values, PFODisplay& display);

}  // namespace qf
