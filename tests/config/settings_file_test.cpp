/*
 * Exercises loading and saving of the settings file, mostly through the SettingsTest fixture's
 * shared settings, engine, texts, options and prompts. Loading is checked for coverage of every
 * key, version-dependent reading rules, and rejection of foreign, newer, oversized and
 * control-character content. It is also checked for the SettingsLoadResult that tells a caller
 * whether the file must be kept aside before a save replaces it. Saving is checked for exact round
 * trips, owner-only permissions, no leftover temporary file, portable paths and window fitting. It
 * must also ensure that no stored value can forge a line, key or PFO record. Tests that read into
 * a fresh Settings and EngineState call ApplyLoadTimeDefaults on them first.
 */
#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/text_tools.h"
#include "config/pfo_limits.h"
#include "config/settings_keys.h"
#include "config/settings_rules.h"
#include "config/text_files.h"
#include "config/value_codecs.h"
#include "settings_fixture.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing_support::SettingsBytes;

// Exact text expected in prompts.shown for foreign content; tests compare whole vectors, so any
// wording change must be made here too.
const Text kForeignMessage =
    u"Abnormal condition encountered: The settings file is either not from this program, or it "
    u"is not a settings file. Default settings will be used.";
// Exact text of the question asked before applying a file from a newer program version.
const Text kNewerQuestion =
    u"Abnormal condition encountered: The settings file appears to be from a newer version of "
    u"this program. Should I attempt to load it?";

// Calls visit for each table row that is a SettingKey with a read function, skipping other row
// kinds and keys without one.
template <class Visit>
void ForEachReadKey(Visit visit) {
    for (const SettingsLine& line : SettingsTable()) {
        const auto* key = std::get_if<SettingKey>(&line);
        if (key != nullptr && key->read) visit(*key);
    }
}

// A value of the same form that differs from `value`.
Text OtherValue(TextView literal, TextView value) {
    // Language.Choice is tested first because its value is a language code, to which none of the
    // rules below apply.
    if (literal.starts_with(u"Language.Choice")) return u"DE";
    if (value == u"Yes") return u"No";
    if (value == u"No") return u"Yes";
    if (value.starts_with(u"#")) return u"#123456";
    // A digits-and-dots value is parsed, raised by 3 and formatted again, so it differs from the
    // default it came from.
    if (!value.empty() && value.find_first_not_of(u"0123456789.") == TextView::npos)
        return FormatDoubleText(ParseDoubleText(value, 0, 0, 0) + 3, -1);
    // Any other text gets an x appended, which is enough to make it differ.
    return Text(value) + u"x";
}

class SettingsFileTest : public testing_support::SettingsTest {
  protected:
    // Saves the current state and returns this key's value from that text. When the key was not
    // written, it returns the marker (missing), so a failure shows absence rather than an empty
    // value.
    Text WrittenValue(TextView key) {
        const Text saved = Saved();
        return Text(FindSettingValue(SettingsText(saved), key).value_or(u"(missing)"));
    }
};

// Moves every readable key away from its load-time default and loads that file. Each key's saved
// value must then differ from the default, which fails for any key whose read does nothing. The
// changed text is then read into fresh state and must format to identical text, with one PFO from
// the appended record and no prompt.
TEST_F(SettingsFileTest, EveryKeyIsReadAndSurvivesSavingAndLoading) {
    ApplyLoadTimeDefaults(settings, engine, texts);
    const Text defaults = Saved();
    const SettingsText defaultFile(defaults);
    Text lines;
    ForEachReadKey([&](const SettingKey& key) {
        const auto value = FindSettingValue(defaultFile, key.literal);
        ASSERT_TRUE(value) << TextToUtf8(key.literal);
        lines += FormatSettingLine(key.literal, OtherValue(key.literal, *value));
    });
    Load(FileWith(lines + u"\r\nPFO\tUDP\tEnabled \t|9\t|0\tlocalhost|10"));
    const Text changed = Saved();
    const SettingsText changedFile(changed);
    ForEachReadKey([&](const SettingKey& key) {
        EXPECT_NE(FindSettingValue(changedFile, key.literal),
                  FindSettingValue(defaultFile, key.literal))
            << TextToUtf8(key.literal) << " was not read";
    });

    Settings reloaded;
    EngineState otherEngine;
    ApplyLoadTimeDefaults(reloaded, otherEngine, texts);
    LoadSettingsContent(SettingsBytes(changed), reloaded, otherEngine, texts, options, prompts);
    EXPECT_EQ(FormatSettingsFile(reloaded, otherEngine), changed);
    EXPECT_EQ(otherEngine.pfos.Count(), 1);
    EXPECT_TRUE(prompts.shown.empty());
}

// Preferences and PFO defaults land in the engine, not in Settings. The keys use tab, space and =
// as separators. All seven digits of MaximumThreads survive a save, and the leading * on an extra
// destination is not written back.
TEST_F(SettingsFileTest, EngineValuesLiveInTheEngine) {
    Load(FileWith(
        u"\r\nPreferences.MaximumThreads\t1234567\r\nPreferences.UseIPv4LocalhostResolve\tNo"
        u"\r\nPreferences.ResolveCache.RetryDelay 99\r\nDataLog.CombineData=Yes"
        u"\r\nPFOOptionsDialog.LocalPort\t9090\r\nPFOOptionsDialog.CheckTCP\tNo"
        u"\r\nPFOOptionsDialog.ExtraRemoteDestinations\t10.0.0.9|8081, *10.0.0.10|8082"
        u"\r\nPFOAdvancedOptionsDialog.DisableTCPNagle\tYes"));
    EXPECT_EQ(engine.preferences.MaximumThreads, 1234567);
    EXPECT_FALSE(engine.preferences.resolve.useIPv4LocalhostResolve);
    EXPECT_EQ(engine.preferences.resolve.cacheRetryDelayMs, 99);
    EXPECT_TRUE(engine.preferences.DataLogCombineData);
    EXPECT_EQ(engine.defaults.LocalPort, 9090);
    EXPECT_FALSE(engine.defaults.CheckTCP);
    EXPECT_TRUE(engine.defaults.latestAdvancedOptions.TCP_NoDelay);
    ASSERT_EQ(engine.defaults.ExtraRemoteDestinations.size(), 2u);
    EXPECT_EQ(engine.defaults.ExtraRemoteDestinations[1].host, u"10.0.0.10");
    EXPECT_EQ(WrittenValue(u"Preferences.MaximumThreads"), u"1234567") << "every digit kept";
    EXPECT_EQ(WrittenValue(u"PFOOptionsDialog.ExtraRemoteDestinations"),
              u"10.0.0.9|8081, 10.0.0.10|8082");
    // New PFOs take the loaded defaults.
    EXPECT_EQ(CreatePFO(engine)->config.protocol, Protocol::UDP);
}

// State set before a load must return to load-time defaults even when the file does not mention
// it. FontSize is the exception: its default comes only from the Settings constructor, so a load
// leaves 20 in place.
TEST_F(SettingsFileTest, EveryLoadSetsTheLoadTimeDefaultsFirst) {
    settings.AutoLog.Enabled = true;
    settings.ShowWelcomeScreen = false;
    settings.FontSize = 20;
    engine.defaults.LocalPort = 1;
    engine.preferences.DataLogEnabled = true;
    Load(FileWith(u"\r\nAutoLog.UpdateInterval\t9"));
    EXPECT_FALSE(settings.AutoLog.Enabled);
    EXPECT_TRUE(settings.ShowWelcomeScreen);
    EXPECT_EQ(settings.FontSize, 20) << "a constructor default only";
    EXPECT_EQ(engine.defaults.LocalPort, 8080);
    EXPECT_FALSE(engine.preferences.DataLogEnabled);
    EXPECT_EQ(settings.AutoLog.UpdateInterval, 9);
    EXPECT_EQ(settings.DateAndTimeParameters, u"yyyy.MM.dd - HH:mm:ss.fff");
}

// Accepts =, : and runs of whitespace as separators, lower-case keys and values, LF-only line ends
// and a lower-case ProgramName, all without a prompt.
TEST_F(SettingsFileTest, AHandMadeFileIsReadWithLooseSeparatorsCaseAndLineEnds) {
    ApplyLoadTimeDefaults(settings, engine, texts);
    LoadSettingsContent(
        "ProgramName=quillmark ferrox\nAutoLog.Enabled: yes\nautolog.updateinterval   7\n"
        "Preferences.FontSize\t \r\nAutoLog.NoLogBadIPx\tYes\nPFO\tUDP\tEnabled \t:1\th:2\n",
        settings, engine, texts, options, prompts);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(settings.AutoLog.Enabled);
    EXPECT_EQ(settings.AutoLog.UpdateInterval, 7);
    EXPECT_EQ(settings.FontSize, 10) << "a blank value keeps the default";
    EXPECT_FALSE(settings.AutoLog.NoLogBadIP) << "a longer key is another key";
    // Without SettingsVersion the records are of the oldest form.
    ASSERT_EQ(engine.pfos.Count(), 1);
    // In that oldest record form, the field h:2 yields a RemotePort of 2.
    EXPECT_EQ(engine.pfos.Snapshot()[0]->config.RemotePort, 2);
}

// Each case loads one line under a given settings version and program version, then checks what is
// written back. FontSize 3 and 40 become 6 and 24, while 266 reverts to the default 10. % markers
// in older format strings turn into # markers or date patterns. Before settings version 4.01,
// EnableMACBasedBinding No is forced to Yes. A numeric Language.Choice depends on the program
// version, while a code does not. A port of 70000 reads back as 4464, which is 70000 modulo 65536.
TEST_F(SettingsFileTest, ReadingRulesOfOlderFilesAndOddValues) {
    struct Case {
        TextView line;
        TextView settingsVersion;
        TextView programVersion;
        TextView expected;  // the value written back
    };
    const Case cases[] = {
        {u"Preferences.FontSize\t3", u"4.01", u"2.0", u"6"},
        {u"Preferences.FontSize\t40", u"4.01", u"2.0", u"24"},
        {u"Preferences.FontSize\t266", u"4.01", u"2.0", u"10"},
        {u"AutoLog.LogEntryParameters\t%DAT %E", u"2.5", u"2.0", u"\\r\\n#DAT #E"},
        {u"AutoLog.LogEntryParameters\t#DAT %%E %", u"3.0", u"2.0", u"#DAT %%E #"},
        {u"Preferences.DateAndTimeParameters\t%Y-%MY-%D", u"4.01", u"2.0", u"yyyy-MM-dd"},
        {u"Preferences.DateAndTimeParameters\t%H24:%MN", u"4.0", u"2.0", u"HH:mm"},
        {u"DataLog.FilenameParameters\t%DAT_%%.txt", u"4.01", u"2.0", u"#DAT_%%.txt"},
        {u"Preferences.EnableMACBasedBinding\tNo", u"4.0", u"2.0", u"Yes"},
        {u"Preferences.EnableMACBasedBinding\tNo", u"4.01", u"2.0", u"No"},
        {u"Language.Choice\t3", u"4.01", u"1.0", u"ES"},
        {u"Language.Choice\t3", u"4.01", u"2.0", u"DE"},
        {u"Language.Choice\t99", u"4.01", u"1.1", u"SV"},
        {u"Language.Choice\tde", u"4.01", u"2.0", u"DE"},
        {u"Language.Choice\tother", u"4.01", u"1.0", u"Other"},
        {u"Language.Choice\tXX", u"4.01", u"2.0", u"EN"},
        // A code is a code in every version; a hand-written file may have no version at all.
        {u"Language.Choice\tDE", u"4.01", u"1.0", u"DE"},
        {u"Language.Choice\tDE", u"4.01", u"", u"DE"},
        {u"Language.Choice\t3", u"4.01", u"", u"ES"},
        // Empty entries keep their place, so hosts and ports stay pairs.
        {u"PFOOptionsDialog.ExtraRemoteDestinations\ta|1,,b|2", u"4.01", u"2.0", u"a|1, |0, b|2"},
        {u"PFOOptionsDialog.ExtraRemoteDestinations\ta|1,", u"4.01", u"2.0", u"a|1, |0"},
        {u"Colours.WindowBackground\t123456", u"4.01", u"2.0", u"#123456"},
        {u"WebInterfaceDynamic.ListeningPortDynamic\t70000", u"4.01", u"2.0", u"4464"},
    };
    for (const Case& c : cases) {
        // Settings is reset so one case's value cannot carry into the next; the key is the text
        // before the first tab.
        settings = Settings();
        Load(FileWith(u"\r\n" + Text(c.line), c.settingsVersion, c.programVersion));
        const TextView key = c.line.substr(0, c.line.find(u'\t'));
        EXPECT_EQ(WrittenValue(key), c.expected)
            << TextToUtf8(c.line) << " at " << TextToUtf8(c.settingsVersion);
    }
}

// When the command line gave the language, both Language keys are skipped: the choice stays 5 and
// the strings path stays empty.
TEST_F(SettingsFileTest, LanguageKeysAreNotReadWhenTheCommandLineChoseTheLanguage) {
    settings.LanguageChoice = 5;
    options.languageGiven = true;
    Load(FileWith(u"\r\nLanguage.Choice\tDE\r\nLanguage.StringsFilePath\t/x.txt"));
    EXPECT_EQ(settings.LanguageChoice, 5);
    EXPECT_EQ(settings.LanguageStringsFilePath, u"");
}

// Both column keys are followed by the same nine spaces, so a two-digit number widens the key text
// by one character. Reading ignores the padding and also accepts a single space as separator.
TEST_F(SettingsFileTest, ColumnKeysWidenWithTheirNumberAndReadBack) {
    const Text saved = Saved();
    EXPECT_NE(saved.find(u"\r\nPFOListColumn2.Width         \t95\r\n"), Text::npos);
    EXPECT_NE(saved.find(u"\r\nPFOListColumn12.Width         \t100\r\n"), Text::npos);
    Load(FileWith(u"\r\nPFOListColumn2.Width  \t33\r\nPFOListColumn12.Width.Expanded 44"));
    EXPECT_EQ(settings.Columns[2].Width, 33);
    EXPECT_EQ(settings.Columns[12].WidthExpanded, 44);
}

// A different ProgramName and a missing ProgramName both count as foreign. The message is shown
// once, the language chooser still runs, no key is applied, and the file's PFO record is not
// added.
TEST_F(SettingsFileTest, ForeignFilesShowTheMessageAndApplyNothing) {
    std::vector<std::string> events;
    options.chooseLanguage = [&] { events.push_back("chooser"); };
    const Text files[] = {
        u"\r\nProgramName\tOther Forwarder\r\nAutoLog.Enabled\tYes",
        u"\r\nAutoLog.Enabled\tYes",
    };
    for (const Text& file : files) {
        // A PFO is added each round, so the count check notices a load that either removes
        // existing records or appends new ones.
        engine.pfos.CreateAndAppend(engine);
        const int64_t pfos = engine.pfos.Count();
        prompts.shown.clear();
        events.clear();
        ApplyLoadTimeDefaults(settings, engine, texts);
        LoadSettingsContent(SettingsBytes(file + u"\r\nPFO\tTCP\tEnabled \t|1\t|0\tlocalhost|2"),
                            settings, engine, texts, options, prompts);
        EXPECT_EQ(prompts.shown, std::vector<Text>{kForeignMessage});
        EXPECT_EQ(events, std::vector<std::string>{"chooser"});
        EXPECT_FALSE(settings.AutoLog.Enabled);
        EXPECT_EQ(engine.pfos.Count(), pfos);
    }
}

// Ten arbitrary bytes are foreign, but a file of only spaces, tabs and line breaks counts as empty
// and shows nothing.
TEST_F(SettingsFileTest, ATenByteFileIsForeignAndABlankOneIsQuietlyIgnored) {
    ApplyLoadTimeDefaults(settings, engine, texts);
    LoadSettingsContent("0123456789", settings, engine, texts, options, prompts);
    EXPECT_EQ(prompts.shown, std::vector<Text>{kForeignMessage});
    prompts.shown.clear();
    Load(u" \r\n\t\r\n                ");
    EXPECT_TRUE(prompts.shown.empty());
}

// Program version 2.1 is treated as newer. While the prompt's answer is no, neither the key nor
// the PFO record is applied; only after answering yes are both loaded.
TEST_F(SettingsFileTest, ANewerFileIsAppliedOnlyWhenTheAnswerIsYes) {
    const Text newer = FileWith(
        u"\r\nAutoLog.Enabled\tYes\r\nPFO\tTCP\tEnabled \t|1\t|0\tlocalhost|2", u"4.01", u"2.1");
    Load(newer);
    EXPECT_EQ(prompts.shown, std::vector<Text>{kNewerQuestion});
    EXPECT_FALSE(settings.AutoLog.Enabled);
    EXPECT_EQ(engine.pfos.Count(), 0);

    prompts.loadNewerFile = true;
    Load(newer);
    EXPECT_TRUE(settings.AutoLog.Enabled);
    EXPECT_EQ(engine.pfos.Count(), 1);
}

// Both kinds of message go to the log callback as caption and text, and the question about a newer
// file is answered no.
TEST(HeadlessSettingsPrompts, LogsBothMessagesAndDeclinesNewerFiles) {
    std::vector<Text> logged;
    HeadlessSettingsPrompts prompts([&](TextView caption, TextView text) {
        logged.push_back(Text(caption) + u"|" + Text(text));
    });
    prompts.ShowForeignFile(u"c", u"foreign");
    EXPECT_FALSE(prompts.AskLoadNewerFile(u"c", u"newer"));
    EXPECT_EQ(logged, (std::vector<Text>{u"c|foreign", u"c|newer"}));
}

// A missing file prompts nothing, and the language chooser runs only when the command line gave no
// language. The first save creates the file with 0600 permissions. A second save replaces it and
// leaves exactly one entry in the folder. A save into a folder that does not exist returns false.
TEST_F(SettingsFileTest, AMissingFileShowsNothingAndIsCreatedPrivateAtTheNextSave) {
    testing_support::TempFolder folder;
    const Text path = Utf8ToText((folder.path() / "Ferrox.QMS").string());
    int choices = 0;
    options.chooseLanguage = [&] { ++choices; };
    LoadSettingsFile(settings, engine, texts, path, options, prompts);
    EXPECT_EQ(choices, 1);
    options.languageGiven = true;
    LoadSettingsFile(settings, engine, texts, path, options, prompts);
    EXPECT_EQ(choices, 1);
    EXPECT_TRUE(prompts.shown.empty());

    ASSERT_TRUE(SaveSettingsFile(settings, engine, path));
    struct stat facts {};
    ASSERT_EQ(::stat(TextToUtf8(path).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u) << "the file holds the password hash";
    settings.AutoLog.UpdateInterval = 77;
    ASSERT_TRUE(SaveSettingsFile(settings, engine, path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
    settings = Settings();
    LoadSettingsFile(settings, engine, texts, path, options, prompts);
    EXPECT_EQ(settings.AutoLog.UpdateInterval, 77);
    EXPECT_FALSE(SaveSettingsFile(settings, engine, path + u".missing/x.QMS"));
}

// A file whose content was not applied is named as such, so that the caller keeps it before
// a save replaces it; a file that was applied, or held nothing, is not.
TEST_F(SettingsFileTest, LoadingTellsWhichFilesWereNotApplied) {
    testing_support::TempFolder folder;
    std::string random(5000, '\0');
    // Deterministic pseudo-random bytes, so a Foreign failure reproduces on every run.
    for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
    const Text ours = FileWith(u"\r\nAutoLog.Enabled\tYes");
    Text tooMany;
    // Writes one record more than kMaxPFOs allows.
    for (int i = 0; i <= kMaxPFOs; ++i) tooMany += u"\r\nPFO\tTCP";
    const struct {
        const char* name;
        std::string bytes;  // none: no file at all
        SettingsLoadResult unread;
    } cases[] = {
        {"missing", {}, SettingsLoadResult::Empty},
        {"empty", " ", SettingsLoadResult::Empty},
        {"blank", SettingsBytes(u" \r\n\t\r\n                   "), SettingsLoadResult::Empty},
        {"ours", SettingsBytes(ours), SettingsLoadResult::Applied},
        {"random bytes", random, SettingsLoadResult::Foreign},
        {"random bytes after a NUL", std::string(1, '\0') + random, SettingsLoadResult::Foreign},
        {"ten bytes", "0123456789", SettingsLoadResult::Foreign},
        {"another program's", SettingsBytes(u"\r\nProgramName\tOther\r\nPFO\tTCP"),
         SettingsLoadResult::Foreign},
        {"newer, declined", SettingsBytes(FileWith(u"", u"4.01", u"2.1")),
         SettingsLoadResult::NewerDeclined},
        {"too many PFOs", SettingsBytes(FileWith(tooMany)), SettingsLoadResult::TooManyPFOs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder.path() / c.name).string();
        // The missing case writes nothing, so its path never exists; a single space is still
        // reported as Empty.
        if (c.name != std::string("missing")) folder.Write(c.name, c.bytes);
        EXPECT_EQ(LoadSettingsFile(settings, engine, texts, Utf8ToText(path), options, prompts),
                  c.unread);
    }
    // Too large to be read: a sparse file costs nothing.
    const std::string large = folder.Write("large", "");
    // One byte over the readable limit, without writing any data.
    std::filesystem::resize_file(large, kMaxTextFileBytes + 1);
    EXPECT_EQ(LoadSettingsFile(settings, engine, texts, Utf8ToText(large), options, prompts),
              SettingsLoadResult::Unreadable);
    // A folder in the file's place cannot be replaced by a save anyway.
    std::filesystem::create_directory(folder.path() / "folder");
    EXPECT_EQ(LoadSettingsFile(settings, engine, texts,
                               Utf8ToText((folder.path() / "folder").string()), options, prompts),
              SettingsLoadResult::Empty);
}

// With refuseControlCharacters set, as for a reload, an escape or \x01 in any value rejects the
// whole file and nothing is applied. Start-up reads the same file through. Tabs inside a value are
// not refused. A file from another program is reported as Foreign even though it also holds a DEL.
TEST_F(SettingsFileTest, AReloadRefusesControlCharactersThatStartUpReadsThrough) {
    const Text hostile = FileWith(
        u"\r\nWebInterface.AllowedHostNames\tadmin\x1b[2J"
        u"\r\nPFO\tTCP\tEnabled \t|1\t|0\tlocalhost\x01|2");
    const Text tabsOnly = FileWith(
        u"\r\nAutoLog.LogEntryParameters\t#E\t#P\r\nPFO\tTCP\tEnabled "
        u"\t|1\t|0\tlocalhost|2");
    const struct {
        const char* name;
        Text file;
        bool refuse;
        SettingsLoadResult result;
        int pfos;
    } cases[] = {
        {"reload", hostile, true, SettingsLoadResult::ControlCharacters, 0},
        {"start-up", hostile, false, SettingsLoadResult::Applied, 1},
        {"reload, tabs only", tabsOnly, true, SettingsLoadResult::Applied, 1},
        {"reload, another program's", u"\r\nProgramName\tOther\x7f", true,
         SettingsLoadResult::Foreign, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings read;
        EngineState readEngine;
        ApplyLoadTimeDefaults(read, readEngine, texts);
        options.refuseControlCharacters = c.refuse;
        EXPECT_EQ(
            LoadSettingsContent(SettingsBytes(c.file), read, readEngine, texts, options, prompts),
            c.result);
        EXPECT_EQ(readEngine.pfos.Count(), c.pfos);
        // Refusal comes before any key is applied, so even the first line's host names stay empty.
        if (c.result == SettingsLoadResult::ControlCharacters)
            EXPECT_TRUE(read.WebInterface.AllowedHostNames.empty());
    }
    // A refused reload is among the results whose file must be kept aside before a save replaces
    // it.
    EXPECT_TRUE(MustKeepAside(SettingsLoadResult::ControlCharacters));
}

// KeepSettingsFileAside moves the file to a name carrying the reason and the time to the second,
// and returns that name. A second copy within the same second gets a -2 suffix instead of
// overwriting the first, and each copy keeps its own content. A Damaged result keeps nothing
// aside.
TEST_F(SettingsFileTest, AnUnreadFileIsKeptAsideUnderANameThatSaysWhyAndWhen) {
    testing_support::TempFolder folder;
    const std::string path = folder.Write("Ferrox.QMS", "first");
    const LocalDateTime when{2026, 3, 2, 1, 9, 5, 7};
    const auto kept = KeepSettingsFileAside(Utf8ToText(path), SettingsLoadResult::Foreign, when);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, Utf8ToText(path) + u".foreign-20260302-090507");
    EXPECT_FALSE(std::filesystem::exists(path));

    // The same second again: the earlier file is not replaced.
    folder.Write("Ferrox.QMS", "second");
    const auto again = KeepSettingsFileAside(Utf8ToText(path), SettingsLoadResult::Foreign, when);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *kept + u"-2");
    std::ifstream first(TextToUtf8(*kept)), second(TextToUtf8(*again));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "second");

    EXPECT_FALSE(KeepSettingsFileAside(Utf8ToText(path), SettingsLoadResult::Damaged, when));
}

// Path keys are stored in portable form. A path inside the fixture's base folder becomes relative
// and normalized, while an outside path stays absolute without its trailing slash. A key that is
// not a path key is kept verbatim.
TEST_F(SettingsFileTest, StoredPathsTakeTheirPortableForm) {
    Load(
        FileWith(u"\r\nAutoLog.FilePath\t/opt/ferrox/logs/../logs/events.txt"
                 u"\r\nDataLog.FolderPath\t/srv/capture/"
                 u"\r\nPFOFilterOptionsDialog.LastFilename\t/opt/ferrox/profile.QMFP"));
    EXPECT_EQ(settings.AutoLog.FilePath, u"logs/events.txt");
    EXPECT_EQ(settings.DataLogFolderPath, u"/srv/capture");
    EXPECT_EQ(settings.PFOFilterDialog.LastFilename, u"/opt/ferrox/profile.QMFP")
        << "not a path key";
}

// The main window lies wholly left of the screen and is moved right to a left edge of -150,
// keeping its width of 800. Its vertical span already fits and is unchanged.
TEST_F(SettingsFileTest, StoredWindowsAreFittedToTheScreen) {
    options.screen = WindowRectangle{0, 1919, 0, 1079};
    Load(
        FileWith(u"\r\nWindowPosition.Left\t-2000\r\nWindowPosition.Right\t-1200"
                 u"\r\nWindowPosition.Top\t100\r\nWindowPosition.Bottom\t900"
                 u"\r\nLogTail.WindowPosition.Left\t2500\r\nLogTail.WindowPosition.Right\t2600"));
    EXPECT_EQ(settings.WindowPosition.Left, -150);
    EXPECT_EQ(settings.WindowPosition.Right, 650);
    EXPECT_EQ(settings.WindowPosition.Top, 100);
    EXPECT_EQ(settings.WindowPosition.Bottom, 900);
    // Relative to the fitted main window: 1969 on the screen is 50 beyond its right edge.
    EXPECT_EQ(settings.LogTailWindowPosition.Right, 1969 + 150);
    EXPECT_EQ(settings.LogTailWindowPosition.Left, 1869 + 150);
}

// Values that every editing path refuses, as they would reach the writer by a fault.
const Text kHostileValues[] = {
    u"qx\r\nWebInterface.AccessPasswordHash\t\r\nWebInterface.AllowedHostNames\tevil.example",
    u"h\r\nPFO\tTCP\tEnabled \tevil.example",
    u"tab\tinside\t99",
    u"cr\ronly",
    u"lf\nonly",
    Text(u"nul\0after", 9),
    u"bell\a esc\x1b del\x7f next-line\x85 form-feed\f",
};

// No line holds a control character but the tabs between key and value or record fields.
void ExpectNoLineHoldsAControlCharacter(TextView file) {
    // Splits on CRLF only, so a lone CR or LF left in the output stays inside a line and is
    // caught. The tab argument is the one control character allowed.
    for (size_t start = 0; start < file.size();) {
        const size_t end = std::min(file.find(u"\r\n", start), file.size());
        const TextView line = file.substr(start, end - start);
        EXPECT_FALSE(HoldsControlCharacter(line, u"\t")) << TextToUtf8(line);
        // Skips past the two-character CRLF; after the last line, start passes the size and the
        // loop ends.
        start = end + 2;
    }
}

// Every name lookup fails with ENOENT, so PFO records naming hosts are written and read without
// any real name service.
ResolverSystem NoNameService() {
    ResolverSystem system;
    system.lookUpName = [](const std::string&) -> Result<SocketAddress> {
        return ErrorFromCode(ENOENT, "getaddrinfo", "offline");
    };
    return system;
}

// Puts each hostile value into each PFO text field in turn and checks the result. No output line
// may keep a control character, and reading back must yield exactly one PFO. The web interface's
// host names and password hash must come back untouched. Formatting the read state must reproduce
// the saved text exactly.
TEST(SettingsWriter, NoPFOFieldForgesARecordOrAKey) {
    struct Field {
        const char* name;
        Text PFOConfig::*text;  // null: the first extra destination's host
    };
    const Field fields[] = {{"LocalIP", &PFOConfig::LocalIP},
                            {"OLAddress", &PFOConfig::OLAddress},
                            {"RemoteHost", &PFOConfig::RemoteHost},
                            {"extra destination", nullptr},
                            {"DTFIPFilePath", &PFOConfig::DTFIPFilePath},
                            {"Note", &PFOConfig::Note}};
    TextCatalog texts;
    SettingsLoadOptions options;
    testing_support::RecordingPrompts prompts;
    for (const Field& field : fields) {
        for (const Text& hostile : kHostileValues) {
            SCOPED_TRACE(std::string(field.name) + ": " + TextToUtf8(hostile));
            Settings settings;
            EngineState engine(NoNameService());
            settings.WebInterface.AllowedHostNames = u"admin.example";
            settings.WebInterface.AccessPasswordHash = u"0123abcd";
            const PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
            pfo->config.ExtraRemoteDestinations = {{u"10.0.0.9", 9}};
            // A null member pointer selects the first extra destination's host, which is not a
            // direct PFOConfig member.
            Text& place =
                field.text ? pfo->config.*field.text : pfo->config.ExtraRemoteDestinations[0].host;
            place = hostile;
            const Text saved = FormatSettingsFile(settings, engine);
            ExpectNoLineHoldsAControlCharacter(saved);

            Settings read;
            EngineState readEngine(NoNameService());
            ApplyLoadTimeDefaults(read, readEngine, texts);
            LoadSettingsContent(SettingsBytes(saved), read, readEngine, texts, options, prompts);
            ASSERT_EQ(readEngine.pfos.Count(), 1);
            EXPECT_EQ(read.WebInterface.AllowedHostNames, u"admin.example");
            EXPECT_EQ(read.WebInterface.AccessPasswordHash, u"0123abcd");
            const PFOConfig& config = readEngine.pfos.Snapshot()[0]->config;
            const Text readBack =
                field.text ? config.*field.text : config.ExtraRemoteDestinations.at(0).host;
            // The note has escapes of its own; elsewhere each control character is marked.
            EXPECT_EQ(readBack,
                      field.text == &PFOConfig::Note ? hostile : ReplaceControlCharacters(hostile));
            EXPECT_EQ(FormatSettingsFile(read, readEngine), saved);
        }
    }
}

// Finds the text keys by reading "Some text" into every readable key and keeping those that save
// it unchanged. Those keys then receive hostile values, and the saved file must still be free of
// control characters and round-trip exactly.
TEST_F(SettingsFileTest, NoTextKeyAddsALineOrForgesAKey) {
    // The keys whose values are kept as text, whatever the value.
    ApplyLoadTimeDefaults(settings, engine, texts);
    // The scope binds each key's read function to this fixture's settings and engine, so reads
    // land where Saved writes from.
    const SettingsScope scope{settings, engine.preferences, engine.defaults};
    std::vector<const SettingKey*> textKeys;
    ForEachReadKey([&](const SettingKey& key) {
        key.read(scope, SettingsText(u"\r\n" + key.literal + u"\tSome text"), key.literal, {});
        if (FindSettingValue(SettingsText(Saved()), key.literal) == u"Some text")
            textKeys.push_back(&key);
    });
    // Guards against the discovery step quietly finding almost no keys.
    ASSERT_GT(textKeys.size(), 20u);

    // Read from a file, a value holds no line break; every other control character can come.
    for (const SettingKey* key : textKeys) {
        for (const Text& hostile : kHostileValues) {
            if (hostile.find_first_of(u"\r\n") != Text::npos) continue;
            key->read(scope, SettingsText(u"\r\n" + key->literal + u"\t" + hostile), key->literal,
                      {});
        }
    }
    // Line breaks reach the remembered values and the web interface's own keys directly.
    Text* const places[] = {&settings.WebInterface.AllowedHostNames,
                            &settings.WebInterface.ListeningAddress,
                            &settings.PFOFilterDialog.HostName,
                            &settings.PFOFilterDialog.SourceIPMustBeFrom,
                            &settings.DTFIPFilterLastFilename,
                            &settings.RangeCreatorPFOText,
                            &engine.defaults.LocalIP,
                            &engine.defaults.RemoteHost};
    // Each field gets a value holding both a forged password-hash line and a forged PFO record.
    for (Text* place : places) *place = kHostileValues[0] + kHostileValues[1];
    engine.defaults.ExtraRemoteDestinations = {{kHostileValues[1], 7}, {kHostileValues[6], 8}};
    const Text saved = Saved();
    ExpectNoLineHoldsAControlCharacter(saved);

    Settings read;
    EngineState readEngine;
    ApplyLoadTimeDefaults(read, readEngine, texts);
    LoadSettingsContent(SettingsBytes(saved), read, readEngine, texts, options, prompts);
    // Zero PFOs shows that the embedded PFO lines stayed inside values. The hash and host names
    // read back with every control character replaced except tabs.
    EXPECT_EQ(readEngine.pfos.Count(), 0);
    EXPECT_EQ(read.WebInterface.AccessPasswordHash,
              ReplaceControlCharacters(settings.WebInterface.AccessPasswordHash, u"\t"));
    EXPECT_EQ(read.WebInterface.AllowedHostNames,
              ReplaceControlCharacters(settings.WebInterface.AllowedHostNames, u"\t"));
    EXPECT_EQ(readEngine.defaults.ExtraRemoteDestinations.size(), 2u);
    EXPECT_EQ(FormatSettingsFile(read, readEngine), saved);
}

// With a margin of 150, an edge lying beyond the screen by more than the margin is pulled back to
// exactly 150 beyond, and the size never changes. Each axis is adjusted once, so a window wider
// than the screen gets its left edge fitted and its right edge left outside. With INT32_MIN and
// INT32_MAX, the right edge stays at INT32_MAX instead of wrapping.
TEST(FitWindowToScreen, MovesOncePerDirectionAndNeverResizes) {
    const WindowRectangle screen{0, 1919, 0, 1079};
    struct Case {
        WindowRectangle window, expected;
    };
    const Case cases[] = {
        {{100, 900, 50, 600}, {100, 900, 50, 600}},
        {{-2000, -1200, 0, 10}, {-150, 650, 0, 10}},
        {{1500, 2500, -400, -100}, {1069, 2069, -150, 150}},
        {{-500, 3000, 0, 10}, {-150, 3350, 0, 10}},  // wider than the screen: left edge first
        {{INT32_MIN, INT32_MAX, 0, 10}, {-150, INT32_MAX, 0, 10}},
    };
    for (const Case& c : cases) {
        const WindowRectangle fitted = FitWindowToScreen(c.window, screen, 150);
        EXPECT_EQ(fitted.Left, c.expected.Left) << c.window.Left;
        EXPECT_EQ(fitted.Right, c.expected.Right) << c.window.Left;
        EXPECT_EQ(fitted.Top, c.expected.Top) << c.window.Top;
        EXPECT_EQ(fitted.Bottom, c.expected.Bottom) << c.window.Top;
    }
}

}  // namespace
}  // namespace qf
