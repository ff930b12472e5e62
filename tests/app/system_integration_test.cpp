// The desktop's system integration: the autostart entry, and the service changed by this
// program run again through the elevation tool (here a script standing where pkexec would).

#include "app/system_integration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/autostart_entry.h"
#include "temp_folder.h"

namespace qf {
namespace {

// Reads the whole file at path into one string through its stream buffer.
std::string ReadAll(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

class SystemIntegrationTest : public ::testing::Test {
  protected:
    // Points the path context at the test folder. Its environment lookup answers only
    // XDG_CONFIG_HOME, so the autostart entry lands under the test folder's config; every other
    // variable reads as unset.
    SystemIntegrationTest() {
        paths_.baseFolder = Folder();
        paths_.environment = [this](const std::string& name) -> std::optional<Text> {
            if (name == "XDG_CONFIG_HOME") return Folder() + u"/config";
            return std::nullopt;
        };
    }
    Text Folder() const { return Utf8ToText(folder_.path().string()); }
    // An executable script in the test folder.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = folder_.Write(name, "#!/bin/sh\n" + body);
        // owner_all replaces the permissions with read, write and execute for the owner, which
        // lets the script run as the elevation tool.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // The program path holds a space, so the elevated command must keep it as one argument. Units
    // live in the test folder's "units" subfolder.
    DesktopSystemIntegration Integration(const std::string& elevator) {
        ServiceManager manager{folder_.path().string() + "/units", ""};
        return {u"/opt/quillmark ferrox/quillmark-ferrox", Folder() + u"/settings", paths_, manager,
                elevator};
    }
    testing_support::TempFolder folder_;
    PathContext paths_;
};

TEST_F(SystemIntegrationTest, ExecArgumentsAreQuotedForDesktopEntries) {
    // Each argument is put in double quotes. A percent sign is doubled, and a backslash or dollar
    // sign gains escapes twice: once for the quoting and once for the entry's string value. So one
    // backslash becomes four.
    for (auto [argument, quoted] :
         {std::pair{"/opt/a b/x", "\"/opt/a b/x\""}, std::pair{"a\"b", "\"a\\\\\"b\""},
          std::pair{"50%", "\"50%%\""}, std::pair{"$HOME\\x", "\"\\\\$HOME\\\\\\\\x\""}})
        EXPECT_EQ(QuoteExecArgument(argument), quoted) << argument;
    EXPECT_NE(AutostartEntryText(u"/opt/f/quillmark-ferrox")
                  .find("\nExec=\"/opt/f/quillmark-ferrox\" -StartMinimized\n"),
              std::string::npos);
}

TEST_F(SystemIntegrationTest, AutostartEntryIsWrittenAndRemoved) {
    // The elevation tool here is the false command; this test only touches the autostart entry.
    DesktopSystemIntegration system = Integration("false");
    EXPECT_FALSE(system.StartsAtLogin());
    ASSERT_TRUE(system.SetStartsAtLogin(true));
    EXPECT_TRUE(system.StartsAtLogin());
    // The first autostart path is where the entry is written: the config folder's "autostart"
    // subfolder.
    const std::string entry = AutostartEntryPaths(paths_).front();
    EXPECT_EQ(entry, folder_.path().string() + "/config/autostart/Quillmark Ferrox 2.0.desktop");
    EXPECT_TRUE(std::filesystem::is_regular_file(entry));
    ASSERT_TRUE(system.SetStartsAtLogin(false));
    EXPECT_FALSE(system.StartsAtLogin());
}

TEST_F(SystemIntegrationTest, ElevatedRunTellsCancelRefusalAndResultApart) {
    const std::string arguments = folder_.path().string() + "/arguments";
    struct Case {
        std::string body;
        ElevatedOutcome outcome;
        Text word;
        Text detail;
    };
    // Exit status 126 counts as cancelled and 127 as failed, with standard error as the detail.
    // Other exits count as done, with the word written to standard output. Standard error is not
    // kept as detail when the run counts as done.
    const Case cases[] = {
        {"exit 126\n", ElevatedOutcome::Cancelled, u"", u""},
        {"echo 'Not authorized' >&2; exit 127\n", ElevatedOutcome::Failed, u"", u"Not authorized"},
        {"echo \"$@\" > '" + arguments + "'; echo SUCCESS; echo 'Done' >&2\n",
         ElevatedOutcome::Done, u"SUCCESS", u""},
        {"echo ERROR_SERVICE_EXISTS; exit 1\n", ElevatedOutcome::Done, u"ERROR_SERVICE_EXISTS",
         u""},
    };
    // Gives each case its own script file.
    int n = 0;
    for (const Case& c : cases) {
        DesktopSystemIntegration system =
            Integration(Script("elevate" + std::to_string(n++), c.body));
        const ElevatedResult result = system.ChangeServiceElevated(true);
        EXPECT_EQ(result.outcome, c.outcome) << c.body;
        EXPECT_EQ(result.word, c.word) << c.body;
        EXPECT_EQ(result.detail, c.detail) << c.body;
    }
    // Only the third script records its arguments. The recorded line shows the tool received the
    // program path, the install switch for true, and the settings folder.
    EXPECT_EQ(ReadAll(arguments),
              "/opt/quillmark ferrox/quillmark-ferrox -DoServiceInstall -SettingsFolderPath " +
                  folder_.path().string() + "/settings\n");
    // A tool that does not exist counts as failed and still gives a non-empty detail.
    const ElevatedResult missing =
        Integration(folder_.path().string() + "/no-such-tool").ChangeServiceElevated(false);
    EXPECT_EQ(missing.outcome, ElevatedOutcome::Failed);
    EXPECT_FALSE(missing.detail.empty());
}

TEST_F(SystemIntegrationTest, ServiceCountsAsInstalledWhileItsUnitExists) {
    DesktopSystemIntegration system = Integration("false");
    // The unit file's presence in the units folder decides the result; its content is only a
    // minimal header.
    EXPECT_FALSE(system.ServiceInstalled());
    std::filesystem::create_directories(folder_.path() / "units");
    folder_.Write("units/Ferrox.service", "[Unit]\n");
    EXPECT_TRUE(system.ServiceInstalled());
}

}  // namespace
}  // namespace qf
