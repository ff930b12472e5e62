// The real executable on a real X display (Xvfb, started here): the window appears, a PFO of
// the settings file forwards, the title counts its session, and Exit ends the program with
// code 0 after saving the window's new rectangle.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings_file.h"
#include "engine/engine_fixture.h"
#include "logging/english.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing::ChildProcess;
using testing_support::TempFolder;

// One limit shared by every wait: Xvfb start-up, the window appearing, sessions and program exit.
constexpr int kTimeoutMs = 30000;
constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Polls every 50 ms and returns true as soon as the condition holds. After the deadline the
// condition gets one more check before false is returned. Conditions may set members (display_,
// window_) as a side effect.
bool WaitFor(const std::function<bool()>& condition) {
    const int64_t deadline = MonotonicMs() + kTimeoutMs;
    while (!condition()) {
        if (MonotonicMs() > deadline) return false;
        SleepMs(50);
    }
    return true;
}

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips rather than fails when the display tools are absent.
        if (!std::filesystem::exists(kXvfb) || !RunCommand({"xdotool", "version"}))
            GTEST_SKIP() << "Xvfb and xdotool are needed (tools/install-deps installs them)";
        // -displayfd: the server picks a free display and writes its number when ready.
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp"},
            ChildProcess::Environment{}, (folder_.path() / "xvfb.txt").string());
        // display_ is assigned inside the condition, so it holds the display once the wait
        // succeeds.
        ASSERT_TRUE(WaitFor([&] { return !(display_ = DisplayName()).empty(); }))
            << ReadFile(folder_.path() / "xvfb.txt");
    }

    // From the line of digits the server writes once it accepts clients (its messages go to
    // the same file).
    std::string DisplayName() const {
        std::istringstream lines(ReadFile(folder_.path() / "xvfb.txt"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                return ":" + line;
        return {};
    }

    void TearDown() override {
        // WaitForExit(0) checks without waiting; a program still running is killed so teardown
        // cannot block on it.
        if (program_ && !program_->WaitForExit(0)) program_->Signal(SIGKILL);
        if (!xvfb_) return;
        // Let the server remove its lock and socket: killed halfway, it can leave them to
        // the server of a test running beside this one, whose clients then find no display.
        xvfb_->Signal(SIGTERM);
        xvfb_->WaitForExit(kTimeoutMs);
    }

    // Matches the file LocateSettings derives for an executable named quillmark-ferrox whose
    // settings folder is the temporary folder.
    std::filesystem::path SettingsPath() const { return folder_.path() / "quillmark-ferrox.QMS"; }

    void WriteSettings(uint16_t localPort, uint16_t target) {
        TextCatalog texts;
        testing::LoadEnglish(texts);
        Settings settings;
        EngineState engine;
        // Starts from load-time defaults and then overrides only what the test relies on.
        ApplyLoadTimeDefaults(settings, engine, texts);
        settings.Minimization.HasBeforeClosed = true;  // no close question
        settings.ShowWelcomeScreen = false;
        // This rectangle differs from the one set later by xdotool, so the saved values show that
        // the move and resize were stored.
        settings.WindowPosition = {40, 40 + 760, 30, 30 + 480};
        // A single enabled TCP PFO from localPort on loopback to the echo server.
        PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
        pfo->config.protocol = Protocol::TCP;
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.LocalPort = localPort;
        pfo->config.RemoteHost = u"127.0.0.1";
        pfo->config.RemotePort = target;
        pfo->Enabled = true;
        ASSERT_TRUE(SaveSettingsFile(settings, engine, Utf8ToText(SettingsPath().string())));
    }

    // xdotool on the test's display; its output without the last line end.
    std::string XDo(std::vector<std::string> arguments) {
        // Runs through env so that DISPLAY is set only for xdotool.
        arguments.insert(arguments.begin(), {"env", "DISPLAY=" + display_, "xdotool"});
        Result<CommandOutput> result = RunCommand(arguments);
        // A failed run or a nonzero exit gives an empty string, which the waits treat as "not
        // yet".
        if (!result || result->exitCode != 0) return {};
        std::string output = result->output;
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }

    std::string WindowTitle() { return XDo({"getwindowname", window_}); }

    TempFolder folder_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> program_;
    std::string display_;
    std::string window_;
};

TEST_F(DesktopTest, WindowShowsForwardsCountsSessionsAndExitSavesItsRectangle) {
    testing::TestServer server(testing::Echo);
    const uint16_t port = testing::FreePort();
    WriteSettings(port, server.port());
    program_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{FERROX_EXECUTABLE, "-NoInstall", "-SettingsFolderPath",
                                 folder_.path().string()},
        ChildProcess::Environment{{"DISPLAY", display_},
                                  {"QT_QPA_PLATFORM", "xcb"},
                                  {"LSAN_OPTIONS", "suppressions=" FERROX_QT_LSAN_SUPPRESSIONS}},
        (folder_.path() / "output.txt").string());
    ASSERT_TRUE(WaitFor([&] {
        window_ = XDo({"search", "--onlyvisible", "--name", "^Quillmark Ferrox$"});
        // The search can print several window ids, one per line; the first one is kept.
        window_ = window_.substr(0, window_.find('\n'));
        return !window_.empty();
    })) << ReadFile(folder_.path() / "output.txt");
    EXPECT_EQ(WindowTitle(), "Quillmark Ferrox");

    {
        Socket session;
        // Connection attempts are retried until the program's PFO starts listening on the port.
        ASSERT_TRUE(WaitFor([&] {
            auto socket = Socket::Open(AddressFamily::IPv4, SocketType::Stream);
            if (!socket ||
                !socket->Connect(SocketAddress::Loopback(AddressFamily::IPv4, port), 1000, nullptr))
                return false;
            session = std::move(*socket);
            return true;
        }));
        EXPECT_EQ(testing::RoundTrip(session, "through the window's PFO"),
                  "through the window's PFO");
        // The title shows the session count while the socket is still open.
        EXPECT_TRUE(WaitFor([&] { return WindowTitle() == "1 sessions -- Ferrox"; }))
            << WindowTitle();
    }
    // Leaving the block closes the session, so the title returns to the program name.
    EXPECT_TRUE(WaitFor([&] { return WindowTitle() == "Quillmark Ferrox"; })) << WindowTitle();

    // --sync waits until the move or resize has taken effect before the next command.
    XDo({"windowmove", "--sync", window_, "123", "77"});
    XDo({"windowsize", "--sync", window_, "700", "420"});
    // The window must have focus for the key press to reach it.
    XDo({"windowfocus", "--sync", window_});
    XDo({"key", "ctrl+q"});  // File, Exit
    EXPECT_EQ(program_->WaitForExit(kTimeoutMs), 0) << ReadFile(folder_.path() / "output.txt");

    TextCatalog texts;
    testing::LoadEnglish(texts);
    Settings saved;
    EngineState engine;
    // Prompts are swallowed so that loading the saved file never waits for input.
    HeadlessSettingsPrompts prompts([](TextView, TextView) {});
    SettingsLoadOptions options;
    options.paths = ProcessPathContext(Utf8ToText(folder_.path().string()));
    options.languageGiven = true;
    LoadSettingsFile(saved, engine, texts, Utf8ToText(SettingsPath().string()), options, prompts);
    // The saved rectangle must equal what xdotool set: position 123, 77 and size 700 by 420, taken
    // as differences of the edges.
    EXPECT_EQ(saved.WindowPosition.Left, 123);
    EXPECT_EQ(saved.WindowPosition.Top, 77);
    EXPECT_EQ(saved.WindowPosition.Right - saved.WindowPosition.Left, 700);
    EXPECT_EQ(saved.WindowPosition.Bottom - saved.WindowPosition.Top, 420);
}

}  // namespace
}  // namespace qf
