/*
 * Reports a PFO's start outcome to the engine's sink only when it changes: a new start error, or a
 * successful start after a reported error, becomes one line naming the PFO.
 */
#include "engine/start_report.h"

#include <string>

#include "engine/engine_state.h"

namespace qf {
namespace {

Text PFOName(const PFO& pfo) {
    std::lock_guard lock(pfo.ConfigLock);
    const PFOConfig& c = pfo.config;
    return Text(c.protocol == Protocol::UDP ? u"PFO UDP " : u"PFO TCP ") + c.LocalIP + u" port " +
           Utf8ToText(std::to_string(c.LocalPort));
}

}  // namespace

void ReportStartOutcome(PFO& pfo) {
    Text outcome;
    {
        std::lock_guard lock(pfo.ResolvedLock);
        PFOResolution& r = pfo.resolved;
        if (pfo.Status == PFOStatus::ErrorStarting) {
            if (r.StartError == r.ReportedStartError) return;
            r.ReportedStartError = r.StartError;
            outcome = u" cannot start: " + r.StartError;
        } else if (IsPFORunning(pfo) && !r.ReportedStartError.empty()) {
            // Clearing this means a later failure is reported again, even for the same reason.
            r.ReportedStartError.clear();
            outcome = u" started";
        } else {
            return;
        }
    }
    // The line is sent after the resolved lock is released.
    if (StartReportSink* sink = pfo.engine.startReports) sink->Report(PFOName(pfo) + outcome);
}

}  // namespace qf
