#pragma once
// The PFO identifier as the pages write and read it.

#include <cstdint>

#include "base/text.h"
#include "engine/engine_state.h"

namespace qf {

// Uppercase hexadecimal: 16 digits, or the low 8 when the upper 8 are all zero.
Text FormatPFOID(uint64_t id);
// Only the characters of "-0123456789ABCDEFabcdef" count, read as hexadecimal; 0 (none) when
// nothing reads.
uint64_t ReadPFOID(TextView text);
// The PFO of the list with `id`; null when there is none (it was deleted, or the program
// restarted since the page was made).
PFOPtr FindPFO(EngineState& engine, uint64_t id);

}  // namespace qf
