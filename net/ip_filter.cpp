/*
 * Builds and tests accept and reject address filters. Range lists end in a terminator range whose
 * low address is empty, and every scan stops there. An address passes when the accept list has no
 * ranges or contains it, and no reject range contains it. RangeIndex turns a list into sorted,
 * merged key intervals for a binary-search lookup. ParseFilterText reads one range per line into
 * the two lists.
 */
#include "net/ip_filter.h"

#include <algorithm>

#include "base/text_tools.h"
#include "net/address.h"

namespace qf {
namespace {

constexpr TextView kEntryTrim = u" \t-+.";
constexpr TextView kBoundSeparators = u" -\t";

// The first range with an empty low address ends the used part of a list; everything from it on is
// ignored.
bool IsTerminator(const AddressRange& range) { return range.low.isEmpty(); }

// Calls `found` for the ranges before the terminator until it returns true.
template <class Predicate>
bool AnyUsedRange(const RangeList& list, Predicate found) {
    for (const AddressRange& range : list) {
        if (IsTerminator(range)) return false;
        if (found(range)) return true;
    }
    return false;
}

bool InAnyRange(const RangeList& list, const SocketAddress& address) {
    return AnyUsedRange(list,
                        [&](const AddressRange& range) { return RangeContains(range, address); });
}

}  // namespace

RangeListPtr MakeRangeList(std::vector<AddressRange> ranges) {
    // The appended default range is the terminator that the scans rely on.
    ranges.push_back(AddressRange{});
    return std::make_shared<const RangeList>(std::move(ranges));
}

size_t CountUsedRanges(const RangeList& list) {
    return static_cast<size_t>(std::find_if(list.begin(), list.end(), IsTerminator) - list.begin());
}

bool SameUsedRanges(const RangeList& a, const RangeList& b) {
    const size_t used = CountUsedRanges(a);
    // Only the ranges before each terminator are compared; whatever lies past it does not matter.
    return used == CountUsedRanges(b) && std::equal(a.begin(), a.begin() + used, b.begin());
}

bool RangeContains(const AddressRange& range, const SocketAddress& address) {
    return CompareAddresses(range.low, address, true) <= 0 &&
           CompareAddresses(address, range.high, true) <= 0;
}

bool TestAddress(const SocketAddress& address, const RangeList* accept, const RangeList* reject) {
    // An accept list that is null, empty or starts with the terminator accepts every address.
    const bool acceptHasRanges = accept && !accept->empty() && !IsTerminator(accept->front());
    if (acceptHasRanges && !InAnyRange(*accept, address)) return false;
    return !(reject && InAnyRange(*reject, address));
}

namespace {

RangeIndex::Key KeyOf(const SocketAddress& address) {
    RangeIndex::Key key{static_cast<uint16_t>(address.family()), {}, 0};
    if (address.isIPv4()) {
        const auto bytes = address.ipv4Bytes();  // network order: compares as the number does
        std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
    } else if (address.isIPv6()) {
        key.bytes = address.ipv6Bytes();
        key.scopeId = address.scopeId();
    }
    return key;
}

}  // namespace

RangeIndex::RangeIndex(const RangeList& list) {
    std::vector<std::pair<Key, Key>> ranges;
    AnyUsedRange(list, [&](const AddressRange& range) {
        hasRanges_ = true;
        const Key low = KeyOf(range.low), high = KeyOf(range.high);
        // A range whose low key lies above its high key is left out, but hasRanges_ is still set,
        // so an accept list holding only such ranges rejects every address.
        if (low <= high) ranges.emplace_back(low, high);
        return false;
    });
    std::sort(ranges.begin(), ranges.end());
    for (const auto& range : ranges) {
        if (!intervals_.empty() && range.first <= intervals_.back().second) {
            intervals_.back().second = std::max(intervals_.back().second, range.second);
        } else {
            intervals_.push_back(range);
        }
    }
}

bool RangeIndex::Contains(const SocketAddress& address) const {
    const Key key = KeyOf(address);
    // The last interval starting at or before the key is the only one that can hold it.
    auto after =
        std::upper_bound(intervals_.begin(), intervals_.end(), key,
                         [](const Key& k, const auto& interval) { return k < interval.first; });
    return after != intervals_.begin() && key <= std::prev(after)->second;
}

bool TestAddress(const SocketAddress& address, const RangeIndex* accept, const RangeIndex* reject) {
    if (accept && accept->hasRanges() && !accept->Contains(address)) return false;
    return !(reject && reject->Contains(address));
}

AddressRange ParseRangeText(TextView entry) {
    // Spaces, tabs, hyphens, plus signs and dots are trimmed from both ends, so a leading "-" or
    // "+" list marker is removed before the address is read.
    const TextView trimmed = TrimCharacters(entry, kEntryTrim);
    // The low bound ends at the first space, hyphen or tab. With none, the whole entry is one
    // address and the range holds just that address.
    const size_t cut = std::min(trimmed.find_first_of(kBoundSeparators), trimmed.size());
    const TextView lowText = trimmed.substr(0, cut);
    const TextView highText = TrimLeading(trimmed.substr(cut), kEntryTrim);
    const SocketAddress low = ParseAddress(lowText, false);
    return {low, highText.empty() ? low : ParseAddress(highText, false)};
}

Text FormatRangeText(const AddressRange& range) {
    return FormatAddress(range.low) + u" - " + FormatAddress(range.high);
}

FilterLists ParseFilterText(TextView text) {
    std::vector<AddressRange> accept, reject;
    size_t lineStart = 0;
    // The <= also visits the text after the last line break. A "\r\n" pair yields an empty line
    // between its two characters, which is skipped.
    while (lineStart <= text.size()) {
        const size_t lineEnd = std::min(text.find_first_of(u"\r\n", lineStart), text.size());
        const TextView line = TrimLeading(text.substr(lineStart, lineEnd - lineStart), u" \t");
        lineStart = lineEnd + 1;
        // Lines starting with "#" or "/" are comments; a line starting with "-" goes to the reject
        // list, and any other line to the accept list.
        if (line.empty() || line.front() == u'#' || line.front() == u'/') continue;
        (line.front() == u'-' ? reject : accept).push_back(ParseRangeText(line));
    }
    const auto acceptEntries = static_cast<int64_t>(accept.size());
    const auto rejectEntries = static_cast<int64_t>(reject.size());
    return {MakeRangeList(std::move(accept)), MakeRangeList(std::move(reject)), acceptEntries,
            rejectEntries};
}

}  // namespace qf
