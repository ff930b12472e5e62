#include "engine/ip_admission.h"

namespace qf {
namespace {

enum ListSlot { StaticAccept, StaticReject, DynamicAccept, DynamicReject, kSlots };

// The lists are immutable once installed: holding them and their indexes lets the test run
// without FilterLock, so a long list never holds up a reload or another listener.
struct FilterSnapshot {
    std::array<RangeListPtr, kSlots> lists;
    std::array<RangeIndexPtr, kSlots> indexes;
};

// Under FilterLock.
std::array<RangeListPtr, kSlots> InstalledLists(const PFO& pfo) {
    return {pfo.filters.AcceptRanges, pfo.filters.RejectRanges, pfo.dynamicFilters.AcceptRanges,
            pfo.dynamicFilters.RejectRanges};
}

FilterSnapshot TakeSnapshot(PFO& pfo) {
    FilterSnapshot snapshot{};
    bool staticEnabled, dynamicEnabled;
    {
        std::lock_guard lock(pfo.ConfigLock);
        staticEnabled = pfo.config.EnableIPFilter;
        dynamicEnabled = pfo.config.EnableDTFIPFilter;
    }
    if (!staticEnabled && !dynamicEnabled) return snapshot;
    std::lock_guard lock(pfo.FilterLock);
    const auto lists = InstalledLists(pfo);
    for (int slot = 0; slot < kSlots; ++slot) {
        const bool enabled = slot < DynamicAccept ? staticEnabled : dynamicEnabled;
        if (!enabled) continue;
        snapshot.lists[slot] = lists[slot];
        if (pfo.filterIndexes[slot].list == lists[slot])
            snapshot.indexes[slot] = pfo.filterIndexes[slot].index;
    }
    return snapshot;
}

// A list installed a moment ago may not be indexed yet: it is walked, which builds nothing.
bool TestPair(const FilterSnapshot& s, ListSlot accept, ListSlot reject,
              const SocketAddress& client) {
    const auto indexed = [&](ListSlot slot) { return !s.lists[slot] || s.indexes[slot]; };
    if (indexed(accept) && indexed(reject))
        return TestAddress(client, s.indexes[accept].get(), s.indexes[reject].get());
    return TestAddress(client, s.lists[accept].get(), s.lists[reject].get());
}

}  // namespace

bool AdmittedByIPFilters(PFO& pfo, const SocketAddress& client) {
    const FilterSnapshot s = TakeSnapshot(pfo);
    return TestPair(s, StaticAccept, StaticReject, client) &&
           TestPair(s, DynamicAccept, DynamicReject, client);
}

void IndexFilterLists(PFO& pfo) {
    std::array<RangeListPtr, kSlots> unindexed;
    {
        std::lock_guard lock(pfo.FilterLock);
        unindexed = InstalledLists(pfo);
        for (int slot = 0; slot < kSlots; ++slot)
            if (pfo.filterIndexes[slot].list == unindexed[slot]) unindexed[slot] = nullptr;
    }
    std::array<RangeIndexPtr, kSlots> built;
    for (int slot = 0; slot < kSlots; ++slot)
        if (unindexed[slot]) built[slot] = std::make_shared<const RangeIndex>(*unindexed[slot]);
    std::lock_guard lock(pfo.FilterLock);
    const auto lists = InstalledLists(pfo);
    for (int slot = 0; slot < kSlots; ++slot) {
        // A list replaced meanwhile is left to the call of the one who replaced it.
        if (built[slot] && lists[slot] == unindexed[slot])
            pfo.filterIndexes[slot] = {unindexed[slot], built[slot]};
        else if (!lists[slot])
            pfo.filterIndexes[slot] = {};
    }
}

}  // namespace qf
