/*
 * Cuts the fractional part of each number read from a stored or pasted PFO record toward zero and
 * clamps it to the ranges in pfo_limits.h, and words the notice about PFOs left out beyond
 * kMaxPFOs.
 */
#include "config/pfo_limits.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace qf {
namespace {

double CutAndClamp(double value, double lowest, double highest) {
    // A NaN would pass through std::clamp unchanged, so it becomes the lowest value instead.
    if (std::isnan(value)) return lowest;
    return std::clamp(std::trunc(value), lowest, highest);
}

}  // namespace

Text DescribePFOsLeftOut(int leftOut) {
    return Utf8ToText(
        fmt::format("At most {} PFOs can exist: {} more were not read.", kMaxPFOs, leftOut));
}

uint16_t ReadPortNumber(double value) {
    // Clamps to 0, not kLowestPort: -3 becomes 0 and 70000.9 becomes 65535.
    return static_cast<uint16_t>(CutAndClamp(value, 0, kHighestPort));
}

int32_t ReadMaxSessions(double value) {
    return static_cast<int32_t>(CutAndClamp(value, 0, kMaxMaxSessions));
}

int32_t ReadUDPSessionTimeout(double value) {
    return static_cast<int32_t>(CutAndClamp(value, kMinUDPSessionTimeout, kMaxUDPSessionTimeout));
}

// Only an interval of exactly 0 keeps its meaning; a negative one is the shortest.
int32_t ReadDTFIPInterval(double value) {
    // Any value that truncates to zero counts: 0.7 stays 0, while 5 becomes 10.
    if (std::trunc(value) == 0) return 0;
    return static_cast<int32_t>(CutAndClamp(value, kMinDTFIPInterval, kMaxDTFIPInterval));
}

void KeepReadNumbersInRange(PFOConfig& config) {
    config.MaxSessions = ReadMaxSessions(config.MaxSessions);
    config.UDPSessionTimeout = ReadUDPSessionTimeout(config.UDPSessionTimeout);
    config.DTFIPInterval = ReadDTFIPInterval(config.DTFIPInterval);
}

}  // namespace qf
