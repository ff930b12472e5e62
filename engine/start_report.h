#pragma once
// What an administrator of a headless program must learn about starts: one line when a PFO
// cannot start for a reason not yet told, one when it starts after having failed. Retries for
// the same reason stay quiet.

#include "base/text.h"

namespace qf {

struct PFO;

// Implemented by the program (standard error and the debug log). Called from worker threads
// and the reconciler's thread.
class StartReportSink {
  public:
    virtual ~StartReportSink() = default;
    virtual void Report(const Text& line) = 0;
};

// After a start attempt ended (the PFO is ErrorStarting or running): reports what changed.
void ReportStartOutcome(PFO& pfo);

}  // namespace qf
