/*
 * Tests the address filter. Text entries become AddressRange values, ranges form lists that end in
 * a terminator, and TestAddress admits a client by checking an accept list and a reject list. Each
 * admission case runs twice: once against the RangeList itself and once against a RangeIndex built
 * from it. A randomized test checks that the two always agree. ParseFilterText is covered for how
 * a whole filter file splits into the two lists and what it counts.
 */
#include "net/ip_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "net/address.h"

namespace qf {
namespace {

using Entries = std::optional<std::vector<TextView>>;  // nullopt: the list is absent

// An absent list becomes a null pointer, which TestAddress treats as no list at all. An engaged
// but empty vector still becomes a list, holding only the terminator.
RangeListPtr ListOf(const Entries& entries) {
    if (!entries) return nullptr;
    std::vector<AddressRange> ranges;
    for (TextView entry : *entries) ranges.push_back(ParseRangeText(entry));
    return MakeRangeList(std::move(ranges));
}

// The ranges before the terminator, as the dialog lists them.
std::vector<std::string> UsedRangeTexts(const RangeList& list) {
    // CountUsedRanges stops at the first terminator, so ranges after it are not listed.
    std::vector<std::string> texts;
    for (size_t k = 0; k < CountUsedRanges(list); ++k)
        texts.push_back(TextToUtf8(FormatRangeText(list[k])));
    return texts;
}

// In the case tables, {} leaves a list absent and {{}} gives an empty one; either way the list
// admits everyone.
struct FilterCase {
    const char* what;
    Entries accept;
    Entries reject;
    TextView address;
    bool admitted;
};

template <size_t N>
void ExpectAdmissions(const FilterCase (&cases)[N]) {
    for (const FilterCase& c : cases) {
        const RangeListPtr accept = ListOf(c.accept), reject = ListOf(c.reject);
        const SocketAddress address = ParseAddress(c.address, false);
        EXPECT_EQ(TestAddress(address, accept.get(), reject.get()), c.admitted) << c.what;
        // The index is built only for a present list, so an absent list stays a null pointer in
        // both runs.
        const auto acceptIndex = accept ? std::make_optional<RangeIndex>(*accept) : std::nullopt;
        const auto rejectIndex = reject ? std::make_optional<RangeIndex>(*reject) : std::nullopt;
        EXPECT_EQ(TestAddress(address, acceptIndex ? &*acceptIndex : nullptr,
                              rejectIndex ? &*rejectIndex : nullptr),
                  c.admitted)
            << c.what << " (index)";
    }
}

// The index answers as the walk of its list does: random lists from a small address space, so
// that ranges overlap, touch and nest, with reversed bounds, both families, scope ids, mixed
// families and terminators within the list.
TEST(RangeIndex, AnswersAsTheListDoesOnRandomLists) {
    // A fixed seed makes a failing round repeat exactly.
    std::mt19937 random(21);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    // Addresses come from 10.0.{0,1}.0-39 or from fe80::0-39 with scope 0-2. Drawing from so few
    // values means random bounds often coincide, overlap or come out reversed.
    auto address = [&]() -> SocketAddress {
        if (pick(2) == 0) return SocketAddress::IPv4({10, 0, uint8_t(pick(2)), uint8_t(pick(40))});
        std::array<uint8_t, 16> bytes{0xfe, 0x80};
        bytes[15] = uint8_t(pick(40));
        return SocketAddress::IPv6(bytes, 0, uint32_t(pick(3)));
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<AddressRange> ranges(pick(12));
        for (AddressRange& range : ranges) {
            // About one range in 25 gets a default SocketAddress as its lower bound, which places
            // terminators at random points in the list.
            range.low = pick(25) == 0 ? SocketAddress() : address();
            // One range in four is a single address.
            range.high = pick(4) == 0 ? range.low : address();
        }
        const RangeListPtr list = MakeRangeList(std::move(ranges));
        const RangeIndex index(*list);
        for (int probe = 0; probe < 100; ++probe) {
            const SocketAddress client = address();
            // ASSERT ends the test at the first disagreement, and the message names the round and
            // the client.
            ASSERT_EQ(TestAddress(client, &index, nullptr),
                      TestAddress(client, list.get(), nullptr))
                << "round " << round << " accept " << client.ToNumericText();
            ASSERT_EQ(TestAddress(client, nullptr, &index),
                      TestAddress(client, nullptr, list.get()))
                << "round " << round << " reject " << client.ToNumericText();
        }
    }
}

TEST(TestAddress, AcceptListAdmitsOnlyItsRangesAndRejectListWins) {
    // An accept list admits only addresses inside one of its ranges, bounds included, and a reject
    // match refuses even an accepted address. A range whose lower bound is above its upper bound
    // contains nothing, so as an accept list it refuses everyone and as a reject list it refuses
    // no one. An IPv4-only accept list refuses ::1, since no IPv4 range contains it.
    const FilterCase cases[] = {
        {"inside the accept range", {{u"10.0.0.0-10.0.0.255"}}, {{}}, u"10.0.0.7", true},
        {"outside the accept range", {{u"10.0.0.0-10.0.0.255"}}, {{}}, u"10.0.1.1", false},
        {"lower bound included", {{u"10.0.0.0-10.0.0.255"}}, {}, u"10.0.0.0", true},
        {"upper bound included", {{u"10.0.0.0-10.0.0.255"}}, {}, u"10.0.0.255", true},
        {"reject wins", {{u"10.0.0.0-10.0.0.255"}}, {{u"10.0.0.6"}}, u"10.0.0.6", false},
        {"reject spares others", {{u"10.0.0.0-10.0.0.255"}}, {{u"10.0.0.6"}}, u"10.0.0.7", true},
        {"both lists empty", {{}}, {{}}, u"192.0.2.1", true},
        {"both lists absent", {}, {}, u"192.0.2.1", true},
        {"reject alone", {}, {{u"10.0.0.6"}}, u"10.0.0.5", true},
        {"second accept range", {{u"10.0.0.1", u"10.0.0.3"}}, {}, u"10.0.0.3", true},
        {"reversed bounds contain nothing", {{u"10.0.0.9-10.0.0.1"}}, {}, u"10.0.0.5", false},
        {"reversed reject refuses nobody", {}, {{u"10.0.0.9-10.0.0.1"}}, u"10.0.0.5", true},
        {"IPv4 list refuses IPv6", {{u"10.0.0.0-10.0.0.255"}}, {}, u"::1", false},
    };
    ExpectAdmissions(cases);
}

// A lower bound of 0.0.0.0 is the terminator: it ends its list, so neither it nor any later
// range of the list takes part.
TEST(TestAddress, ALowerBoundOfZeroEndsItsList) {
    // A list cut off before its first range counts as empty. A whole-range reject placed first
    // therefore refuses nobody, and an accept list that ends at once admits everyone.
    const FilterCase cases[] = {
        {"whole-range reject first",
         {},
         {{u"0.0.0.0-255.255.255.255", u"10.0.0.6"}},
         u"10.0.0.6",
         true},
        {"reject before the end counts",
         {},
         {{u"10.0.0.6", u"0.0.0.0-255.255.255.255"}},
         u"10.0.0.6",
         false},
        {"accept list ended at once is empty", {{u"0.0.0.0-10.0.0.9"}}, {}, u"192.0.2.1", true},
        {"accept range after the end is gone",
         {{u"10.0.0.1", u"0.0.0.0-1.0.0.0", u"10.0.0.2"}},
         {},
         u"10.0.0.2",
         false},
        {"accept range before the end stays",
         {{u"10.0.0.1", u"0.0.0.0-1.0.0.0", u"10.0.0.2"}},
         {},
         u"10.0.0.1",
         true},
    };
    ExpectAdmissions(cases);
}

TEST(TestAddress, ScopeIdsTakePartAndAnAbsentOneCountsAsZero) {
    // The range fe80::1 - fe80::1%100 holds scope ids 0 to 100 of fe80::1, so %50 is inside and
    // %101 is outside. The range fe80::1 - fe80::1 holds only scope 0, which is also the scope of
    // an address written without %.
    const FilterCase cases[] = {
        {"scope inside the scope range", {{u"fe80::1 - fe80::1%100"}}, {}, u"fe80::1%50", true},
        {"scope outside the unscoped range", {{u"fe80::1 - fe80::1"}}, {}, u"fe80::1%50", false},
        {"unscoped inside the unscoped range", {{u"fe80::1 - fe80::1"}}, {}, u"fe80::1", true},
        {"scope above the range", {{u"fe80::1 - fe80::1%100"}}, {}, u"fe80::1%101", false},
        {"reject by scope", {}, {{u"fe80::1%7"}}, u"fe80::1%7", false},
        {"other scope not rejected", {}, {{u"fe80::1%7"}}, u"fe80::1%8", true},
    };
    ExpectAdmissions(cases);
}

TEST(ParseRangeText, TrimsSignsAndDotsAndKeepsTheBoundsAsWritten) {
    struct Case {
        TextView entry;
        const char* expected;
    } const cases[] = {
        {u"1.2.3.4", "1.2.3.4 - 1.2.3.4"},
        {u"+ 1.2.3.4", "1.2.3.4 - 1.2.3.4"},
        {u"1.2.3.4-1.2.3.9", "1.2.3.4 - 1.2.3.9"},
        {u"1.2.3.4 - 1.2.3.9", "1.2.3.4 - 1.2.3.9"},
        {u"1.2.3.4\t1.2.3.9", "1.2.3.4 - 1.2.3.9"},
        {u"-10.0.0.6", "10.0.0.6 - 10.0.0.6"},
        {u"1.2.3.4.-", "1.2.3.4 - 1.2.3.4"},
        {u"1.2.3.9-1.2.3.4", "1.2.3.9 - 1.2.3.4"},
        {u"fe80::1%5-fe80::2", "fe80::1%5 - fe80::2"},
        {u"::1", "::1 - ::1"},
        {u"300.1.1.1", "255.255.255.255 - 255.255.255.255"},
        {u"1.2.3.4 - nonsense", "1.2.3.4 - 255.255.255.255"},
        {u"1.2.3.4 - 1.2.3.9 x", "1.2.3.4 - 255.255.255.255"},
        {u"-", "255.255.255.255 - 255.255.255.255"},
        {u"host.example", "255.255.255.255 - 255.255.255.255"},
        {u"0.0.0.0-255.255.255.255", "0.0.0.0 - 255.255.255.255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToUtf8(FormatRangeText(ParseRangeText(c.entry))), c.expected)
            << TextToUtf8(c.entry);
}

TEST(ParseFilterText, SortsLinesIntoCommentsAcceptAndRejectEntriesInFileOrder) {
    // Lines end at \r\n, \r or \n. Blank lines and lines that start with # or //, after leading
    // blanks, are skipped. A leading - makes a reject entry and anything else makes an accept
    // entry, and both lists keep file order.
    const FilterLists lists = ParseFilterText(
        u"  # a comment\r\n"
        u"// another\n"
        u"\t\r\n"
        u"+ 1.2.3.4\r"
        u"10.0.0.5\n"
        u"  -192.168.0.6\n"
        u"# 10.0.0.4\n"
        u"-10.0.0.1 - 10.0.0.9");
    EXPECT_EQ(UsedRangeTexts(*lists.accept),
              (std::vector<std::string>{"1.2.3.4 - 1.2.3.4", "10.0.0.5 - 10.0.0.5"}));
    EXPECT_EQ(UsedRangeTexts(*lists.reject),
              (std::vector<std::string>{"192.168.0.6 - 192.168.0.6", "10.0.0.1 - 10.0.0.9"}));
    EXPECT_EQ(lists.acceptEntries, 2);
    EXPECT_EQ(lists.rejectEntries, 2);
    // Each list ends in a default AddressRange, the terminator.
    EXPECT_EQ(lists.accept->back(), AddressRange{});
    EXPECT_EQ(lists.reject->back(), AddressRange{});
}

TEST(ParseFilterText, EmptyTextGivesTwoEmptyListsNotAbsentOnes) {
    const FilterLists lists = ParseFilterText(u"");
    ASSERT_TRUE(lists.accept && lists.reject);
    // An empty text still gives two present lists, each holding just the terminator.
    EXPECT_EQ(lists.accept->size(), 1u);
    EXPECT_EQ(lists.reject->size(), 1u);
}

TEST(ParseFilterText, EntriesAfterATerminatorAreCountedButNotUsed) {
    const FilterLists lists = ParseFilterText(u"-0.0.0.0-255.255.255.255\n-10.0.0.6\n");
    EXPECT_EQ(lists.rejectEntries, 2);
    EXPECT_EQ(CountUsedRanges(*lists.reject), 0u);
}

// A UTF-8 byte-order mark stays at the start of the first line: a reject entry there becomes
// an accept entry whose bounds are reversed, so the file is a white-list that admits nobody.
TEST(ParseFilterText, AByteOrderMarkMakesTheFirstLineAnAcceptEntry) {
    const FilterLists lists = ParseFilterText(u"\uFEFF-10.0.0.6\n");
    EXPECT_EQ(UsedRangeTexts(*lists.accept),
              std::vector<std::string>{"255.255.255.255 - 10.0.0.6"});
    EXPECT_EQ(CountUsedRanges(*lists.reject), 0u);
    for (TextView client : {u"10.0.0.6", u"10.0.0.7"})
        EXPECT_FALSE(TestAddress(ParseAddress(client, false), lists.accept.get(), nullptr));
}

TEST(SameUsedRanges, ComparesPositionallyUpToTheTerminator) {
    // Lists match when their used ranges are equal position by position. Anything after a
    // terminator is ignored, while order and scope ids both count.
    const RangeListPtr ab = ListOf({{u"1.1.1.1", u"2.2.2.2"}});
    EXPECT_TRUE(SameUsedRanges(*ab, *ListOf({{u"1.1.1.1", u"2.2.2.2", u"0.0.0.0-3.3.3.3"}})));
    EXPECT_FALSE(SameUsedRanges(*ab, *ListOf({{u"2.2.2.2", u"1.1.1.1"}})));
    EXPECT_FALSE(SameUsedRanges(*ab, *ListOf({{u"1.1.1.1"}})));
    EXPECT_FALSE(SameUsedRanges(*ListOf({{u"fe80::1%1"}}), *ListOf({{u"fe80::1%2"}})));
}

}  // namespace
}  // namespace qf
