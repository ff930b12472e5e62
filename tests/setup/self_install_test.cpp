// The real executable installs itself for one user into a temporary home, and for the machine
// below a temporary root, headless; the installed copy finds its settings; its removal leaves
// the places as they were and refuses log entries that point anywhere else.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/text_files.h"
#include "setup/install_log.h"
#include "support/child_process.h"
#include "temp_folder.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing_support::TempFolder;

// Every child run gets a minute to exit by default, and after a SIGTERM it gets another minute.
constexpr int kRunTimeoutMs = 60000;

// Reads a whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every path below `root` with its kind and mode.
std::map<std::string, std::string> Listing(const fs::path& root) {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // symlink_status describes a link itself rather than its target, so a link counts as its
        // own entry with its own type.
        const auto status = entry.symlink_status();
        // Keys are paths relative to root and values are the numeric file type and permission
        // bits, so two listings are equal only when the same entries exist with the same kinds and
        // modes.
        listing[fs::relative(entry.path(), root).string()] =
            std::to_string(int(status.type())) + " " + std::to_string(int(status.permissions()));
    }
    return listing;
}

// Only the rwx bits for owner, group and others, e.g. 0755; set-id and sticky bits are masked off.
unsigned Mode(const fs::path& path) { return unsigned(fs::status(path).permissions()) & 0777; }

struct RunResult {
    std::optional<int> exitCode;
    std::string output;
};

class SelfInstallTest : public ::testing::Test {
  protected:
    // Runs an executable with the given arguments in the fixture's environment, with its output
    // sent to a file in scratch_. If it has not exited within timeoutMs, it receives SIGTERM and
    // is waited for again. The output file is read back in every case.
    RunResult Program(const std::string& executable, std::vector<std::string> arguments,
                      int timeoutMs = kRunTimeoutMs) {
        arguments.insert(arguments.begin(), executable);
        const std::string output = (scratch_.path() / "output.txt").string();
        ChildProcess child(arguments, environment_, output);
        EXPECT_TRUE(child.started());
        RunResult run{child.WaitForExit(timeoutMs), {}};
        if (!run.exitCode) {
            child.Signal(SIGTERM);
            run.exitCode = child.WaitForExit(kRunTimeoutMs);
        }
        run.output = Read(output);
        return run;
    }
    // Decodes the install log kept in the installation folder into its list of paths.
    std::vector<std::string> LogOf(const fs::path& folder) {
        return DecodeInstallLog(Read(folder / "Install_Log.txt"));
    }

    TempFolder scratch_;  // the children's output
    TempFolder home_;
    // HOME points at a fresh temporary folder; the three other variables carry no value here, and
    // the machine-wide test sets FERROX_INSTALL_ROOT itself.
    ChildProcess::Environment environment_{{"HOME", home_.path().string()},
                                           {"XDG_CONFIG_HOME", std::nullopt},
                                           {"XDG_DATA_HOME", std::nullopt},
                                           {"FERROX_INSTALL_ROOT", std::nullopt}};
};

TEST_F(SelfInstallTest, ForOneUserAndRemovedAgainLeavingTheHomeAsItWas) {
    fs::create_directories(home_.path() / ".config");  // a home that has been used a little
    // Removal must restore this listing exactly, the existing .config folder included.
    const auto before = Listing(home_.path());

    const RunResult installed = Program(FERROX_EXECUTABLE, {"-DoInstall"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_NE(installed.output.find("SUCCESS"), std::string::npos);

    // The places a per-user install is expected to create below HOME.
    const fs::path folder = home_.path() / ".local/opt/quillmark-ferrox-2.0";
    const fs::path executable = folder / "quillmark-ferrox";
    const fs::path menuEntry = home_.path() / ".local/share/applications/quillmark-ferrox.desktop";
    const fs::path desktopEntry = home_.path() / "Desktop/quillmark-ferrox.desktop";
    const fs::path record = home_.path() / ".local/share/quillmark-ferrox-2.0.install";
    // Installed without its debug information (the run below shows it still works).
    const std::string copy = Read(executable);
    // The installed copy contains no .debug_info section name and is smaller than the built
    // executable.
    EXPECT_EQ(copy.find(".debug_info"), std::string::npos);
    EXPECT_LT(copy.size(), Read(FERROX_EXECUTABLE).size());
    EXPECT_EQ(Mode(executable), 0755u);
    EXPECT_EQ(Mode(menuEntry), 0644u);
    EXPECT_EQ(Mode(desktopEntry), 0755u);  // desktops trust launchers that may run
    const std::string entry = Read(menuEntry);
    // The menu entry runs the installed executable, quoted, with -NoInstall, and has a second Exec
    // line that runs it with -RemoveIt.
    EXPECT_NE(entry.find("Exec=\"" + executable.string() + "\" -NoInstall\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"" + executable.string() + "\" -RemoveIt\n"), std::string::npos);
    EXPECT_NE(entry.find("Icon=" + (folder / "quillmark-ferrox.svg").string() + "\n"),
              std::string::npos);
    EXPECT_TRUE(Read(folder / "quillmark-ferrox.svg").starts_with("<svg"));
    // The copy on the desktop carries no Actions line.
    EXPECT_EQ(Read(desktopEntry).find("Actions="), std::string::npos);
    EXPECT_NE(Read(record).find("EXENameAndPath=" + executable.string() + "\n"), std::string::npos);

    // The log: UTF-16LE with its mark, every folder made (with "/") before what it holds.
    EXPECT_TRUE(Read(folder / "Install_Log.txt").starts_with("\xFF\xFE"));
    // Folders appear with a trailing slash and files without; the check after the loop puts the
    // first folder made before the executable it holds.
    const std::vector<std::string> log = LogOf(folder);
    const std::string h = home_.path().string();
    for (const std::string& expected :
         {h + "/.local/", h + "/.local/opt/", folder.string() + "/", executable.string(),
          h + "/.local/share/", h + "/.local/share/applications/", menuEntry.string(),
          h + "/Desktop/", desktopEntry.string(), record.string(),
          (folder / "quillmark-ferrox.QMS").string()})
        EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end()) << expected;
    EXPECT_LT(std::find(log.begin(), log.end(), h + "/.local/"),
              std::find(log.begin(), log.end(), executable.string()));

    // The installed copy finds its settings beside itself: it keeps what the file says and
    // writes the file out whole at its start.
    std::ofstream(folder / "quillmark-ferrox.QMS")
        << "ProgramName\tQuillmark Ferrox\nProgramVersion\t2.0\nSettingsVersion\t4.01\n"
           "Preferences.FontSize\t13\nWebInterface.Enabled\tNo\n";
    // The installed copy gets 3000 ms; if it is still running it receives SIGTERM, and either way
    // it must end with exit code 0.
    const RunResult ran = Program(executable.string(), {}, 3000);
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    const Text settings = DecodeTextFileBytes(Read(folder / "quillmark-ferrox.QMS"));
    EXPECT_NE(settings.find(u"Preferences.FontSize"), Text::npos);
    // The value comes back with CRLF line ends although it was written with LF, which shows that
    // the program rewrote the file.
    EXPECT_NE(settings.find(u"13\r\n"), Text::npos);
    EXPECT_NE(settings.find(u"MakerServer.Host"), Text::npos);  // written whole by the program

    const RunResult removed = Program(executable.string(), {"-DoRemove"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    // Removal must leave the home's listing exactly as it was before the install, kinds and modes
    // included.
    EXPECT_EQ(Listing(home_.path()), before);
}

TEST_F(SelfInstallTest, RemovalRefusesLogEntriesOutsideTheInstallationsPlaces) {
    const RunResult installed = Program(FERROX_EXECUTABLE, {"-DoInstall"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    const fs::path folder = home_.path() / ".local/opt/quillmark-ferrox-2.0";
    // A file outside the installation's places, which removal must leave untouched.
    const std::string precious = home_.Write("precious.txt", "mine");
    std::vector<std::string> log = LogOf(folder);
    // Four entries are appended to a genuine log: an absolute file in the home, the home folder
    // itself, a path that climbs out of the installation folder with "..", and a relative path.
    for (const std::string& outside :
         {precious, home_.path().string() + "/", folder.string() + "/../../../precious.txt",
          std::string("relative.txt")})
        log.push_back(outside);
    // The list is re-encoded in the log's own format, so only the appended entries differ from a
    // real log.
    std::ofstream(folder / "Install_Log.txt", std::ios::binary) << EncodeInstallLog(log);

    const RunResult removed = Program((folder / "quillmark-ferrox").string(), {"-DoRemove"});
    // A refused entry makes removal exit with 1, yet the genuine entries are still removed, as the
    // checks below show.
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_NE(removed.output.find("Refused (outside the installation's places): " + precious),
              std::string::npos)
        << removed.output;
    EXPECT_EQ(Read(precious), "mine");
    EXPECT_FALSE(fs::exists(folder));
    // Even .local goes, because the log lists it as a folder that the install made.
    EXPECT_FALSE(fs::exists(home_.path() / ".local"));
}

TEST_F(SelfInstallTest, ForTheMachineBelowAnotherRoot) {
    // Installing for the machine writes machine-wide places, so the test only runs as root.
    if (getuid() != 0) GTEST_SKIP() << "installing for the machine needs root";
    TempFolder root;
    // The install root moves the machine-wide places below the temporary folder: opt,
    // usr/share/applications and var/lib.
    environment_["FERROX_INSTALL_ROOT"] = root.path().string();
    // The applications folder exists before the install, so removal must keep it.
    fs::create_directories(root.path() / "usr/share/applications");
    const auto before = Listing(root.path());
    const auto homeBefore = Listing(home_.path());
    const RunResult installed = Program(FERROX_EXECUTABLE, {"-DoInstall", "-ForAllUsers"});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    const fs::path folder = root.path() / "opt/quillmark-ferrox-2.0";
    EXPECT_EQ(Mode(folder / "quillmark-ferrox"), 0755u);
    EXPECT_TRUE(fs::exists(root.path() / "usr/share/applications/quillmark-ferrox.desktop"));
    EXPECT_TRUE(fs::exists(root.path() / "var/lib/quillmark-ferrox-2.0.install"));
    EXPECT_EQ(Listing(home_.path()), homeBefore);  // nothing of the machine's in a home

    const RunResult removed = Program((folder / "quillmark-ferrox").string(), {"-DoRemove"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_EQ(Listing(root.path()), before);
}

}  // namespace
}  // namespace qf
