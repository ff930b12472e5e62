// The filter page's hidden list fields come back from the browser: any text must decode
// within bounds, and a list that decodes must be one the page itself could have written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/codecs.h"
#include "web/range_list_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qf;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto list = DecodeRangeListField(Utf8ToText(input));
    if (!list) return 0;
    if (list->empty() || !list->back().low.isEmpty() || !list->back().high.isEmpty()) std::abort();
    for (size_t k = 0; k + 1 < list->size(); ++k)
        if ((*list)[k].low.isEmpty()) std::abort();
    if (DecodeRangeListField(EncodeRangeListField(*list)) != list) std::abort();
    return 0;
}
