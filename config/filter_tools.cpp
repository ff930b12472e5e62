/*
 * Holds the editor actions of the IP filter page and converts between the editor's "low - high"
 * range texts and RangeLists. FilterTools works on a FilterFields value the caller owns and
 * reports every outcome through the MessageBoxes it was given. Resolve is the common first step of
 * ReverseResolve, CopyToFilters and TestUsingFilters: it overwrites the host name field with the
 * resolved address text before they go on. Profiles are loaded and saved through the filter_files
 * functions, and lists are rebuilt from the texts on screen each time they are needed.
 */
#include "config/filter_tools.h"

#include <algorithm>

#include "base/text_tools.h"
#include "config/value_codecs.h"
#include "net/address.h"
#include "platform/name_lookup.h"

namespace qf {
namespace {

// An all-zero address of either family counts as null; an address of any other family never does.
bool IsNullAddress(const SocketAddress& address) {
    if (address.isIPv4()) return address.ipv4Bytes() == std::array<uint8_t, 4>{};
    return address.isIPv6() && address.ipv6Bytes() == std::array<uint8_t, 16>{};
}

}  // namespace

// Only the first CountUsedRanges(list) entries are listed.
std::vector<Text> RangeTexts(const RangeList& list) {
    std::vector<Text> texts;
    for (size_t k = 0; k < CountUsedRanges(list); ++k) texts.push_back(FormatRangeText(list[k]));
    return texts;
}

// Each text is parsed on its own, and MakeRangeList then builds one list from all the parsed
// ranges.
RangeListPtr BuildRangeList(const std::vector<Text>& rangeTexts) {
    std::vector<AddressRange> ranges;
    for (const Text& text : rangeTexts) ranges.push_back(ParseRangeText(text));
    return MakeRangeList(std::move(ranges));
}

void FilterTools::AddRange(RangeSide& side) {
    const TextView fromText = TrimCharacters(side.from, kBlankCharacters);
    const TextView toText = TrimCharacters(side.to, kBlankCharacters);
    // Text that is no address would read as the highest address and open the range wide.
    for (TextView bound : {fromText, toText}) {
        // Blank bounds pass this check; the null-address test below deals with them.
        if (bound.empty() || IsNumericAddressText(bound)) continue;
        Text message = texts_.Program(ProgramText::RangeBoundNotAddress);
        // Control characters in the bound are replaced before the text is put into the message.
        ReplaceAll(message, u"%s", ReplaceControlCharacters(bound));
        boxes_.Show({message, texts_.General(GeneralText::InvalidValue)});
        return;
    }
    // A bound left blank parses to the null address, which the next test refuses.
    SocketAddress from = ParseAddress(fromText, true), to = ParseAddress(toText, true);
    if (IsNullAddress(from) || IsNullAddress(to)) {
        boxes_.Show(
            {texts_.Program(ProgramText::NullAddressInRange), texts_.Program(ProgramText::Nope)});
        return;
    }
    if (CompareAddresses(from, to, true) > 0) std::swap(from, to);
    const Text text = FormatRangeText({from, to});
    // Duplicates are found by exact comparison of the formatted text, so the same range entered in
    // either order is added once.
    if (std::find(side.ranges.begin(), side.ranges.end(), text) == side.ranges.end())
        side.ranges.push_back(text);
}

std::optional<SocketAddress> FilterTools::Resolve(FilterFields& fields) {
    // Both texts come from the catalogue, and every message the resolver reports goes to boxes_
    // with no caption.
    const NameErrorReporter reporter{texts_.General(GeneralText::NoHostName),
                                     texts_.General(GeneralText::UnableToResolve),
                                     [this](const Text& message) {
                                         boxes_.Show({message, {}});
                                     }};
    // A blank host name is reported here and never reaches the resolver.
    if (IsBlankText(fields.hostName)) {
        reporter.show(reporter.missingNameText);
        return std::nullopt;
    }
    // The MAC-based binding preference is passed on to the resolver. A blank result means
    // resolution failed, and the field is left as it was.
    const Text resolved = engine_.resolver.ResolveHostSpec(
        fields.hostName, false, engine_.preferences.EnableMACBasedBinding, nullptr, &reporter);
    if (IsBlankText(resolved)) return std::nullopt;
    // The field is overwritten with the resolved text before it is parsed, so the callers below
    // see the address in the editor.
    fields.hostName = resolved;
    return ParseAddress(resolved, true);
}

// On success the host name passes through two stages: first the resolved address, then the name
// found for it.
void FilterTools::ReverseResolve(FilterFields& fields) {
    const auto address = Resolve(fields);
    if (!address) return;
    const auto name = LookupAddressName(*address);
    if (name) {
        fields.hostName = Utf8ToText(*name);
        return;
    }
    // The failure message lists the address and the lookup's error detail on separate lines.
    boxes_.Show({texts_.General(GeneralText::UnableToReverseResolve) + u"\n" +
                     FormatAddress(*address) + u"\n" + Utf8ToText(name.error().detail),
                 {}});
}

void FilterTools::CopyToFilters(FilterFields& fields) {
    if (!Resolve(fields)) return;
    // Only the From and To fields are filled; nothing is added to either list until AddRange runs.
    for (RangeSide* side : {&fields.accept, &fields.reject})
        side->from = side->to = fields.hostName;
}

void FilterTools::TestUsingFilters(FilterFields& fields) {
    const auto address = Resolve(fields);
    if (!address) return;
    // The lists are built from the texts being edited now, not from a saved profile.
    const bool passed = TestAddress(*address, BuildRangeList(fields.accept.ranges).get(),
                                    BuildRangeList(fields.reject.ranges).get());
    boxes_.Show({texts_.General(passed ? GeneralText::Passed : GeneralText::Failed),
                 FormatAddress(*address), passed ? MessageTone::Good : MessageTone::Bad});
}

// A declined confirmation leaves every field unchanged.
void FilterTools::ClearAll(FilterFields& fields) {
    if (boxes_.Confirm(texts_.Program(ProgramText::ClearEverything))) fields = {};
}

void FilterTools::LoadProfile(FilterFields& fields, TextView path, const PathContext& context) {
    const FilterFileReading reading = ReadFilterFile(path, context);
    // An unreadable file leaves the fields untouched.
    if (!reading.lists) {
        boxes_.Show({texts_.General(GeneralText::UnableToOpenForReading),
                     texts_.General(GeneralText::ErrorOccurred)});
        return;
    }
    // A problem is shown by its enum number, but whatever ranges were read are still loaded.
    if (reading.problem != FilterFileProblem::None) {
        const Text code = FormatIntegerText(static_cast<int32_t>(reading.problem));
        boxes_.Show({texts_.General(GeneralText::ErrorOccurred) + u": " + code, {}});
    }
    fields.accept.ranges = RangeTexts(*reading.lists->accept);
    fields.reject.ranges = RangeTexts(*reading.lists->reject);
}

// The lists are rebuilt from the current texts, so a text that does not parse is saved however
// ParseRangeText reads it.
void FilterTools::SaveProfile(const FilterFields& fields, TextView path, const PathContext& context,
                              const ProfileHeader& header) {
    const RangeListPtr accept = BuildRangeList(fields.accept.ranges);
    const RangeListPtr reject = BuildRangeList(fields.reject.ranges);
    if (WriteFilterProfile(path, context, accept.get(), reject.get(), header)) return;
    boxes_.Show({texts_.Program(ProgramText::UnableToCreateFile),
                 texts_.General(GeneralText::ErrorOccurred)});
}

}  // namespace qf
