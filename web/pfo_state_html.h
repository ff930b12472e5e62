#pragma once
// A PFO's on/off and status cells as the main page and the status feed write them.

#include "base/text_catalog.h"
#include "engine/pfo.h"

namespace qf {

// "<span class="Started">Enabled</span>", or the class "Stopped" with "Disabled".
Text OnOffHtml(const TextCatalog& texts, bool enabled);
// "<span class="Started"><b>Status:</b> Started" + `detail` (HTML) + "</span>"; the class
// follows the status (Starting, Started, else Stopped). A PFO that failed to start says why.
Text StatusHtml(const TextCatalog& texts, const PFO& pfo, TextView detail);

}  // namespace qf
