#pragma once
// The signals that control the process (SIGTERM and SIGINT: stop; SIGHUP: reload) handled on
// one thread of their own, so that no other thread is ever interrupted by them.

#include <functional>

#include "base/result.h"

namespace qf {

enum class ControlSignal { Stop, Reload };

// Blocks the control signals in the calling thread and in every thread it starts later.
// Call first thing in main, before any thread exists.
void BlockControlSignals();

// Starts a thread that waits for control signals and calls `onSignal` for each one.
Status HandleControlSignals(std::function<void(ControlSignal signal)> onSignal);

}  // namespace qf
