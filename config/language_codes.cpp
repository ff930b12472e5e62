/*
 * Maps the built-in language indexes 0..15 to their two-letter codes and back, using one fixed
 * table in index order.
 */
#include "config/language_codes.h"

#include <array>

#include "base/text_tools.h"

namespace qf {
namespace {

constexpr std::array<TextView, kBuiltInLanguages> kCodes = {
    u"en", u"af", u"nl", u"de", u"it", u"fr", u"es", u"pt",
    u"ro", u"hu", u"sv", u"pl", u"cs", u"ru", u"ja", u"zh"};

}  // namespace

std::span<const TextView> LanguageCodes() { return kCodes; }

TextView LanguageCode(int index) {
    if (index < 0 || index >= kBuiltInLanguages) return {};
    return kCodes[static_cast<size_t>(index)];
}

std::optional<int> FindLanguageIndex(TextView code) {
    for (int index = 0; index < kBuiltInLanguages; ++index) {
        // A linear search that ignores ASCII case, so "EN" gives 0. Any code not in the table
        // gives nothing.
        if (EqualsIgnoringAsciiCase(code, kCodes[static_cast<size_t>(index)])) return index;
    }
    return std::nullopt;
}

}  // namespace qf
