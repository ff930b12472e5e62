#pragma once
// The ranges of a PFO's numbers, in one place. The options dialog and page refuse a typed value
// outside them; reading a stored or pasted record keeps every number within what it may hold,
// so that a damaged or hand-made record cannot wrap a port or turn a negative interval into
// weeks. Reading keeps the values that the forms refuse but older records hold with a meaning
// of their own: port 0 (none, or the system's choice), MaxSessions 0 (every session refused)
// and DTFIPInterval 0 (the filter file read at every pass).

#include <cstdint>

#include "base/text.h"
#include "engine/pfo_config.h"

namespace qf {

// A listening or destination port typed in a form; an Outbound-Local port may also be 0.
inline constexpr int32_t kLowestPort = 1;
inline constexpr int32_t kHighestPort = 65535;
inline constexpr int32_t kMinMaxSessions = 1;
inline constexpr int32_t kMaxMaxSessions = INT32_MAX;
// Milliseconds; for a UDP PFO.
inline constexpr int32_t kMinUDPSessionTimeout = 1000;
inline constexpr int32_t kMaxUDPSessionTimeout = INT32_MAX;
// Milliseconds: from ten milliseconds to a day; an empty field gives the default.
inline constexpr int32_t kMinDTFIPInterval = 10;
inline constexpr int32_t kMaxDTFIPInterval = 86400000;
inline constexpr int32_t kDefaultDTFIPInterval = 10000;

// The most PFOs the list holds: far above any real list, yet a settings file or a paste made
// of bare markers cannot ask for gigabytes.
inline constexpr int kMaxPFOs = 10000;
// "At most 10000 PFOs can exist: 3 more were not read."
Text DescribePFOsLeftOut(int leftOut);

// A number read from a record, cut toward zero and kept in the range reading allows.
uint16_t ReadPortNumber(double value);
int32_t ReadMaxSessions(double value);
int32_t ReadUDPSessionTimeout(double value);
int32_t ReadDTFIPInterval(double value);
// The same for the numbers of a configuration read whole (the older binary settings file).
void KeepReadNumbersInRange(PFOConfig& config);

}  // namespace qf
