// Any form data, urlencoded or multipart, must decode without reading or writing out of
// bounds, and its index must answer alike; the first bytes choose the field name and the
// prefix flag.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/form_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qf;
    if (size < 2) return 0;
    const size_t nameLength = data[0] % 12;
    const bool prefixed = data[1] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string_view name = rest.substr(0, std::min(nameLength, rest.size()));
    const std::string_view form = rest.substr(name.size());
    std::string suffix;
    GetUrlencodedField(form, name, prefixed, &suffix);
    GetMultipartField(form, name, prefixed, &suffix);
    // The index a page reads its form through answers as reading the form whole does.
    const Text textForm = Utf8ToText(form);
    const Text textName = Utf8ToText(name);
    Text wholeSuffix, indexedSuffix;
    const Text whole = GetFormField(textForm, textName, prefixed, &wholeSuffix);
    const IndexedForm indexed(textForm);
    if (GetFormField(textForm, textName, prefixed, &indexedSuffix) != whole ||
        indexedSuffix != wholeSuffix)
        __builtin_trap();
    return 0;
}
