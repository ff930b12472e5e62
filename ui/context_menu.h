#pragma once
// The PFO list's context menu for the selected rows, and the copy texts it offers: the local
// and remote address of each selected PFO and the web addresses of the enabled TCP ones.

#include <vector>

#include "engine/pfo.h"
#include "ui/menus.h"

namespace qf {

// One line per selected PFO, joined by "\r\n".
struct CopyTexts {
    Text localLines;
    Text remoteLines;
    Text urlLines;
};

// "address:port"; an address with ":" goes in brackets with its "%" written "%25"; an
// unspecified address becomes `standIn` (this machine's public address or host name).
Text AddressAndPort(TextView address, uint16_t port, TextView standIn);

// `selected` in list order.
CopyTexts BuildCopyTexts(const std::vector<PFOPtr>& selected, TextView standIn);

Menu PFOContextMenu(const TextCatalog& texts, const std::vector<PFOPtr>& selected,
                    const CopyTexts& copies);

}  // namespace qf
