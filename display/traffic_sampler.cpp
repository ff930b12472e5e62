/*
 * Takes each 100 ms sample under the PFO list lock. For every PFO, its two direction histories
 * sample the byte counters. Rows whose rates, session counts or display unit changed are
 * collected, along with the sums over all PFOs.
 */
#include "display/traffic_sampler.h"

#include <utility>

namespace qf {
namespace {

// Samples both directions; true when the PFO's row shows something new.
bool SamplePFO(PFO& pfo, bool restartAll) {
    TrafficRates& rates = pfo.Rates;
    const uint32_t resets = pfo.StatisticsResets;
    // A statistics reset since the last sample restarts both histories, as does a restart
    // requested for every PFO.
    const bool restart = restartAll || resets != rates.resetsSeen;
    rates.resetsSeen = resets;
    bool changed = rates.server.Sample(pfo.ServerBytes, restart);
    changed |= rates.client.Sample(pfo.ClientBytes, restart);
    const int32_t sessions = pfo.SessionCount, total = pfo.TotalSessions;
    if (sessions != rates.shownSessions || total != rates.shownTotal) {
        rates.shownSessions = sessions;
        rates.shownTotal = total;
        changed = true;
    }
    return changed;
}

}  // namespace

ShownRates ShownTrafficRates(const PFO& pfo) {
    if (pfo.SessionCount <= 0) return {};
    return {pfo.Rates.client.BytesPerSecond(), pfo.Rates.server.BytesPerSecond()};
}

TrafficSample TrafficSampler::Sample(EngineState& engine, bool inBits) {
    const bool unitChanged = lastInBits_ != inBits;
    lastInBits_ = inBits;
    // Clears the request, so only this one sample starts afresh.
    const bool restart = std::exchange(restart_, false);
    TrafficSample sample;
    std::lock_guard lock(engine.pfos.PFOListLock);
    for (const PFOPtr& pfo : engine.pfos.Items()) {
        // SamplePFO comes first in the condition, so every PFO is still sampled when the unit
        // changed.
        if (SamplePFO(*pfo, restart) || unitChanged) sample.changedRows.push_back(pfo);
        sample.totalSessions += pfo->Rates.shownSessions;
        sample.collectiveBytesPerSecond += ShownTrafficRates(*pfo).combined();
    }
    return sample;
}

}  // namespace qf
