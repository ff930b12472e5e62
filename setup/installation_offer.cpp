/*
 * Picks the start-up question from install records in order: one naming this executable asks
 * nothing, this version's asks to re-install, a 1.1 or 1.0 record asks to install over it.
 */
#include "setup/installation_offer.h"

#include "config/product.h"
#include "platform/files.h"

namespace qf {

OfferDecision DecideInstallationOffer(const std::string& executablePath,
                                      const EnvironmentLookup& environment) {
    if (FindRecordOf(executablePath, environment)) return {false, {}};
    if (FindInstallRecord(kProductVersion, environment))
        return {true, GeneralText::ReinstallQuestion};
    for (TextView earlier : {TextView(u"1.1"), TextView(u"1.0")})
        if (FindInstallRecord(earlier, environment))
            return {true, GeneralText::InstallVersionQuestion};
    return {true, GeneralText::InstallQuestion};
}

}  // namespace qf
