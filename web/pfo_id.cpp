/*
 * Formats PFO ids as uppercase hexadecimal, reads them back from form text, and finds a PFO by id
 * in the engine's list under the list lock.
 */
#include "web/pfo_id.h"

#include <fmt/format.h>

#include "web/codecs.h"

namespace qf {

Text FormatPFOID(uint64_t id) {
    // For example, 42 gives "0000002A", and 0x100000000 gives "0000000100000000".
    return AsciiText(id >> 32 ? fmt::format("{:016X}", id) : fmt::format("{:08X}", id));
}

uint64_t ReadPFOID(TextView text) {
    bool negative = false;
    bool digits = false;
    uint64_t value = 0;
    for (const char16_t c : text) {
        // Each '-' before the first digit flips the sign, and later ones are skipped.
        if (c == u'-' && !digits) {
            negative = !negative;
            continue;
        }
        const int digit = c < 0x80 ? HexDigitValue(char(c)) : -1;
        if (digit < 0) continue;
        digits = true;
        // More digits than an id has cannot name a PFO.
        if (value >> 60) return 0;
        value = value * 16 + uint64_t(digit);
    }
    // A negative value wraps, so "-1" reads as 0xFFFFFFFFFFFFFFFF.
    return negative ? 0 - value : value;
}

PFOPtr FindPFO(EngineState& engine, uint64_t id) {
    if (id == 0) return nullptr;
    // The list is held locked while it is searched.
    std::lock_guard lock(engine.pfos.PFOListLock);
    for (const PFOPtr& pfo : engine.pfos.Items())
        if (pfo->ID == id) return pfo;
    return nullptr;
}

}  // namespace qf
