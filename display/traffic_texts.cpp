/*
 * Formats one PFO's traffic for the main window from its shown rates and its atomic counters.
 */
#include "display/traffic_texts.h"

#include <fmt/format.h>

#include "config/display_formats.h"
#include "display/traffic_sampler.h"

namespace qf {

TrafficTexts FormatTraffic(const PFO& pfo, bool inBits) {
    const ShownRates rates = ShownTrafficRates(pfo);
    // The session column uses the combined shown rate, so it reads zero while the PFO has no
    // session; byte totals are cast to signed for FormatByteSize.
    return {
        .sessions =
            AsciiText(fmt::format("{}/{} (", pfo.SessionCount.load(), pfo.TotalSessions.load())) +
            FormatDataRate(rates.combined(), inBits) + u")",
        .clientRate = FormatDataRate(rates.client, inBits),
        .serverRate = FormatDataRate(rates.server, inBits),
        .clientBytes = FormatByteSize(static_cast<int64_t>(pfo.ClientBytes.load())),
        .serverBytes = FormatByteSize(static_cast<int64_t>(pfo.ServerBytes.load())),
    };
}

}  // namespace qf
