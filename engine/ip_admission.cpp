#include "engine/ip_admission.h"

namespace qf {
namespace {

enum ListSlot { StaticAccept, StaticReject, DynamicAccept, DynamicReject, kSlots };

// The lists are immutable once installed: holding them and their indexes lets the test run
// without FilterLock, so a long list never holds up a reload or another listener. An index is
// built once per installed list, outside the lock, by the first admission that meets it.
struct FilterSnapshot {
    std::array<RangeListPtr, kSlots> lists;
    std::array<RangeIndexPtr, kSlots> indexes;
};

FilterSnapshot TakeSnapshot(PFO& pfo) {
    FilterSnapshot snapshot{};
    bool staticEnabled, dynamicEnabled;
    {
        std::lock_guard lock(pfo.ConfigLock);
        staticEnabled = pfo.config.EnableIPFilter;
        dynamicEnabled = pfo.config.EnableDTFIPFilter;
    }
    if (!staticEnabled && !dynamicEnabled) return snapshot;
    bool stale = false;
    {
        std::lock_guard lock(pfo.FilterLock);
        if (staticEnabled) {
            snapshot.lists[StaticAccept] = pfo.filters.AcceptRanges;
            snapshot.lists[StaticReject] = pfo.filters.RejectRanges;
        }
        if (dynamicEnabled) {
            snapshot.lists[DynamicAccept] = pfo.dynamicFilters.AcceptRanges;
            snapshot.lists[DynamicReject] = pfo.dynamicFilters.RejectRanges;
        }
        for (int slot = 0; slot < kSlots; ++slot) {
            const auto& cached = pfo.filterIndexes[slot];
            if (cached.list == snapshot.lists[slot])
                snapshot.indexes[slot] = cached.index;
            else if (snapshot.lists[slot])
                stale = true;
        }
    }
    if (!stale) return snapshot;
    for (int slot = 0; slot < kSlots; ++slot)
        if (snapshot.lists[slot] && !snapshot.indexes[slot])
            snapshot.indexes[slot] = std::make_shared<const RangeIndex>(*snapshot.lists[slot]);
    std::lock_guard lock(pfo.FilterLock);
    for (int slot = 0; slot < kSlots; ++slot)
        if (snapshot.lists[slot])
            pfo.filterIndexes[slot] = {snapshot.lists[slot], snapshot.indexes[slot]};
    return snapshot;
}

}  // namespace

bool AdmittedByIPFilters(PFO& pfo, const SocketAddress& client) {
    const FilterSnapshot s = TakeSnapshot(pfo);
    return TestAddress(client, s.indexes[StaticAccept].get(), s.indexes[StaticReject].get()) &&
           TestAddress(client, s.indexes[DynamicAccept].get(), s.indexes[DynamicReject].get());
}

}  // namespace qf
