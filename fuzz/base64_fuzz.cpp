// Any text must decode without reading or writing out of bounds, and bytes must survive an
// encode and decode round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qf;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string decoded = Base64Decode(input);
    if (decoded.size() > size) std::abort();
    if (Base64Decode(Base64Encode(input)) != input) std::abort();
    if (HexDecode(HexEncode(input, true)) != input) std::abort();
    return 0;
}
