/*
 * Tests the systemd unit that InstallService writes and RemoveService deletes. The tests use a
 * temporary unit folder and a shell script in place of systemctl, which appends its arguments to a
 * log and can be made to fail. They check the result words for repeated installs and removals, the
 * order of systemctl calls, the quoting of the command line, failures reported with no unit left
 * behind, and the check for a running systemd. Where systemd-analyze is installed, units for
 * awkward paths are verified and their sandbox exposure is rated.
 */
#include "setup/service_unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing_support::TempFolder;

// Reads a whole text file; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A stand-in for systemctl that records its arguments and runs `body`.
std::string FakeSystemctl(const TempFolder& folder, const std::string& body = "") {
    // The script writes each call's arguments as one line of this log, then runs body, whose last
    // command sets the script's exit status; only the owner may run the script.
    const std::string log = (folder.path() / "systemctl.log").string();
    const std::string fake =
        folder.Write("systemctl", "#!/bin/sh\necho \"$@\" >> '" + log + "'\n" + body);
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    return fake;
}

TEST(ServiceUnitTest, InstallTwiceAndRemoveTwice) {
    TempFolder folder;
    const ServiceManager manager{folder.path().string(), FakeSystemctl(folder)};

    EXPECT_EQ(InstallService(manager, u"/opt/a b/quillmark-ferrox", u"/srv/cfg").word, "SUCCESS");
    // A second install finds the unit present and reports that it exists.
    EXPECT_EQ(InstallService(manager, u"/opt/a b/quillmark-ferrox", u"/srv/cfg").word,
              "ERROR_SERVICE_EXISTS");
    const std::string text = ReadFile(manager.unitPath());
    EXPECT_NE(text.find("ExecStart=\"/opt/a b/quillmark-ferrox\" -Service -SettingsFolderPath "
                        "\"/srv/cfg\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("Type=notify"), std::string::npos);
    EXPECT_NE(text.find("Description=Quillmark Ferrox Service"), std::string::npos);

    EXPECT_EQ(RemoveService(manager).word, "SUCCESS");
    // A second removal finds no unit to remove.
    EXPECT_EQ(RemoveService(manager).word, "ERROR_SERVICE_DOES_NOT_EXIST");
    // Install reloads and then enables, removal disables and then reloads; the refused second
    // install and second removal made no calls.
    EXPECT_EQ(ReadFile((folder.path() / "systemctl.log").string()),
              "daemon-reload\nenable Ferrox.service\ndisable Ferrox.service\ndaemon-reload\n");
}

TEST(ServiceUnitTest, ExecutableAndArgumentsFollowTheirOwnQuotingRules) {
    const struct {
        Text executable, folder, commandLine;
    } cases[] = {
        {u"\"/opt/my app/ferrox\"", u"/cfg",
         u"\"/opt/my app/ferrox\" -Service -SettingsFolderPath \"/cfg\""},
        // The executable word expands no variables, so "$" stays single there.
        {u"/opt/100%/$HOME/f", u"/c/100%/$HOME/\\\"x",
         u"\"/opt/100%%/$HOME/f\" -Service -SettingsFolderPath \"/c/100%%/$$HOME/\\\\\\\"x\""},
        // systemd refuses such a name as an executable: the shell runs it.
        {u"/opt/a\\b/f", u"/c\nd",
         u"/bin/sh -c \"exec \\\"$$0\\\" \\\"$$@\\\"\" \"/opt/a\\\\b/f\" -Service "
         u"-SettingsFolderPath \"/c\\x0ad\""},
    };
    // An executable given in quotes comes out unchanged, and "%" doubles to "%%" everywhere while
    // "$" doubles only in the arguments. An executable with a backslash is run through /bin/sh -c
    // with exec "$0" "$@", and a newline in an argument becomes \x0a.
    for (const auto& c : cases)
        EXPECT_EQ(TextToUtf8(ServiceCommandLine(c.executable, c.folder)),
                  TextToUtf8(c.commandLine));
}

// systemd's own reader judges the unit: the executable must exist where the unit says.
TEST(ServiceUnitTest, UnitsForAwkwardPathsPassSystemdVerification) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is missing (Debian package systemd)";
    // Folder names with a space, a dollar sign, a percent sign, a backslash, and both kinds of
    // quote.
    for (const std::string name : {"a b", "$HOME", "100%", "back\\slash", "it's \"quoted\""}) {
        TempFolder folder;
        std::filesystem::create_directory(folder.path() / name);
        const std::string executable =
            folder.Write(name + "/quillmark-ferrox", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        // No systemctl is given; the install must still report SUCCESS and leave the unit for the
        // verifier to read.
        const ServiceManager manager{folder.path().string(), ""};
        ASSERT_EQ(InstallService(manager, Utf8ToText(executable),
                                 Utf8ToText((folder.path() / name).string()))
                      .word,
                  "SUCCESS");
        // The man page it names comes with the package.
        auto verified = RunCommand({"systemd-analyze", "verify", "--man=no", manager.unitPath()});
        ASSERT_TRUE(verified);
        // On failure the folder name and systemd-analyze's error output are printed.
        EXPECT_EQ(verified->exitCode, 0) << name << ": " << verified->errors;
    }
}

// systemd's own rating of the sandbox, for the copy that installs itself (root, its settings
// anywhere) and for the package's unit (its own account and state folder).
TEST(ServiceUnitTest, BothUnitsAreSandboxedToAnExposureOfAtMostTwoAndAHalf) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is missing (Debian package systemd)";
    // The unit is rated twice, once with an empty account and once with the package's account
    // name.
    for (const Text& account : {Text(), Text(u"quillmark-ferrox")}) {
        TempFolder folder;
        const std::string unit = folder.Write(
            "Ferrox.service", TextToUtf8(ServiceUnitText(u"/usr/bin/quillmark-ferrox",
                                                         u"/var/lib/quillmark-ferrox", account)));
        auto rated = RunCommand({"systemd-analyze", "security", "--offline=true", unit});
        ASSERT_TRUE(rated);
        const size_t at = rated->output.find("Overall exposure level for Ferrox.service: ");
        ASSERT_NE(at, std::string::npos) << rated->output << rated->errors;
        // 43 is the length of the label searched for, so the number right after it is parsed, e.g.
        // 2.1.
        const double exposure = std::stod(rated->output.substr(at + 43));
        EXPECT_LE(exposure, 2.5) << TextToUtf8(account) << "\n" << rated->output;
    }
}

TEST(ServiceUnitTest, AFailingSystemctlIsReportedAndLeavesNoUnit) {
    const struct {
        std::string body;
        std::string word;
        std::string detail;
    } cases[] = {
        {"if [ \"$1\" = enable ]; then echo 'Failed to enable unit: Access denied' >&2; exit 1; "
         "fi\n",
         "ERROR_ACCESS_DENIED", "Failed to enable unit: Access denied"},
        {"if [ \"$1\" = daemon-reload ]; then echo 'System has not been booted with systemd' >&2; "
         "exit 1; fi\n",
         "ERROR_UNKNOWN", "System has not been booted with systemd"},
        {"exit 3\n", "ERROR_UNKNOWN", "exit status 3"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const ServiceManager manager{folder.path().string(), FakeSystemctl(folder, c.body)};
        const ServiceResult result = InstallService(manager, u"/opt/f/quillmark-ferrox", u"/c");
        EXPECT_EQ(result.word, c.word);
        EXPECT_EQ(result.detail, c.detail);
        // Even when a systemctl call fails, no unit file is left in the folder.
        EXPECT_FALSE(std::filesystem::exists(manager.unitPath()));
    }

    TempFolder folder;
    const ServiceManager manager{folder.path().string(), FakeSystemctl(folder, "exit 1\n")};
    // A unit exists before removal; since systemctl fails, removal reports ERROR_UNKNOWN and keeps
    // the file.
    folder.Write("Ferrox.service", "[Service]\n");
    EXPECT_EQ(RemoveService(manager).word, "ERROR_UNKNOWN");
    EXPECT_TRUE(std::filesystem::exists(manager.unitPath()));  // still enabled, so still there
}

TEST(ServiceUnitTest, WithoutSystemdRunningNothingIsWrittenAndTheReasonIsGiven) {
    TempFolder folder;
    // The third field names the path whose existence means systemd is running; while it is
    // missing, install gives ERROR_INVALID_HANDLE before any systemctl call or unit write.
    const ServiceManager manager{folder.path().string(), FakeSystemctl(folder),
                                 (folder.path() / "no-systemd").string()};
    const ServiceResult result = InstallService(manager, u"/opt/f/quillmark-ferrox", u"/c");
    EXPECT_EQ(result.word, "ERROR_INVALID_HANDLE");
    EXPECT_EQ(result.detail, "systemd is not running on this system");
    EXPECT_FALSE(std::filesystem::exists(manager.unitPath()));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "systemctl.log"));

    // Once that path exists, the same install succeeds.
    std::filesystem::create_directory(manager.runningMarker);
    EXPECT_EQ(InstallService(manager, u"/opt/f/quillmark-ferrox", u"/c").word, "SUCCESS");
}

TEST(ServiceUnitTest, AMissingUnitFolderIsAnUnknownError) {
    // A unit folder that does not exist gives ERROR_UNKNOWN, with no systemctl given.
    const ServiceManager manager{"/nonexistent-ferrox-units", ""};
    EXPECT_EQ(InstallService(manager, u"/x", u"/y").word, "ERROR_UNKNOWN");
}

}  // namespace
}  // namespace qf
