/*
 * Tests the command-line parser and the settings location rules against tables of arguments and
 * expected fields. Each case is parsed on its own, with its first argument or executable streamed
 * into the failure message. The settings cases use an environment that knows only HOME. The last
 * check creates a real directory link in a temporary folder.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "setup/settings_location.h"
#include "temp_folder.h"

namespace qf {
namespace {

TEST(CommandLineTest, OptionsInEitherSpellingAndAnyCase) {
    const CommandLine line =
        ParseCommandLine({u"-help", u"NOINSTALL", u"-startminimised", u"junk", u"--service",
                          u"-SERVICE", u"-language", u"de", u"x-DoDebugLog-y", u"doserviceremove"});
    EXPECT_TRUE(line.help);
    EXPECT_TRUE(line.noInstall);
    EXPECT_TRUE(line.startMinimized);
    EXPECT_TRUE(line.runningAsService);
    EXPECT_TRUE(line.debugLog);
    EXPECT_TRUE(line.doServiceRemove);
    EXPECT_FALSE(line.doInstall);
    // "-language" consumes the following "de" as its value instead of treating it as an option.
    EXPECT_EQ(line.languageArguments, std::vector<Text>{u"de"});
    EXPECT_FALSE(ParseCommandLine({u"debuglog"}).debugLog);
}

// Values taken by -SettingsFolderPath and -Language are no strangers; what nothing takes is.
TEST(CommandLineTest, UnknownArgumentsAreCollected) {
    const struct {
        std::vector<Text> arguments;
        std::vector<Text> unknown;
    } cases[] = {
        {{u"-Servce", u"--bogus", u"-version"}, {u"-Servce", u"--bogus", u"-version"}},
        {{u"-SettingsFolderPath", u"/srv/cfg", u"-Language", u"de"}, {}},
        {{u"-SettingsFolderPath", u"ab", u"stray"}, {u"stray"}},
        {{u"-Language"}, {}},
        {{u"-CheckForUpdates", u"x-dodebuglog", u"-ForAllUsers", u"-DoInstall"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandLine(c.arguments).unknownArguments, c.unknown)
            << TextToUtf8(c.arguments[0]);
    // The flag records that the option appeared, even with no value after it.
    EXPECT_TRUE(ParseCommandLine({u"-SettingsFolderPath"}).settingsFolderPathGiven);
    EXPECT_FALSE(ParseCommandLine({u"-Help"}).settingsFolderPathGiven);
}

TEST(CommandLineTest, ConventionalHelpAndVersionSpellings) {
    const struct {
        Text argument;
        bool help, version;
    } cases[] = {
        {u"--help", true, false},    {u"-h", true, false},          {u"--HELP", true, false},
        {u"--version", false, true}, {u"-H", false, false},         {u"h", false, false},
        {u"---help", false, false},  {u"--versions", false, false},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine({c.argument});
        EXPECT_EQ(line.help, c.help) << TextToUtf8(c.argument);
        EXPECT_EQ(line.version, c.version) << TextToUtf8(c.argument);
    }
}

TEST(CommandLineTest, SettingsFolderValues) {
    const struct {
        std::vector<Text> arguments;
        Text folder;
    } cases[] = {
        {{u"-SettingsFolderPath", u"/srv/cfg//"}, u"/srv/cfg"},
        {{u"-settingsfolderpath", u"ab"}, u""},
        {{u"-SettingsFolderPath"}, u""},
        {{u"SettingsFolderPath", u"/home/a b/x"}, u"/home/a b/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandLine(c.arguments).settingsFolderPath, c.folder);
    // The short value is still examined as an option of its own.
    EXPECT_TRUE(ParseCommandLine({u"-SettingsFolderPath", u"-h"}).settingsFolderPath.empty());
}

TEST(SettingsLocationTest, InstalledProgramsUseTheConfigurationFolder) {
    const EnvironmentLookup environment = [](const std::string& name) -> std::optional<Text> {
        // Only HOME is known, so every installed case lands in "/home/ann/.config/Quillmark
        // Ferrox".
        if (name == "HOME") return u"/home/ann";
        return std::nullopt;
    };
    const struct {
        Text executable;
        Text folderArgument;
        Text folder;
        bool installed;
    } cases[] = {
        {u"/opt/ferrox/quillmark-ferrox", u"", u"/home/ann/.config/Quillmark Ferrox", true},
        {u"/usr/local/bin/quillmark-ferrox", u"", u"/home/ann/.config/Quillmark Ferrox", true},
        {u"/home/ann/tools/quillmark-ferrox", u"", u"/home/ann/tools", false},
        {u"/opt/ferrox/quillmark-ferrox", u"/srv/cfg", u"/srv/cfg", false},
        {u"/home/ann/quillmark-ferrox", u"/usr/share/x", u"/home/ann/.config/Quillmark Ferrox",
         true},
        {u"/home/ann/optional/quillmark-ferrox", u"", u"/home/ann/optional", false},
        // Resolved before the test: the service starts in "/" and must find the same folder.
        {u"/usr/../tmp/quillmark-ferrox", u"", u"/tmp", false},
        {u"/home/ann/quillmark-ferrox", u"/usr/../srv/cfg", u"/srv/cfg", false},
        {u"/home/ann/quillmark-ferrox", u"relative/cfg",
         Utf8ToText(std::filesystem::current_path().string()) + u"/relative/cfg", false},
    };
    for (const auto& c : cases) {
        const SettingsLocation location =
            LocateSettings(c.executable, c.folderArgument, environment);
        EXPECT_EQ(location.folder, c.folder) << TextToUtf8(c.executable);
        EXPECT_EQ(location.installed, c.installed);
        EXPECT_EQ(location.file, c.folder + u"/quillmark-ferrox.QMS");
        EXPECT_EQ(location.debugLog, c.folder + u"/quillmark-ferrox.Debug.log");
    }
    // ".exe" is removed from the base name before ".QMS" is added.
    EXPECT_EQ(LocateSettings(u"/x/Ferrox.exe", u"", environment).file, u"/x/Ferrox.QMS");

    // A link into /usr stands for the installed program it leads to.
    testing_support::TempFolder links;
    // The link points into /usr; the executable below it need not exist, since only its folder is
    // resolved.
    std::filesystem::create_directory_symlink("/usr/share", links.path() / "linked");
    const Text linked = Utf8ToText((links.path() / "linked" / "quillmark-ferrox").string());
    EXPECT_TRUE(LocateSettings(linked, u"", environment).installed);
}

}  // namespace
}  // namespace qf
