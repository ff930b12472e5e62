#pragma once
// The words a person sees for a PFO's status, shared by the window and the web pages.

#include "base/text_catalog.h"
#include "engine/pfo.h"

namespace qf {

// ErrorStarting reads "Stopped" while the PFO is disabled: it will not be retried.
Text StatusText(const TextCatalog& texts, PFOStatus status, bool enabled);

}  // namespace qf
