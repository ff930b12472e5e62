/*
 * Tests the static and dynamic IP filter editor in two layers. The first layer covers the free
 * rules for profile names, the dynamic interval and range removal. The second is a FilterEditor
 * rooted in a temporary folder that saves and loads profile files, trial-loads and commits the
 * dynamic file, and commits everything into a PFO. Every editor reports through RecordingBoxes, so
 * each test checks the exact text, tone and caption shown, together with the Recent() values the
 * editor keeps. CommitAll must refuse any kept field that holds a control character without
 * touching the PFO or the recent values. It must also build the reject index at commit time, so
 * AdmittedByIPFilters refuses the listed address at once.
 */
#include "forms/filter_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "engine/ip_admission.h"
#include "net/address.h"
#include "tests/logging/english.h"
#include "tests/temp_folder.h"

namespace qf {
namespace {

using testing_support::TempFolder;

// Collects every message instead of displaying it and says yes to every confirmation, so no test
// waits on a question. Last gives an empty Text when nothing has been shown.
class RecordingBoxes : public MessageBoxes {
  public:
    void Show(const DialogMessage& message) override { shown.push_back(message); }
    bool Confirm(const Text&) override { return true; }
    Text Last() const { return shown.empty() ? Text() : shown.back().text; }
    std::vector<DialogMessage> shown;
};

// Each test gets its own engine, English catalog, message recorder and temporary folder.
// MakeEditor roots the editor's process path at that folder.
class FilterEditorTest : public ::testing::Test {
  protected:
    FilterEditorTest() { testing::LoadEnglish(texts); }

    // A new editor is built by value on each call. The recent values are moved into it, so a test
    // can preset the default folders before construction.
    FilterEditor MakeEditor(RecentFilterValues recent = {}) {
        return FilterEditor(engine, texts, boxes,
                            ProcessPathContext(Utf8ToText(folder.path().string())),
                            std::move(recent));
    }
    // Full path of a name inside the temporary folder, in the form the editor is expected to store
    // after completing a path.
    Text InFolder(const char* name) const { return Utf8ToText((folder.path() / name).string()); }

    EngineState engine;
    TextCatalog texts;
    RecordingBoxes boxes;
    TempFolder folder;
    const ProfileHeader header{u"Quillmark Ferrox v2.0", u"now"};
};

// A bare name gets .QMFP and an existing extension of either case is kept. A dot inside a name
// such as v1.2 is not taken as an extension, trailing blanks are dropped, and an empty name
// becomes a time stamp.
TEST(FilterEditorRules, ProfileNamesAreOneElementOfTheProfileFolder) {
    const LocalDateTime moment{2026, 3, 4, 3, 5, 6, 7, 89};
    // The moment's fields appear zero-padded, with milliseconds in three digits (89 becomes 089).
    // The fourth field of moment does not appear in the name.
    EXPECT_EQ(CompleteProfileName(u"", moment), u"2026-03-04_05.06.07.089.QMFP");
    EXPECT_EQ(CompleteProfileName(u"office", moment), u"office.QMFP");
    EXPECT_EQ(CompleteProfileName(u"office.qmfp", moment), u"office.qmfp");
    EXPECT_EQ(CompleteProfileName(u"list.txt ", moment), u"list.txt");
    EXPECT_EQ(CompleteProfileName(u"v1.2", moment), u"v1.2.QMFP");

    // Each rejected name either leaves or splits the folder (slash, backslash, dot-dot anywhere, a
    // lone dot), holds NUL or a line break, or is empty. The NUL entry is given its length of 8 so
    // it is not cut short at the NUL.
    const TextView badNames[] = {u"../x.QMFP",
                                 u"a/b.QMFP",
                                 u"a\\b.QMFP",
                                 u"..",
                                 u".",
                                 u"",
                                 u"a..b.QMFP",
                                 TextView(u"x\0y.QMFP", 8),
                                 u"line\nbreak.QMFP"};
    for (TextView bad : badNames) EXPECT_FALSE(IsProfileName(bad)) << TextToUtf8(bad);
    // A blank inside the name is allowed.
    EXPECT_TRUE(IsProfileName(u"office 2.QMFP"));
}

// Empty or non-numeric text falls back to 10000. The value 5 is raised to the minimum of 10, a
// huge value is capped at 86400000, and 2500 passes unchanged.
TEST(FilterEditorRules, IntervalIsReadWithinItsLimits) {
    const std::pair<TextView, int32_t> cases[] = {
        {u"", 10000}, {u"x", 10000}, {u"5", 10}, {u"2500", 2500}, {u"999999999", 86400000}};
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(DynamicFilterInterval(typed), stored) << TextToUtf8(typed);
}

// Listed ranges carry blanks around the dash, yet the compact typed form must still find them.
// Removing a range that is not listed leaves the list as it was.
TEST(FilterEditorRules, RemoveRangeFindsTheListedRangeInEitherForm) {
    RangeSide side{{}, {}, {u"10.0.0.1 - 10.0.0.9", u"10.0.0.20 - 10.0.0.20"}};
    RemoveRange(side, u"10.0.0.1-10.0.0.9");
    EXPECT_EQ(side.ranges, std::vector<Text>{u"10.0.0.20 - 10.0.0.20"});
    RemoveRange(side, u"10.9.9.9-10.9.9.9");
    EXPECT_EQ(side.ranges.size(), 1u);
}

// Saving with an empty name writes one time-stamped .QMFP file and shows one Good message. It also
// records that file as the static filter's last file name, and loading the file back must restore
// both lists exactly.
TEST_F(FilterEditorTest, SavedProfileLoadsBackAndTellsTheStatusLine) {
    FilterEditor editor = MakeEditor();
    editor.fields.ranges.accept.ranges = {u"10.0.0.0 - 10.0.0.255"};
    editor.fields.ranges.reject.ranges = {u"10.0.0.6 - 10.0.0.6"};
    editor.SaveProfileNamed(u"", header);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].tone, MessageTone::Good);
    EXPECT_EQ(boxes.Last(), u"+++ The operation completed successfully +++");
    const std::vector<Text> files = editor.ProfileFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with(u".QMFP"));
    EXPECT_EQ(editor.Recent().staticFilter.LastFilename, files[0]);

    // The ranges are cleared first, so the checks below can only pass if the load refilled them.
    editor.fields.ranges = {};
    editor.LoadProfileNamed(files[0]);
    EXPECT_EQ(editor.fields.ranges.accept.ranges, std::vector<Text>{u"10.0.0.0 - 10.0.0.255"});
    EXPECT_EQ(editor.fields.ranges.reject.ranges, std::vector<Text>{u"10.0.0.6 - 10.0.0.6"});
}

// The profile folder holds a symbolic link to a file in a second folder. Loading through the link,
// through a dot-dot path or through a backslash path must fail with one Bad open message each.
// Saving must neither replace the link nor write outside the folder.
TEST_F(FilterEditorTest, ProfileNamesCannotLeaveTheFolderOrFollowLinks) {
    TempFolder outside;
    const std::string secret = outside.Write("secret.txt", "10.1.1.1\r\n");
    const auto profiles = folder.path() / "profiles";
    std::filesystem::create_directory(profiles);
    std::filesystem::create_symlink(secret, profiles / "link.txt");
    RecentFilterValues recent;
    recent.staticFilter.DefaultFolder = Utf8ToText(profiles.string());
    FilterEditor editor = MakeEditor(recent);

    for (TextView name : {u"link.txt", u"../profiles/link.txt", u"..\\secret.txt"}) {
        // Cleared on each pass, so exactly one message per refused name is counted.
        boxes.shown.clear();
        editor.LoadProfileNamed(name);
        EXPECT_TRUE(editor.fields.ranges.accept.ranges.empty()) << TextToUtf8(name);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].tone, MessageTone::Bad);
        EXPECT_TRUE(
            boxes.Last().starts_with(u"--- Quillmark Ferrox was unable to open the file "
                                     u"for reading: "));
    }
    editor.fields.ranges.accept.ranges = {u"10.2.2.2 - 10.2.2.2"};
    // Saving onto the link's name must fail and leave the link in place rather than write through
    // it.
    editor.SaveProfileNamed(u"link.txt", header);
    EXPECT_EQ(boxes.shown.back().tone, MessageTone::Bad);
    EXPECT_TRUE(std::filesystem::is_symlink(profiles / "link.txt"));
    // A dot-dot name must not produce escaped.QMFP in the parent of the profile folder.
    editor.SaveProfileNamed(u"../escaped", header);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escaped.QMFP"));
    EXPECT_EQ(editor.ProfileFiles(), std::vector<Text>{});  // the link is not listed
}

// The file holds a comment, a bare address, a plus-prefixed range and a minus-prefixed address.
// The expected counts of 2 positive and 1 negative mean a bare line counts as positive and the
// comment is skipped.
TEST_F(FilterEditorTest, TrialLoadCountsEntriesAndChangesNothing) {
    folder.Write("rules.txt", "# comment\r\n10.0.0.1\r\n+10.0.0.2-10.0.0.3\r\n-192.168.0.6\r\n");
    FilterEditor editor = MakeEditor();
    editor.fields.dynamic.file = u"rules.txt";
    editor.fields.ranges.accept.ranges = {u"1.1.1.1 - 1.1.1.1"};
    editor.TrialLoadDynamicFile();
    EXPECT_EQ(boxes.Last(),
              u"2 positive entries were successfully loaded.\n"
              u"1 negative entries were successfully loaded.");
    // The trial load only reports, so the accept list set before it is untouched.
    EXPECT_EQ(editor.fields.ranges.accept.ranges.size(), 1u);

    // A missing file yields a Bad message instead of counts.
    editor.fields.dynamic.file = u"missing.txt";
    editor.TrialLoadDynamicFile();
    EXPECT_EQ(boxes.shown.back().tone, MessageTone::Bad);
}

// With the dynamic folder preset, the bare name rules.txt. with a trailing dot is completed to its
// full path in that folder without the dot. The typed interval 5 is raised to 10, as in
// DynamicFilterInterval.
TEST_F(FilterEditorTest, DynamicPathIsCompletedAndMustNameARegularFile) {
    RecentFilterValues recent;
    recent.dynamicFolder = Utf8ToText(folder.path().string());
    FilterEditor editor = MakeEditor(recent);
    const PFOPtr pfo = CreatePFO(engine);

    editor.fields.dynamic = {true, u"rules.txt.", u"5", true};
    ASSERT_TRUE(editor.CommitDynamic(*pfo));
    EXPECT_EQ(pfo->config.DTFIPFilePath, InFolder("rules.txt"));
    EXPECT_EQ(pfo->config.DTFIPInterval, 10);
    EXPECT_TRUE(pfo->config.EnableDTFIPFilter);
    EXPECT_TRUE(pfo->config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate);
    // The recent value keeps the name alone, not the completed path.
    EXPECT_EQ(editor.Recent().dynamicFilename, u"rules.txt");

    // A named pipe and the folder itself both exist but are not regular files. Each must be
    // refused and must leave the path committed earlier unchanged.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    for (const char* notAFile : {"pipe", "."}) {
        editor.fields.dynamic.file = InFolder(notAFile);
        EXPECT_FALSE(editor.CommitDynamic(*pfo)) << notAFile;
        EXPECT_EQ(pfo->config.DTFIPFilePath, InFolder("rules.txt"));
    }
    // A device path is refused as well.
    editor.fields.dynamic.file = u"/dev/zero";
    EXPECT_FALSE(editor.CommitDynamic(*pfo));
}

// Okay remembers the resolver and bound fields and stores the file in the settings file,
// whose lines and fields a control character would end.
TEST_F(FilterEditorTest, OkayRefusesAFieldItKeepsThatHoldsAControlCharacter) {
    // Covers tab, CR LF followed by settings-style text, LF, NUL (length given explicitly), an
    // escape sequence, DEL and the C1 control U+0085.
    const Text hostile[] = {u"a\tb",      u"a\r\nWebInterface.AllowedHostNames\tevil",
                            u"a\nb",      Text(u"a\0b", 3),
                            u"a\x1b[2Jb", u"a\x7f",
                            u"a\x85"};
    // Selects each field that Okay keeps, so every value is tried in every field.
    const std::function<Text&(FilterEditorFields&)> fields[] = {
        [](FilterEditorFields& f) -> Text& { return f.ranges.hostName; },
        [](FilterEditorFields& f) -> Text& { return f.ranges.accept.from; },
        [](FilterEditorFields& f) -> Text& { return f.ranges.accept.to; },
        [](FilterEditorFields& f) -> Text& { return f.ranges.reject.from; },
        [](FilterEditorFields& f) -> Text& { return f.ranges.reject.to; },
        [](FilterEditorFields& f) -> Text& { return f.dynamic.file; },
    };
    const PFOPtr pfo = CreatePFO(engine);
    for (size_t field = 0; field < std::size(fields); ++field) {
        for (const Text& value : hostile) {
            // A fresh editor for each case, so nothing from an earlier case can remain.
            FilterEditor editor = MakeEditor();
            editor.fields.enabled = true;
            fields[field](editor.fields) = value;
            boxes.shown.clear();
            EXPECT_FALSE(editor.CommitAll(*pfo)) << field << " " << TextToUtf8(value);
            // Exactly one message with the fixed refusal text and caption. The recent values and
            // the PFO's filter settings must stay at their defaults.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                      u"The text contains control characters that are not allowed here.");
            EXPECT_EQ(boxes.shown[0].caption, u"Invalid value specified");
            EXPECT_EQ(editor.Recent(), RecentFilterValues{});
            EXPECT_FALSE(pfo->config.EnableIPFilter);
            EXPECT_TRUE(pfo->config.DTFIPFilePath.empty());
        }
    }
}

TEST_F(FilterEditorTest, OkayInstallsTheListsSoTheEngineRefusesTheClient) {
    const PFOPtr pfo = CreatePFO(engine);
    FilterEditor editor = MakeEditor();
    // Starts from the fields that the PFO and the recent values give, as the dialog shows them.
    editor.fields = FilterEditorFieldsOf(*pfo, editor.Recent());
    editor.fields.enabled = true;
    editor.fields.ranges.reject.from = editor.fields.ranges.reject.to = u"127.0.0.2";
    editor.Tools().AddRange(editor.fields.ranges.reject);
    const SocketAddress refused = ParseAddress(u"127.0.0.2", false);
    const SocketAddress relayed = ParseAddress(u"127.0.0.3", false);
    EXPECT_TRUE(AdmittedByIPFilters(*pfo, refused));  // nothing before Okay

    ASSERT_TRUE(editor.CommitAll(*pfo));
    {
        // The index and list are read under FilterLock, so they are seen together.
        std::lock_guard lock(pfo->FilterLock);
        const auto& rejectIndex = pfo->filterIndexes[1];  // the static reject list's
        EXPECT_TRUE(rejectIndex.index && rejectIndex.list == pfo->filters.RejectRanges)
            << "indexed at Okay, not by the first client";
    }
    EXPECT_FALSE(AdmittedByIPFilters(*pfo, refused));
    EXPECT_TRUE(AdmittedByIPFilters(*pfo, relayed));
    // The typed reject address is remembered as a recent value, and FieldsOf puts it back into the
    // from field.
    EXPECT_EQ(editor.Recent().staticFilter.SourceIPMustNotBeFrom, u"127.0.0.2");

    const FilterEditorFields shown = FilterEditorFieldsOf(*pfo, editor.Recent());
    EXPECT_TRUE(shown.enabled);
    EXPECT_EQ(shown.ranges.reject.ranges, std::vector<Text>{u"127.0.0.2 - 127.0.0.2"});
    EXPECT_EQ(shown.ranges.reject.from, u"127.0.0.2");
}

}  // namespace
}  // namespace qf
