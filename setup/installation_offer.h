#pragma once
// Whether to offer the installation at start, and with which question.

#include "base/string_ids.h"
#include "base/text.h"
#include "setup/install_places.h"

namespace qf {

struct OfferDecision {
    bool ask = false;  // false: this is the installed copy, run it
    GeneralText question = GeneralText::InstallQuestion;
};

// The installed copy of this version never asks. Another copy asks to re-install when this
// version is installed elsewhere, to install "version x" over an earlier version's
// installation, else plainly to install.
OfferDecision DecideInstallationOffer(const std::string& executablePath,
                                      const EnvironmentLookup& environment);

}  // namespace qf
