/*
 * Implements the shared text helpers on UTF-16 code units. Every set test goes through Contains, a
 * linear search, so each character costs the set's length. The trims return views into the
 * caller's text, so they must not outlive it. The case helpers change only A–Z and a–z.
 */
#include "base/text_tools.h"

#include <algorithm>

namespace qf {
namespace {

bool Contains(TextView set, char16_t c) { return set.find(c) != TextView::npos; }

}  // namespace

bool IsBlankText(TextView text) {
    return text.find_first_not_of(kBlankCharacters) == TextView::npos;
}

Text KeepOnlyCharacters(TextView text, TextView set) {
    Text kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [set](char16_t c) { return Contains(set, c); });
    return kept;
}

// Tab, line feed and carriage return count as controls too, so a caller that wants to keep them
// passes them in `allowed`.
bool IsControlCharacter(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool HoldsControlCharacter(TextView text, TextView allowed) {
    return std::any_of(text.begin(), text.end(), [allowed](char16_t c) {
        return IsControlCharacter(c) && !Contains(allowed, c);
    });
}

Text ReplaceControlCharacters(TextView text, TextView allowed) {
    Text replaced(text);
    for (char16_t& c : replaced)
        if (IsControlCharacter(c) && !Contains(allowed, c)) c = 0xFFFD;
    return replaced;
}

Text RemoveCharacters(TextView text, TextView set) {
    Text kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [set](char16_t c) { return !Contains(set, c); });
    return kept;
}

Text TakeToken(Text& remainder, TextView delimiters) {
    // When there is no delimiter, `end` is npos: substr then takes the whole text and erase clears
    // it. For example, "a,b" with "," returns "a" and leaves "b".
    const size_t end = remainder.find_first_of(delimiters);
    Text token = remainder.substr(0, end);
    remainder.erase(0, end == Text::npos ? Text::npos : end + 1);
    return token;
}

void ReplaceAll(Text& text, TextView from, TextView to) {
    // An empty `from` is found at every position, so with an empty `to` the loop would never
    // advance.
    if (from.empty()) return;
    // The search resumes after the inserted text. For example, "aa" with "a" replaced by "aa"
    // becomes "aaaa" and stops.
    for (size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

TextView TrimCharacters(TextView text, TextView set) {
    const size_t first = text.find_first_not_of(set);
    // A text made only of set characters gives an empty view.
    if (first == TextView::npos) return {};
    return TrimTrailingCharacters(text.substr(first), set);
}

TextView TrimLeading(TextView text, TextView set) {
    // min turns npos (every character is in the set) into size(), giving an empty view.
    return text.substr(std::min(text.find_first_not_of(set), text.size()));
}

TextView TrimTrailingCharacters(TextView text, TextView set) {
    const size_t last = text.find_last_not_of(set);
    return last == TextView::npos ? TextView{} : text.substr(0, last + 1);
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

Text AsciiLowerText(TextView text) {
    Text lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    return lower;
}

Text AsciiUpperText(TextView text) {
    Text upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

bool EqualsIgnoringAsciiCase(TextView a, TextView b) {
    // The four-iterator form returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace qf
