/*
 * Tests FilterTools, which edits the accept and reject range lists of the filter dialog, checks a
 * host against them, resolves names and saves or loads filter profiles. RecordingBoxes keeps every
 * message and question instead of showing it, and answers each question with a preset value. Tests
 * therefore read exactly what the user would have been shown. The fixture installs a small string
 * table, so every expected message is assembled from those entries.
 */
#include "config/filter_tools.h"

#include <gtest/gtest.h>

#include "tests/temp_folder.h"

namespace qf {
namespace {

using testing_support::TempFolder;

// Confirm returns answer, which is false unless a test sets it, so a tool that asks does nothing
// by default.
class RecordingBoxes : public MessageBoxes {
  public:
    void Show(const DialogMessage& message) override { shown.push_back(message); }
    bool Confirm(const Text& question) override {
        asked.push_back(question);
        return answer;
    }

    std::vector<DialogMessage> shown;
    std::vector<Text> asked;
    bool answer = false;
};

// The texts the tools show, each standing for its own table entry.
std::shared_ptr<StringTableSet> ToolTexts() {
    // The indexes must be the entries FilterTools looks up; a message built from an entry not set
    // here would not match any expected text.
    auto tables = std::make_shared<StringTableSet>();
    tables->general[12] = u"An error occurred";
    tables->general[23] = u"Invalid value specified";
    tables->general[52] = u"Cannot resolve a NULL hostname.";
    tables->general[53] = u"Unable to resolve hostname:";
    tables->general[109] = u"Passed";
    tables->general[110] = u"Failed";
    tables->general[117] = u"unable to open the file for reading";
    tables->program[160] = u"The IP address range must not contain a NULL IP.";
    tables->program[161] = u"Nope";
    tables->program[171] = u"unable to create/open the file.";
    tables->program[172] = u"Clear everything?";
    tables->program[1018] = u"The following IP address range bound is not a valid IP address: %s";
    return tables;
}

class FilterToolsTest : public ::testing::Test {
  protected:
    FilterToolsTest() { texts.Install(ToolTexts()); }

    Text Path(const std::string& name) const { return Utf8ToText((folder.path() / name).string()); }

    TextCatalog texts;
    EngineState engine;
    RecordingBoxes boxes;
    // Members are built in declaration order, so tools is constructed after engine, texts and
    // boxes exist. Declaring it above them would hand it unbuilt members.
    FilterTools tools{engine, texts, boxes};
    FilterFields fields;
    TempFolder folder;
    const PathContext context = ProcessPathContext(u"/");
};

TEST_F(FilterToolsTest, AddRangePutsTheLowerBoundFirstAndRefusesBoundsThatAreNoAddress) {
    const Text null = u"Nope: The IP address range must not contain a NULL IP.";
    const Text notAddress =
        u"Invalid value specified: The following IP address range bound is not a valid IP "
        u"address: ";
    struct Case {
        TextView from, to;
        std::vector<Text> expected;
        Text refusal;  // caption and text; empty when the range is added
    };
    const Case cases[] = {
        {u"10.0.0.1", u"10.0.0.9", {u"10.0.0.1 - 10.0.0.9"}, {}},
        {u"10.0.0.9", u"10.0.0.1", {u"10.0.0.1 - 10.0.0.9"}, {}},
        {u"10.0.0.5", u"10.0.0.5", {u"10.0.0.5 - 10.0.0.5"}, {}},
        {u" 10.0.0.5\t", u"10.0.0.6 ", {u"10.0.0.5 - 10.0.0.6"}, {}},
        {u"255.255.255.255", u"10.0.0.1", {u"10.0.0.1 - 255.255.255.255"}, {}},
        {u"fe80::1%5", u"fe80::1", {u"fe80::1 - fe80::1%5"}, {}},
        {u"", u"10.0.0.9", {}, null},
        {u"10.0.0.1", u"0.0.0.0", {}, null},
        {u"::", u"::1", {}, null},
        {u"not:an address", u"::1", {}, notAddress + u"not:an address"},
        {u"10.0.0.1 x", u"10.0.0.5", {}, notAddress + u"10.0.0.1 x"},
        {u"10.0.0.1", u"abc", {}, notAddress + u"abc"},
        {u"abc", u"", {}, notAddress + u"abc"},
        {u"10.0.0.1.example.net", u"10.0.0.5", {}, notAddress + u"10.0.0.1.example.net"},
        {u"10.0.0.1\r\nX", u"10.0.0.5", {}, notAddress + u"10.0.0.1\xFFFD\xFFFDX"},
    };
    for (const Case& c : cases) {
        RangeSide side{Text(c.from), Text(c.to), {}};
        // The message list is cleared per case, so the count checked below belongs to this case
        // alone.
        boxes.shown.clear();
        tools.AddRange(side);
        EXPECT_EQ(side.ranges, c.expected) << TextToUtf8(c.from) << " " << TextToUtf8(c.to);
        ASSERT_EQ(boxes.shown.size(), c.refusal.empty() ? 0u : 1u) << TextToUtf8(c.from);
        if (!c.refusal.empty())
            EXPECT_EQ(boxes.shown[0].caption + u": " + boxes.shown[0].text, c.refusal);
    }
    // The range is already in the list, so adding it again must not duplicate it.
    RangeSide side{u"10.0.0.9", u"10.0.0.1", {u"10.0.0.1 - 10.0.0.9"}};
    tools.AddRange(side);
    EXPECT_EQ(side.ranges, std::vector<Text>{u"10.0.0.1 - 10.0.0.9"}) << "added twice";
}

TEST_F(FilterToolsTest, TestUsingFiltersShowsTheVerdictWithTheAddressAsCaption) {
    fields.accept.ranges = {u"10.0.0.0 - 10.0.0.255"};
    fields.reject.ranges = {u"10.0.0.6 - 10.0.0.6"};
    for (auto [host, verdict] :
         {std::pair{u"10.0.0.7", u"Passed"}, {u"10.0.0.6", u"Failed"}, {u"10.0.1.1", u"Failed"}}) {
        fields.hostName = host;
        boxes.shown.clear();
        tools.TestUsingFilters(fields);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, verdict) << TextToUtf8(host);
        EXPECT_EQ(boxes.shown[0].caption, host);
    }
}

TEST_F(FilterToolsTest, ResolverToolsWorkOnTheResolvedAddress) {
    // A blank host name counts as NULL: a message is shown and no field is written.
    fields.hostName = u" ";
    tools.CopyToFilters(fields);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Cannot resolve a NULL hostname.");
    EXPECT_EQ(fields.accept.from, u"");

    // A URL is reduced to its host before resolving. The result then replaces the host field and
    // all four bound fields.
    fields.hostName = u"http://127.0.0.1/";
    tools.CopyToFilters(fields);
    EXPECT_EQ(fields.hostName, u"127.0.0.1");
    for (const Text* field :
         {&fields.accept.from, &fields.accept.to, &fields.reject.from, &fields.reject.to})
        EXPECT_EQ(*field, u"127.0.0.1");

    fields.hostName = u"127.0.0.1";
    tools.ReverseResolve(fields);
    EXPECT_NE(fields.hostName, u"127.0.0.1") << "the system knows loopback by a name";
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// With answer still false, the first call leaves the fields unchanged. The same question is asked
// on both calls.
TEST_F(FilterToolsTest, ClearAllEmptiesEverythingOnlyWhenTheUserAgrees) {
    fields = {u"host", {u"1", u"2", {u"1.1.1.1 - 1.1.1.1"}}, {u"3", u"4", {}}};
    tools.ClearAll(fields);
    EXPECT_EQ(fields.hostName, u"host");
    boxes.answer = true;
    tools.ClearAll(fields);
    EXPECT_EQ(boxes.asked, (std::vector<Text>{u"Clear everything?", u"Clear everything?"}));
    EXPECT_TRUE(fields.hostName.empty() && fields.accept.from.empty() &&
                fields.accept.ranges.empty() && fields.reject.to.empty());
}

TEST_F(FilterToolsTest, SavedProfileLoadsBackIntoBothLists) {
    fields.accept.ranges = {u"1.2.3.4 - 1.2.3.9", u"9.9.9.9-9.9.9.9"};
    fields.reject.ranges = {u"fe80::1%3 - fe80::1%3"};
    tools.SaveProfile(fields, Path("p.QMFP"), context, {u"P", u"D"});
    FilterFields loaded{u"kept", {}, {u"", u"", {u"gone"}}};
    tools.LoadProfile(loaded, Path("p.QMFP"), context);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(loaded.accept.ranges,
              (std::vector<Text>{u"1.2.3.4 - 1.2.3.9", u"9.9.9.9 - 9.9.9.9"}));
    EXPECT_EQ(loaded.reject.ranges, std::vector<Text>{u"fe80::1%3 - fe80::1%3"});
    EXPECT_EQ(loaded.hostName, u"kept");
}

// The three failures come in order: reading a missing file, creating a file in a missing folder,
// and loading a file that holds only the same 16 header bytes the legacy settings files begin
// with. The last one is reported with a number instead of a text entry.
TEST_F(FilterToolsTest, FileFailuresAndDamagedProfilesAreReported) {
    fields.accept.ranges = {u"1.1.1.1 - 1.1.1.1"};
    tools.LoadProfile(fields, Path("missing.QMFP"), context);
    tools.SaveProfile(fields, Path("missing/p.QMFP"), context, {u"P", u"D"});
    folder.Write(
        "cut.QMFP",
        std::string("\x3A\x0C\x1F\x6B\x27\x5D\x8B\x4E\x9A\x40\x2C\x7E\x51\xD3\xB8\x40", 16));
    tools.LoadProfile(fields, Path("cut.QMFP"), context);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, u"unable to open the file for reading");
    EXPECT_EQ(boxes.shown[0].caption, u"An error occurred");
    EXPECT_EQ(boxes.shown[1].text, u"unable to create/open the file.");
    EXPECT_EQ(boxes.shown[1].caption, u"An error occurred");
    EXPECT_EQ(boxes.shown[2].text, u"An error occurred: 3");
    EXPECT_TRUE(fields.accept.ranges.empty()) << "a damaged profile still loads what it holds";
}

}  // namespace
}  // namespace qf
