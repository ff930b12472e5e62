#pragma once
// The address filters every new TCP connection and every UDP datagram passes before anything
// else is done for it, and the indexes they are tested with.

#include "engine/pfo.h"

namespace qf {

// False when the static filter (with EnableIPFilter) or the dynamic filter (with
// EnableDTFIPFilter) refuses the client. Any thread; takes ConfigLock, then FilterLock.
bool AdmittedByIPFilters(PFO& pfo, const SocketAddress& client);

// Builds the index of each of the PFO's lists that has none, outside FilterLock, so that no
// admission (on a relay loop, on the UDP listener) builds one. Called wherever lists are
// installed: at a start, by the dynamic filter, by a filter edit.
void IndexFilterLists(PFO& pfo);

}  // namespace qf
