/*
 * Builds PFOs and their editable copies. Each gets a fresh ID, and defaults supply the first
 * configuration. IsPFORunning reads the atomic status. Copies move configuration and static filter
 * lists under their locks.
 */
#include "engine/pfo.h"

#include "engine/engine_state.h"

namespace qf {

namespace {
// Pre-incremented, so IDs start at 1; being atomic, concurrent creations never share an ID.
std::atomic<uint64_t> lastPFOID{0};
}  // namespace

PFO::PFO(EngineState& engine) : engine(engine), ID(++lastPFOID) {}

bool IsRunningStatus(PFOStatus status) {
    // Idle, Starting, Started, Stopping and ErrorStopping all count as running.
    return status != PFOStatus::Stopped && status != PFOStatus::ErrorStarting;
}

bool IsPFORunning(const PFO& pfo) { return IsRunningStatus(pfo.Status.load()); }

PFOConfig PFODefaults::NewConfig() const {
    PFOConfig config;
    config.protocol = CheckTCP ? Protocol::TCP : Protocol::UDP;
    config.LocalIP = LocalIP;
    config.LocalPort = LocalPort;
    config.OLAddress = OLAddress;
    config.OLPort = OLPort;
    config.RemoteHost = RemoteHost;
    config.RemotePort = RemotePort;
    config.ExtraRemoteDestinations = ExtraRemoteDestinations;
    config.MaxSessions = MaxSessions;
    config.Bounce = CheckBounce;
    config.UDPSessionTimeout = UDPSessionTimeout;
    config.ForwardICMPForUDP = ForwardICMPForUDP;
    // Advanced options come from the defaults only when AutoApplyLatestAdvancedOptions is set.
    if (AutoApplyLatestAdvancedOptions) config.setAdvancedOptions(latestAdvancedOptions);
    return config;
}

PFOPtr CreatePFO(EngineState& engine) {
    auto pfo = std::make_shared<PFO>(engine);
    // The defaults are read while PFOListLock is held.
    std::lock_guard listLock(engine.pfos.PFOListLock);
    pfo->config = engine.defaults.NewConfig();
    return pfo;
}

PFOPtr CopyPFOForEditing(const PFO& source) {
    PFOPtr copy = CreatePFO(source.engine);
    CopyPFOConfiguration(*copy, source);
    copy->Enabled = source.Enabled.load();
    auto own = [](const RangeListPtr& list) {
        return list ? std::make_shared<const RangeList>(*list) : nullptr;
    };
    // The copy gets its own range lists, sharing no list pointer with the source.
    copy->filters = {own(copy->filters.AcceptRanges), own(copy->filters.RejectRanges)};
    return copy;
}

void CopyPFOConfiguration(PFO& to, const PFO& from) {
    {
        // scoped_lock takes both locks without deadlocking, whatever order other callers use.
        std::scoped_lock locks(to.ConfigLock, from.ConfigLock);
        to.config = from.config;
    }
    // Filters are copied under a separate lock, after the configuration.
    std::scoped_lock filters(to.FilterLock, from.FilterLock);
    to.filters = from.filters;
}

Text StartErrorText(const PFO& pfo) {
    // Stays empty outside ErrorStarting, even when StartError still holds an older reason.
    if (pfo.Status != PFOStatus::ErrorStarting) return {};
    std::lock_guard lock(pfo.ResolvedLock);
    return pfo.resolved.StartError;
}

}  // namespace qf
