// The real executable, started as a child process on a settings folder of its own.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "config/settings_file.h"
#include "config/text_files.h"
#include "config/value_codecs.h"
#include "engine/engine_fixture.h"
#include "logging/english.h"
#include "support/child_process.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing::ChildProcess;
using testing_support::TempFolder;

// Generous: sanitizer builds start and stop slowly on a busy machine.
constexpr int kTimeoutMs = 20000;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, which
// the WaitFor polls below treat as "not there yet" rather than as an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Counts overlapping matches, because each search restarts one byte after the last hit. For
// example, "aaa" holds "aa" twice. Tests use it to prove that a message was printed exactly once.
size_t Occurrences(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// Checks the condition first and then every 20 ms, so a passing check returns at once. It gives
// false only once kTimeoutMs has passed with the condition still false. The condition always runs
// at least once, even when the clock is already past the deadline.
bool WaitFor(const std::function<bool()>& condition) {
    const int64_t deadline = MonotonicMs() + kTimeoutMs;
    while (!condition()) {
        if (MonotonicMs() > deadline) return false;
        SleepMs(20);
    }
    return true;
}

// poll returns 1 when the one descriptor has any event. A hangup or error counts as well as data,
// so the following receive may yield zero bytes or fail instead of blocking.
bool WaitReadable(const Socket& socket, int timeoutMs) {
    pollfd entry{socket.handle(), POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1;
}

// One exchange through a PFO that may not listen yet; empty when nothing came back.
std::string TCPExchange(uint16_t port, const std::string& text) {
    // Each step can fail while the program is still starting, so every failure collapses to the
    // empty string and WaitFor simply tries again. Only one receive of up to 256 bytes is made, so
    // replies are expected to be short and arrive in one chunk.
    auto socket = Socket::Open(AddressFamily::IPv4, SocketType::Stream);
    if (!socket ||
        !socket->Connect(SocketAddress::Loopback(AddressFamily::IPv4, port), 1000, nullptr))
        return {};
    // Without the one-second readiness wait, Receive could block for good on a forwarder that
    // accepted the connection but never answers.
    if (!socket->SendAll(text.data(), text.size()) || !WaitReadable(*socket, 1000)) return {};
    char buffer[256];
    auto n = socket->Receive(buffer, sizeof buffer);
    // A receive that fails gives the empty string. So does an orderly close, which reports zero
    // bytes.
    return n ? std::string(buffer, *n) : std::string();
}

// The socket is never bound explicitly. The system gives it a local port on the first SendTo,
// which is where the echoed datagram comes back. A lost or unanswered datagram shows as an empty
// result after 500 ms.
std::string UDPExchange(uint16_t port, const std::string& text) {
    auto socket = Socket::Open(AddressFamily::IPv4, SocketType::Datagram);
    if (!socket ||
        !socket->SendTo(text.data(), text.size(),
                        SocketAddress::Loopback(AddressFamily::IPv4, port)) ||
        !WaitReadable(*socket, 500))
        return {};
    char buffer[256];
    SocketAddress from;
    auto n = socket->ReceiveFrom(buffer, sizeof buffer, from);
    return n ? std::string(buffer, *n) : std::string();
}

// Binds a loopback datagram socket, reads the port the system chose and returns it. The socket is
// local, so the port is no longer held by this helper once it returns.
uint16_t FreeUDPPort() {
    Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Datagram));
    EXPECT_TRUE(s.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    return s.LocalAddress()->port();
}

// Answers every datagram with its own bytes.
class UDPEcho {
  public:
    // Binds to loopback, records the chosen port, then starts a thread that sends each datagram
    // back to its sender. The thread leaves its loop only when ReceiveFrom fails or yields zero
    // bytes.
    UDPEcho() : socket_(std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Datagram))) {
        EXPECT_TRUE(socket_.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
        port_ = socket_.LocalAddress()->port();
        thread_ = std::thread([this] {
            char buffer[2048];
            for (;;) {
                SocketAddress from;
                auto n = socket_.ReceiveFrom(buffer, sizeof buffer, from);
                if (!n || *n == 0) return;
                socket_.SendTo(buffer, *n, from);
            }
        });
    }
    // Shutdown must come before join. The thread sits blocked in ReceiveFrom, and join would
    // otherwise wait on a thread that never leaves its loop.
    ~UDPEcho() {
        socket_.Shutdown();
        thread_.join();
    }
    uint16_t port() const { return port_; }

  private:
    Socket socket_;
    // Set in the constructor from the bound address; tests pass it as a PFO target.
    uint16_t port_ = 0;
    // Declared after socket_, so it is destroyed first. It has already been joined by then, while
    // the socket it reads is still alive.
    std::thread thread_;
};

// Stands in for the service manager's notification socket.
class NotifySocket {
  public:
    // Creates a local datagram socket at `path` for the program under test to send state lines to.
    // SOCK_CLOEXEC keeps the descriptor out of the child process started later. copy stops one
    // byte short of sun_path, so the zeroed address keeps its terminator; a longer path would be
    // cut off.
    explicit NotifySocket(std::string path) : path_(std::move(path)) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~NotifySocket() { close(fd_); }
    const std::string& path() const { return path_; }

    // The next state line; empty when none came in time.
    std::string Receive() {
        // Each call takes one datagram. So "READY=1" and "STOPPING=1" are read by separate calls,
        // in the order they were sent. Nothing within kTimeoutMs gives an empty string.
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, kTimeoutMs) != 1) return {};
        char buffer[256];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // A receive error (-1) or an empty datagram both give the empty string, which no expected
        // state line equals.
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// GoogleTest builds a new fixture for each test, so each test has its own temporary folder, ports
// and output file. The constructor loads the English catalog, which WritePFOs needs for the
// load-time defaults and the tests need to match messages.
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() { testing::LoadEnglish(texts_); }

    std::filesystem::path SettingsPath() const { return folder_.path() / "quillmark-ferrox.QMS"; }
    // The raw bytes on disk. Tests search them for UTF-16LE encoded fragments, so comparisons go
    // through TextToUtf16LE.
    std::string SettingsBytes() const { return ReadFile(SettingsPath()); }
    // The settings files kept aside as not applied, for the reason `word` names.
    std::vector<std::filesystem::path> KeptSettingsFiles(const std::string& word) const {
        // Matches names that begin with the settings file's name, a dot, `word` and a dash. For
        // example, word "foreign" matches that name followed by ".foreign-" and any suffix. The
        // order of results follows the directory iteration, which is unspecified.
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().filename().string().starts_with("quillmark-ferrox.QMS." + word + "-"))
                kept.push_back(entry.path());
        return kept;
    }

    // A TCP PFO and a UDP PFO, both enabled, and the connection-event log written every second.
    void WriteSettings(uint16_t tcpTarget, uint16_t udpTarget, uint16_t servicePort = 0) {
        // Picks new free ports on every call and keeps them in tcpPort_ and udpPort_, which the
        // exchange helpers in the tests then target. servicePort becomes the dynamic web listening
        // port.
        tcpPort_ = testing::FreePort();
        udpPort_ = FreeUDPPort();
        WritePFOs({{Protocol::TCP, tcpPort_, tcpTarget}, {Protocol::UDP, udpPort_, udpTarget}},
                  servicePort);
    }

    // A PFO to add: the loopback port it listens on and the loopback port it forwards to.
    struct PFOSpec {
        Protocol protocol;
        uint16_t port;
        uint16_t target;
    };
    // Starts from the load-time defaults, then turns on the event log every logIntervalSeconds_
    // seconds. The web interface is enabled only when webPort_ is not 0. Both fields must be set
    // before this call to take effect. Calling it again rewrites the whole file, which the reload
    // tests use as the administrator's edit.
    void WritePFOs(const std::vector<PFOSpec>& pfos, uint16_t servicePort = 0) {
        Settings settings;
        EngineState engine;
        ApplyLoadTimeDefaults(settings, engine, texts_);
        settings.AutoLog.Enabled = true;
        settings.AutoLog.FilePath = u"events.log";
        settings.AutoLog.UpdateInterval = logIntervalSeconds_;
        settings.WebInterfaceDynamic.ListeningPortDynamic = servicePort;
        settings.WebInterface.Enabled = webPort_ != 0;
        settings.WebInterface.ListeningPort = webPort_;
        for (const PFOSpec& pfo : pfos) AddPFO(engine, pfo.protocol, pfo.port, pfo.target);
        // An ASSERT in a void helper ends only this helper, not the calling test. The caller
        // carries on even when the save failed.
        ASSERT_TRUE(SaveSettingsFile(settings, engine, Utf8ToText(SettingsPath().string())));
    }

    static void AddPFO(EngineState& engine, Protocol protocol, uint16_t port, uint16_t target) {
        PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
        pfo->config.protocol = protocol;
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.LocalPort = port;
        pfo->config.RemoteHost = u"127.0.0.1";
        pfo->config.RemotePort = target;
        pfo->Enabled = true;
    }

    // Prepends the executable and the fixture's settings folder, so every start reads and writes
    // only the temporary folder. A test's own arguments, including a second -SettingsFolderPath,
    // land after these. The child's output goes to output.txt for Output() to read.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> arguments,
                                        ChildProcess::Environment environment = {}) {
        arguments.insert(arguments.begin(),
                         {FERROX_EXECUTABLE, "-SettingsFolderPath", folder_.path().string()});
        auto child = std::make_unique<ChildProcess>(arguments, std::move(environment),
                                                    (folder_.path() / "output.txt").string());
        EXPECT_TRUE(child->started());
        return child;
    }

    std::string Output() const { return ReadFile(folder_.path() / "output.txt"); }

    // A stand-in for a program on PATH that records its arguments, one call per line.
    std::string FakeCommand(const std::string& name, const std::string& body = "") {
        // Writes a shell script that appends its arguments as one line to "<name>.calls", then
        // runs `body`. For example, a call with "show X -p Y" adds "show X -p Y\n". owner_all
        // makes it executable. The returned path is passed through an environment variable or
        // found on PATH.
        const std::string log = (folder_.path() / (name + ".calls")).string();
        const std::string path =
            folder_.Write(name, "#!/bin/sh\necho \"$@\" >> '" + log + "'\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // Empty when the command was never called, since the calls file is only created by the first
    // call.
    std::string CallsOf(const std::string& name) const {
        return ReadFile(folder_.path() / (name + ".calls"));
    }

    TextCatalog texts_;
    TempFolder folder_;
    uint16_t tcpPort_ = 0;
    uint16_t udpPort_ = 0;
    // Read by WritePFOs; the burst test raises it to 5 before writing settings.
    int logIntervalSeconds_ = 1;
    uint16_t webPort_ = 0;  // the web interface listens on it when not 0
};

// On a terminal or in a unit a typo must not start a forwarder on some other settings file.
TEST_F(ProgramTest, WithoutAWindowAnUnusableCommandLineEndsAtOnceAndSaysWhy) {
    // The executable is started directly here, not through Start, because several cases must
    // control the settings-folder argument themselves.
    const std::string folder = folder_.path().string();
    // A path that must still not exist after every case, proving that an unusable command line
    // creates nothing.
    const std::string missing = (folder_.path() / "missing").string();
    // Each case gives the arguments, the expected exit code and a piece of the expected message.
    // The codes are 2 for an unknown argument, 1 for an unusable settings folder and 0 for help.
    // The "--bogus" case shows that an unknown argument ends the run even when -Help is also
    // given.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"-SettingsFolderPath", folder, "-Servce"},
         2,
         "Unknown argument \"-Servce\"; -Help lists the options.\n"},
        {{"-SettingsFolderPath", folder, "--bogus", "-Help"}, 2, "Unknown argument \"--bogus\""},
        {{"-SettingsFolderPath", folder, "-version"}, 2, "Unknown argument \"-version\""},
        {{"-SettingsFolderPath", folder, "-Language", "en", "-Help"},
         0,
         "Available command-line options:"},
        {{"-Help", "-SettingsFolderPath", missing},
         1,
         "The settings folder \"" + missing + "\" does not exist.\n"},
        {{"-Help", "-SettingsFolderPath", "ab"},
         1,
         "-SettingsFolderPath needs the path of a folder"},
        {{"-Help", "-SettingsFolderPath"}, 1, "-SettingsFolderPath needs the path of a folder"},
    };
    // For every case, the run must end with the expected code and message, and it must leave
    // neither a settings file nor the missing folder behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), FERROX_EXECUTABLE);
        ChildProcess program(arguments, {}, (folder_.path() / "output.txt").string());
        EXPECT_EQ(program.WaitForExit(kTimeoutMs), c.exitCode) << Output();
        EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    // Root writes anywhere.
    if (geteuid() == 0) return;
    // The folder now exists but only its owner may read and enter it, so the program must refuse
    // it with exit 1 as unwritable.
    std::filesystem::create_directory(missing);
    std::filesystem::permissions(
        missing, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ChildProcess program({FERROX_EXECUTABLE, "-SettingsFolderPath", missing}, {},
                         (folder_.path() / "output.txt").string());
    EXPECT_EQ(program.WaitForExit(kTimeoutMs), 1) << Output();
    EXPECT_NE(Output().find("cannot be written by this user"), std::string::npos) << Output();
}

// The help lists every option the program takes, also those the translated text leaves out.
TEST_F(ProgramTest, HelpListsEveryOption) {
    // Each option must start a line and be followed by a space, which is what the "\n" prefix and
    // " " suffix enforce. "--version" is matched with its dashes, unlike the others.
    auto program = Start({"--help"});
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0);
    for (const char* option :
         {"NoInstall", "Language", "Help", "SettingsFolderPath", "RemoveIt", "DoInstall",
          "ForAllUsers", "DoRemove", "DoServiceInstall", "DoServiceRemove", "Service",
          "StartMinimized", "SetWebPassword", "CheckForUpdates", "dodebuglog", "--version"})
        EXPECT_NE(Output().find(std::string("\n") + option + " "), std::string::npos) << option;
}

// The administrator of a headless start learns which file it read, what started and where
// the web interface answers.
TEST_F(ProgramTest, AHeadlessStartSaysWhatItDid) {
    // A listening socket that keeps its port busy, so the second PFO's bind fails and the summary
    // counts one PFO that could not start. Its target, port 9, is never reached.
    Socket holder = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(holder.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(holder.Listen(1));
    testing::TestServer echo(testing::Echo);
    // Set before WritePFOs, so the written settings enable the web interface on this port.
    webPort_ = testing::FreePort();
    WritePFOs({{Protocol::TCP, testing::FreePort(), echo.port()},
               {Protocol::TCP, holder.LocalAddress()->port(), 9}});
    auto program = Start({});
    const std::string web = "Web interface: http://127.0.0.1:" + std::to_string(webPort_) + "/\n";
    // Waits for both the PFO summary and the web address. Both must be printed before SIGTERM, so
    // the later counts see the whole start.
    EXPECT_TRUE(WaitFor([&] {
        return Output().find("PFOs: ") != std::string::npos &&
               Output().find(web) != std::string::npos;
    })) << Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    EXPECT_NE(Output().find("Settings file: " + SettingsPath().string() + "\n"), std::string::npos)
        << Output();
    // Exactly one summary line with the split count, and one web-interface line. The start reports
    // each once.
    EXPECT_EQ(Occurrences(Output(), "PFOs: 1 started, 1 could not start\n"), 1u) << Output();
    EXPECT_EQ(Occurrences(Output(), "Web interface: "), 1u) << Output();
}

TEST_F(ProgramTest, ForwardsLogsAndSavesThenStopsInOrderOnSIGTERM) {
    // Real backends for both PFOs, so a successful exchange proves traffic went all the way
    // through the forwarder.
    testing::TestServer tcpEcho(testing::Echo);
    UDPEcho udpEcho;
    WriteSettings(tcpEcho.port(), udpEcho.port());
    // A service of another executable runs: this start goes ahead all the same.
    const std::string systemctl =
        FakeCommand("systemctl",
                    "echo LoadState=loaded\necho ActiveState=active\n"
                    "echo 'ExecStart={ path=/opt/other/quillmark-ferrox ; argv[]=x }'\n");
    // The systemctl script reports an active service whose executable path differs from this one,
    // so the start must not defer to it.
    auto program = Start({}, {{"FERROX_SYSTEMCTL", systemctl}});

    // Polled because the PFOs may not listen yet right after the start.
    EXPECT_TRUE(WaitFor([&] { return TCPExchange(tcpPort_, "over TCP") == "over TCP"; }));
    EXPECT_TRUE(WaitFor([&] { return UDPExchange(udpPort_, "over UDP") == "over UDP"; }));
    const std::filesystem::path log = folder_.path() / "events.log";
    // The event log is UTF-16LE, so the searched words are encoded the same way. The TCP session
    // has ended and a UDP entry exists once both appear.
    EXPECT_TRUE(WaitFor([&] {
        const std::string entries = ReadFile(log);
        return entries.find(TextToUtf16LE(u"Session ended")) != std::string::npos &&
               entries.find(TextToUtf16LE(u"UDP")) != std::string::npos;
    })) << Output();
    // The log file starts with the two-byte UTF-16LE byte order mark.
    EXPECT_EQ(ReadFile(log).substr(0, 2), kUtf16LEByteOrderMark);

    // Saved at start; it must be saved again on the way out.
    EXPECT_EQ(Occurrences(SettingsBytes(), TextToUtf16LE(u"\r\nPFO\t")), 2u);
    // Deleting the file means the counts below can only pass if the exit writes a new file, not
    // because of the save made at start.
    std::filesystem::remove(SettingsPath());
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    EXPECT_EQ(Occurrences(SettingsBytes(), TextToUtf16LE(u"\r\nPFO\t")), 2u);
    EXPECT_EQ(Occurrences(SettingsBytes(), TextToUtf16LE(u"\tEnabled \t")), 2u);
    // After the exit nothing listens on the PFO port, so the exchange gets the empty string.
    EXPECT_EQ(TCPExchange(tcpPort_, "after the end"), "");
    // Exactly one systemctl call, the status query, shows that the start asked once and did
    // nothing else with the service manager.
    EXPECT_EQ(CallsOf("systemctl"), "show Ferrox.service -p LoadState,ActiveState,ExecStart\n");
}

// A settings file that was not applied (here 5,000 random bytes; headless, also a newer
// version's file) survives the start's save under a name of its own, which the program names.
TEST_F(ProgramTest, AnSettingsLoadResultFileIsKeptAsideAndTheProgramSaysWhere) {
    std::string random(5000, '\0');
    // The first byte is 0: read as text, the file looks empty.
    for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 11);
    // A well-formed UTF-16LE settings header that declares a different program version, the
    // "newer" case.
    const std::string newer = TextToUtf16LE(
        u"\uFEFF\r\nProgramName\tQuillmark Ferrox\r\nProgramVersion\t2.1\r\nPFO\tTCP");
    // Each round runs on an emptied folder. Otherwise the kept file, output and debug log of the
    // earlier round would count in this one.
    for (const auto& [bytes, word] : {std::pair{random, "foreign"}, std::pair{newer, "newer"}}) {
        SCOPED_TRACE(word);
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            std::filesystem::remove_all(entry.path());
        folder_.Write("quillmark-ferrox.QMS", bytes);
        // "dodebuglog" turns on the debug log that the end of the round searches.
        auto program = Start({"dodebuglog"});
        ASSERT_TRUE(WaitFor([&] { return Output().find("was kept as") != std::string::npos; }))
            << Output();
        program->Signal(SIGTERM);
        EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();

        // Exactly one kept copy carries the round's word, and its bytes must equal the original.
        // So the save at start wrote elsewhere and never over it.
        const auto kept = KeptSettingsFiles(word);
        ASSERT_EQ(kept.size(), 1u) << Output();
        EXPECT_TRUE(ReadFile(kept[0]) == bytes);
        EXPECT_NE(Output().find("it was kept as " + kept[0].string()), std::string::npos)
            << Output();
        const std::string debugLog = ReadFile(folder_.path() / "quillmark-ferrox.Debug.log");
        // The debug log must name the same path, encoded as UTF-16LE like the rest of that log.
        EXPECT_NE(debugLog.find(TextToUtf16LE(Utf8ToText(kept[0].string()))), std::string::npos);
    }
}

TEST_F(ProgramTest, ASaveThatFailsIsReported) {
    // A directory at the settings path makes every attempt to put the settings file in place fail.
    std::filesystem::create_directory(SettingsPath());  // nothing can replace a folder
    auto program = Start({});
    ASSERT_TRUE(WaitFor([&] { return Output().find("could not be saved") != std::string::npos; }));
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    // Two failures: the save at start and the save on the way out. Each is reported, both through
    // rename.
    EXPECT_EQ(Occurrences(Output(), "The settings could not be saved: rename("), 2u) << Output();
}

TEST_F(ProgramTest, AsAServiceTellsTheServiceManagerWhenReadyAndWhenStopping) {
    testing::TestServer tcpEcho(testing::Echo);
    UDPEcho udpEcho;
    WriteSettings(tcpEcho.port(), udpEcho.port());
    // The notify socket path lives in the temporary folder; the program finds it through
    // NOTIFY_SOCKET.
    NotifySocket notify((folder_.path() / "notify").string());
    // "-service" in lower case is accepted the same as "-Service".
    auto program = Start({"-service"}, {{"NOTIFY_SOCKET", notify.path()}});

    // Readiness is reported before the tests below have reached any PFO.
    EXPECT_EQ(notify.Receive(), "READY=1");
    EXPECT_TRUE(WaitFor([&] { return TCPExchange(tcpPort_, "service") == "service"; }));
    EXPECT_TRUE(WaitFor([&] { return UDPExchange(udpPort_, "service") == "service"; }));
    program->Signal(SIGTERM);
    // STOPPING=1 arrives after SIGTERM and before the process has exited.
    EXPECT_EQ(notify.Receive(), "STOPPING=1");
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
}

TEST_F(ProgramTest, AStartBesideItsOwnRunningServiceOpensTheServicesWebInterface) {
    // The PFO targets, port 9, never matter, since this start must end before any PFO starts.
    // 43210 is the service's web port written into the settings.
    WriteSettings(9, 9, 43210);
    const std::string before = SettingsBytes();
    // The systemctl script reports an active service whose ExecStart path is this very executable,
    // which the program treats as its own running service.
    const std::string systemctl = FakeCommand(
        "systemctl", "echo LoadState=loaded\necho ActiveState=active\necho 'ExecStart={ path=" +
                         std::string(FERROX_EXECUTABLE) + " ; argv[]=x }'\n");
    FakeCommand("xdg-open");
    // The temporary folder comes first on PATH, so the recording xdg-open script is found before
    // any real one.
    const std::string path = folder_.path().string() + ":" + std::getenv("PATH");
    auto program = Start({}, {{"FERROX_SYSTEMCTL", systemctl}, {"PATH", path}});

    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    // The only action is opening the service's web address once; the port comes from the settings
    // written above.
    EXPECT_EQ(CallsOf("xdg-open"), "http://127.0.0.1:43210\n");
    EXPECT_EQ(SettingsBytes(), before);  // it ended before the save at start
    EXPECT_EQ(TCPExchange(tcpPort_, "nobody"), "");
}

// Points the program at the temporary folder for unit files and at a recording systemctl that
// always succeeds, so install and remove act only on files here.
TEST_F(ProgramTest, ServiceInstallAndRemovalAnswerTheirResultWords) {
    const std::string systemctl = FakeCommand("systemctl");
    const ChildProcess::Environment manager = {{"FERROX_UNIT_FOLDER", folder_.path().string()},
                                               {"FERROX_SYSTEMCTL", systemctl}};
    // The service starts in "/": a relative folder must reach its unit made absolute.
    const std::string relative =
        std::filesystem::relative(folder_.path(), std::filesystem::current_path()).string();
    // Each step gives its options, the result word expected on the first output line and the exit
    // code. The spellings "DOSERVICEINSTALL" and "-doserviceremove" show that case and the leading
    // dash do not matter.
    const struct {
        std::vector<std::string> options;
        const char* word;
        int exitCode;
    } steps[] = {
        {{"-SettingsFolderPath", relative, "-DoServiceInstall"}, "SUCCESS", 0},
        {{"DOSERVICEINSTALL"}, "ERROR_SERVICE_EXISTS", 1},
        {{"-doserviceremove"}, "SUCCESS", 0},
        {{"-DoServiceRemove"}, "ERROR_SERVICE_DOES_NOT_EXIST", 1},
    };
    for (const auto& step : steps) {
        // Start puts the absolute folder first. The first step's relative -SettingsFolderPath
        // comes after it and must still reach the unit as an absolute path.
        auto program = Start(step.options, manager);
        EXPECT_EQ(program->WaitForExit(kTimeoutMs), step.exitCode) << step.options.back();
        EXPECT_EQ(Output().substr(0, Output().find('\n')), step.word) << Output();
        // On the second install the unit from the first step is still there, so its ExecStart line
        // can be checked for the executable, -Service and the absolute folder.
        if (step.word == std::string("ERROR_SERVICE_EXISTS")) {
            const std::string unit = ReadFile(folder_.path() / "Ferrox.service");
            EXPECT_NE(
                unit.find("ExecStart=\"" + std::string(FERROX_EXECUTABLE) +
                          "\" -Service -SettingsFolderPath \"" + folder_.path().string() + "\"\n"),
                std::string::npos)
                << unit;
        }
    }
    // After the successful removal no unit file is left.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "Ferrox.service"));
}

TEST_F(ProgramTest, AFailingSystemctlIsNoSuccess) {
    // The script prints an error on standard error and exits 1, like a failing systemctl.
    const std::string systemctl = FakeCommand(
        "systemctl", "echo 'Failed to enable unit: Unit file is masked.' >&2\nexit 1\n");
    auto program = Start({"-DoServiceInstall"}, {{"FERROX_UNIT_FOLDER", folder_.path().string()},
                                                 {"FERROX_SYSTEMCTL", systemctl}});
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 1);
    // The first output line is the result word, and systemctl's own message must also reach the
    // output.
    EXPECT_EQ(Output().substr(0, Output().find('\n')), "ERROR_UNKNOWN") << Output();
    EXPECT_NE(Output().find("Unit file is masked."), std::string::npos) << Output();
}

// An installed copy's settings folder is made only once its service is in place; the result
// word comes once, on standard output, and the message says why.
TEST_F(ProgramTest, AFailedServiceCommandCreatesNothingAndSaysWhyOnce) {
    // Must not exist after either command, proving the configuration folder is not created when
    // the service command fails.
    const std::filesystem::path config = folder_.path() / "config";
    const std::string systemctl =
        FakeCommand("systemctl", "echo 'Failed to connect to bus: Host is down' >&2\nexit 1\n");
    const struct {
        const char* option;
        const char* word;
        std::string reason;
    } cases[] = {
        {"-DoServiceInstall", "ERROR_UNKNOWN", "Failed to connect to bus: Host is down"},
        {"-DoServiceRemove", "ERROR_SERVICE_DOES_NOT_EXIST",
         folder_.path().string() + "/Ferrox.service does not exist"},
    };
    for (const auto& c : cases) {
        // The settings-folder path given is taken as that of an installed copy, whose settings go
        // under XDG_CONFIG_HOME. The next test relies on this too.
        auto program = Start({c.option, "-SettingsFolderPath", "/usr/share/quillmark-ferrox-test"},
                             {{"XDG_CONFIG_HOME", config.string()},
                              {"FERROX_UNIT_FOLDER", folder_.path().string()},
                              {"FERROX_SYSTEMCTL", systemctl}});
        EXPECT_EQ(program->WaitForExit(kTimeoutMs), 1) << c.option;
        const std::string output = Output();
        // The result word must lead the output and appear only once. The reason must appear once
        // too, with no doubled error prefix.
        EXPECT_EQ(output.substr(0, output.find('\n')), c.word) << output;
        EXPECT_EQ(Occurrences(output, c.word), 1u) << output;
        EXPECT_EQ(Occurrences(output, c.reason), 1u) << output;
        EXPECT_EQ(output.find("An error occurred: An error occurred"), std::string::npos) << output;
        EXPECT_EQ(output.find("Windows"), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(config)) << c.option;
    }
}

// Installed, the settings live in the user's configuration folder, made when first needed.
TEST_F(ProgramTest, AnInstalledProgramCreatesItsConfigurationFolder) {
    // Two levels that do not exist yet, so the program must create the whole chain on its first
    // save.
    const std::filesystem::path config = folder_.path() / "config" / "deeper";
    auto program = Start({"-SettingsFolderPath", "/usr/share/quillmark-ferrox-test"},
                         {{"XDG_CONFIG_HOME", config.string()}});
    const std::filesystem::path settings = config / "Quillmark Ferrox" / "quillmark-ferrox.QMS";
    // The settings file appears in a subfolder of the configuration folder once the started
    // program has saved.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(settings); })) << Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
}

// Headless, standard error (the service's journal) is where an administrator looks.
TEST_F(ProgramTest, APFOThatCannotStartSaysWhyOnceAndSaysWhenItStarted) {
    // Holds the PFO's port, so its bind fails with "Address already in use" until the socket is
    // closed.
    Socket holder = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(holder.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(holder.Listen(1));
    const uint16_t port = holder.LocalAddress()->port();
    WritePFOs({{Protocol::TCP, port, 9}});
    // The exact failure and success lines, built from the port, that must appear on the output.
    const std::string name = "PFO TCP 127.0.0.1 port " + std::to_string(port);
    const std::string failed = name + " cannot start: bind(127.0.0.1:" + std::to_string(port) +
                               "): Address already in use\n";
    const std::string started = name + " started\n";

    const int64_t start = MonotonicMs();
    auto program = Start({"dodebuglog"});
    EXPECT_TRUE(WaitFor([&] { return Output().find(failed) != std::string::npos; })) << Output();
    // The first failure must be reported within a second of starting, not after later retries.
    EXPECT_LT(MonotonicMs() - start, 1000);
    SleepMs(5000);  // about ten retries
    // Retries go on, but the failure is printed only once.
    EXPECT_EQ(Occurrences(Output(), "cannot start"), 1u) << Output();

    // Freeing the port lets a later retry bind, which prints the started line once.
    holder.Close();
    EXPECT_TRUE(WaitFor([&] { return Output().find(started) != std::string::npos; })) << Output();
    EXPECT_EQ(Occurrences(Output(), "cannot start"), 1u) << Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();

    const std::string debugLog = ReadFile(folder_.path() / "quillmark-ferrox.Debug.log");
    for (const std::string& line : {failed, started}) {
        // Strips the trailing '\n'. In the debug log each message stands on its own CRLF-delimited
        // UTF-16LE line, found exactly once.
        const Text text = Utf8ToText(line.substr(0, line.size() - 1));
        EXPECT_EQ(Occurrences(debugLog, TextToUtf16LE(u"\r\n" + text + u"\r\n")), 1u);
    }
}

// Answers every chunk with "B:" in front, so that replies tell which backend gave them.
void TaggedEcho(Socket& socket) {
    // Each received chunk is answered by itself with "B:" in front, so "x" comes back as "B:x". A
    // message that arrived split into two chunks would get two prefixes. Exits when the peer
    // closes or a send fails.
    char buffer[256];
    for (;;) {
        auto n = socket.Receive(buffer, sizeof buffer);
        if (!n || *n == 0) return;
        const std::string reply = "B:" + std::string(buffer, *n);
        if (!socket.SendAll(reply.data(), reply.size())) return;
    }
}

TEST_F(ProgramTest, SIGHUPAppliesTheEditedFileAndLeavesUnchangedPFOsAlone) {
    testing::TestServer echo(testing::Echo);
    testing::TestServer tagged(TaggedEcho);
    // Four free ports, one for each PFO's fate across the reload: kept, moved, gone, added.
    const uint16_t kept = testing::FreePort(), moved = testing::FreePort(),
                   gone = testing::FreePort(), added = testing::FreePort();
    WritePFOs({{Protocol::TCP, kept, echo.port()},
               {Protocol::TCP, moved, echo.port()},
               {Protocol::TCP, gone, echo.port()}});
    auto program = Start({});
    for (uint16_t port : {kept, moved, gone})
        ASSERT_TRUE(WaitFor([&] { return TCPExchange(port, "up") == "up"; })) << port;
    // A session opened before the reload and used again after it. It survives only if the
    // unchanged PFO is left running.
    Socket session = testing::ConnectTo(kept);
    const std::string before = testing::Pattern(65536, 1);
    EXPECT_EQ(testing::RoundTrip(session, before), before);

    // The administrator edits the file: one destination moves, one PFO goes, one comes.
    WritePFOs({{Protocol::TCP, kept, echo.port()},
               {Protocol::TCP, moved, tagged.port()},
               {Protocol::TCP, added, echo.port()}});
    program->Signal(SIGHUP);
    EXPECT_TRUE(WaitFor([&] {
        return Output().find(
                   "Settings reloaded: 1 PFOs changed, 1 added, 1 removed, 1 unchanged") !=
               std::string::npos;
    })) << Output();
    // "B:x" proves the moved PFO now reaches the tagged backend.
    EXPECT_TRUE(WaitFor([&] { return TCPExchange(moved, "x") == "B:x"; }));
    EXPECT_TRUE(WaitFor([&] { return TCPExchange(added, "y") == "y"; }));
    // The removed PFO no longer listens, so the exchange comes back empty.
    EXPECT_TRUE(WaitFor([&] { return TCPExchange(gone, "z").empty(); }));
    const std::string after = testing::Pattern(65536, 2);
    EXPECT_EQ(testing::RoundTrip(session, after), after);

    // A damaged file changes nothing, says why, and the program runs on. Its saves of the
    // reload come first.
    auto has = [&](uint16_t port) {
        return SettingsBytes().find(TextToUtf16LE(Utf8ToText("|" + std::to_string(port) + "\t"))) !=
               std::string::npos;
    };
    // Waits until the reload's own save has written its result, so the damaged file below replaces
    // a file that is already up to date.
    EXPECT_TRUE(WaitFor([&] { return has(added) && !has(gone) && has(tagged.port()); }));
    SleepMs(200);
    // A control character, which no editing path lets into a value, refuses the whole file.
    const uint16_t smuggled = testing::FreePort();
    // Appends a PFO line whose value carries an escape character (0x1b). The file is re-encoded
    // through the same text codecs the program reads.
    folder_.Write("quillmark-ferrox.QMS",
                  EncodeTextFileBytes(DecodeTextFileBytes(SettingsBytes()) +
                                      u"\r\nPFO\tTCP\tEnabled \t127.0.0.1|" +
                                      FormatIntegerText(smuggled) + u"\t|0\t127.0.0.1\x1b|1"));
    program->Signal(SIGHUP);
    EXPECT_TRUE(WaitFor([&] {
        return Output().find("a line holds a control character other than a tab") !=
               std::string::npos;
    })) << Output();
    // The refused file's PFO never starts on its port.
    EXPECT_TRUE(TCPExchange(smuggled, "no").empty());
    std::filesystem::remove(SettingsPath());
    // 64 bytes of 0x7f: not a settings file at all.
    folder_.Write("quillmark-ferrox.QMS", std::string(64, '\x7f'));
    program->Signal(SIGHUP);
    EXPECT_TRUE(WaitFor([&] {
        return Output().find("not a settings file; the running settings are kept") !=
               std::string::npos;
    })) << Output();
    // The running settings stay as they are, with no fallback to defaults. The program is still
    // running 100 ms later.
    EXPECT_EQ(Output().find("Default settings will be used"), std::string::npos) << Output();
    EXPECT_FALSE(program->WaitForExit(100));
    // Every PFO still behaves as after the first reload, including the moved one's tagged reply.
    for (uint16_t port : {kept, added}) EXPECT_EQ(TCPExchange(port, "still"), "still") << port;
    EXPECT_EQ(TCPExchange(moved, "still"), "B:still");
    EXPECT_EQ(testing::RoundTrip(session, "on"), "on");
    session.Close();

    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    // Nor does the shutdown's save replace it.
    const auto aside = KeptSettingsFiles("foreign");
    ASSERT_EQ(aside.size(), 1u) << Output();
    EXPECT_EQ(ReadFile(aside[0]), std::string(64, '\x7f'));
}

// The administrator moves a destination and moves it back at once, each with a reload. The
// second reload may come before the first one's edit has changed the PFO: what it asks for
// must still be what runs at the end, and what the file holds.
TEST_F(ProgramTest, TheLastOfTwoReloadsCloseTogetherRunsAndIsSaved) {
    testing::TestServer first(testing::Echo);
    testing::TestServer second(TaggedEcho);
    const uint16_t port = testing::FreePort();
    WritePFOs({{Protocol::TCP, port, first.port()}});
    auto program = Start({});
    ASSERT_TRUE(WaitFor([&] { return TCPExchange(port, "up") == "up"; })) << Output();
    // True when the saved file holds a PFO forwarding to `target`, using the same "|<port>\t"
    // marker as above.
    auto saves = [&](uint16_t target) {
        return SettingsBytes().find(TextToUtf16LE(
                   Utf8ToText("|" + std::to_string(target) + "\t"))) != std::string::npos;
    };
    constexpr int kTrials = 12;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Counted before the signals, so the wait below only needs a new reload message, not one
        // per signal.
        const size_t reloads = Occurrences(Output(), "Settings reloaded: ");
        WritePFOs({{Protocol::TCP, port, second.port()}});
        program->Signal(SIGHUP);
        // The gap between the two signals cycles 0, 1, 2, 3, 4, 5, 0 … ms across trials, so the
        // second reload can fall at different points of the first one's work.
        SleepMs(trial % 6);
        WritePFOs({{Protocol::TCP, port, first.port()}});
        program->Signal(SIGHUP);
        // Two signals close together may be taken as one.
        ASSERT_TRUE(WaitFor([&] { return Occurrences(Output(), "Settings reloaded: ") > reloads; }))
            << Output();
        // The last request wins only if the PFO answers with the plain echo of the first backend
        // and the file holds the first port and not the second.
        auto lastEditInForce = [&] {
            return TCPExchange(port, "x") == "x" && saves(first.port()) && !saves(second.port());
        };
        ASSERT_TRUE(WaitFor(lastEditInForce)) << Output();
        // Time for every edit worker to finish: a late one would undo it.
        SleepMs(500);
        ASSERT_TRUE(lastEditInForce()) << Output();
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    EXPECT_TRUE(saves(first.port()));
}

// A reload that edits one PFO and adds another: the addition's save must not write the edited
// PFO as it was before its edit has been applied.
TEST_F(ProgramTest, AReloadsSaveWaitsForItsEdits) {
    testing::TestServer first(testing::Echo);
    testing::TestServer second(TaggedEcho);
    // Starts with one PFO. Each trial re-targets it and appends one more, so trial 4 writes six
    // PFOs.
    std::vector<PFOSpec> pfos = {{Protocol::TCP, testing::FreePort(), first.port()}};
    const uint16_t edited = pfos[0].port;
    WritePFOs(pfos);
    auto program = Start({});
    ASSERT_TRUE(WaitFor([&] { return TCPExchange(edited, "up") == "up"; })) << Output();
    auto saved = [&](uint16_t port) {
        return SettingsBytes().find(TextToUtf16LE(Utf8ToText("|" + std::to_string(port) + "\t"))) !=
               std::string::npos;
    };
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Even trials point the edited PFO at the tagged backend, odd trials back at the plain
        // echo.
        const bool toSecond = trial % 2 == 0;
        pfos[0].target = toSecond ? second.port() : first.port();
        const uint16_t added = testing::FreePort();
        pfos.push_back({Protocol::TCP, added, first.port()});
        WritePFOs(pfos);
        program->Signal(SIGHUP);
        // Both the edit and the addition must be live before the file is checked.
        ASSERT_TRUE(WaitFor([&] {
            return TCPExchange(edited, "x") == (toSecond ? "B:x" : "x") &&
                   TCPExchange(added, "y") == "y";
        })) << Output();
        SleepMs(300);  // the addition's save, which waits for the edit, is made by now
        EXPECT_TRUE(saved(added));
        // The file must hold the tagged backend's port exactly when this trial's edit points
        // there.
        EXPECT_EQ(saved(second.port()), toSecond) << Output();
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
}

// A stop right after a reload: the edit the reload asked for is what the file holds at the end.
TEST_F(ProgramTest, AStopRightAfterAReloadSavesTheReloadsEdit) {
    testing::TestServer first(testing::Echo);
    testing::TestServer second(TaggedEcho);
    const uint16_t port = testing::FreePort();
    WritePFOs({{Protocol::TCP, port, first.port()}});
    auto program = Start({});
    ASSERT_TRUE(WaitFor([&] { return TCPExchange(port, "up") == "up"; })) << Output();
    // The edit to apply: the same port, now forwarding to the tagged backend.
    WritePFOs({{Protocol::TCP, port, second.port()}});
    program->Signal(SIGHUP);
    SleepMs(1);  // so that the reload comes first
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
    // The reload must have run before the stop, or the check of the file below would prove
    // nothing.
    ASSERT_NE(Output().find("Settings reloaded: 1 PFOs changed"), std::string::npos) << Output();
    const std::string saved = SettingsBytes();
    // The file must hold the new target and no longer the old one.
    EXPECT_NE(saved.find(TextToUtf16LE(Utf8ToText("|" + std::to_string(second.port()) + "\t"))),
              std::string::npos);
    EXPECT_EQ(saved.find(TextToUtf16LE(Utf8ToText("|" + std::to_string(first.port()) + "\t"))),
              std::string::npos);
}

// Client address and port of each "Session accepted" and "Session ended" entry, in order.
std::vector<std::pair<std::string, std::string>> SessionEvents(const std::string& logBytes) {
    // Decodes UTF-16LE by pairing bytes low-then-high, skipping the two-byte byte order mark.
    // Bytes 0x41 0x00 give u'A'. An odd trailing byte is dropped by the i + 1 bound.
    Text text;
    for (size_t i = 2; i + 1 < logBytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(logBytes[i]) | (uint8_t(logBytes[i + 1]) << 8)));
    std::vector<std::pair<std::string, std::string>> events;
    for (size_t start = 0; start < text.size();) {
        // A last line with no CRLF gets npos from find, which min turns into the end of the text.
        const size_t end = std::min(text.find(u"\r\n", start), text.size());
        const std::string line = TextToUtf8(text.substr(start, end - start));
        start = end + 2;
        // Only TCP entries with " -> " after the protocol field count. A missing protocol makes
        // the second search start at npos, which also gives npos.
        const size_t protocol = line.find("\tTCP\t");
        const size_t arrow = line.find(" -> ", protocol);
        if (protocol == std::string::npos || arrow == std::string::npos) continue;
        std::string client = line.substr(protocol + 5, arrow - protocol - 5);
        std::erase(client, ' ');
        for (const char* event : {"Session accepted", "Session ended"})
            if (line.find(event) != std::string::npos) events.emplace_back(event, client);
    }
    return events;
}

// A stop right after a burst of short sessions, with the log written every 5 s: every session
// is in the log, accepted then ended, once each; so are the sessions that the stop ends.
TEST_F(ProgramTest, SIGTERMAfterABurstOfSessionsLeavesEverySessionInTheLog) {
    testing::TestServer echo(testing::Echo);
    // Set before WritePFOs, so the settings hold a 5-second interval and most entries are still
    // unwritten when SIGTERM arrives.
    logIntervalSeconds_ = 5;
    const uint16_t port = testing::FreePort();
    WritePFOs({{Protocol::TCP, port, echo.port()}});
    auto program = Start({});
    ASSERT_TRUE(WaitFor([&] { return TCPExchange(port, "up") == "up"; })) << Output();

    std::vector<std::string> clients;
    // The local port of the test's socket is the client port the forwarder logs for that session.
    auto clientOf = [](const Socket& socket) {
        return "127.0.0.1:" + std::to_string(socket.LocalAddress()->port());
    };
    std::vector<Socket> open;
    // Three sessions stay open through SIGTERM, so it is the stop that must end them and log their
    // end.
    for (int k = 0; k < 3; ++k) {
        open.push_back(testing::ConnectTo(port));
        ASSERT_EQ(testing::RoundTrip(open.back(), "open"), "open");
        clients.push_back(clientOf(open.back()));
    }
    // Sixty sessions, each finished by a round trip. Each iteration's socket leaves scope before
    // the next one opens.
    for (int k = 0; k < 60; ++k) {
        Socket session = testing::ConnectTo(port);
        ASSERT_EQ(testing::RoundTrip(session, "short"), "short");
        clients.push_back(clientOf(session));
    }
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();

    const auto events = SessionEvents(ReadFile(folder_.path() / "events.log"));
    // Every client, held or short, must show exactly "Session accepted" and then "Session ended",
    // with no repeat or loss.
    for (const std::string& client : clients) {
        SCOPED_TRACE(client);
        std::vector<std::string> seen;
        for (const auto& [event, who] : events)
            if (who == client) seen.push_back(event);
        EXPECT_EQ(seen, (std::vector<std::string>{"Session accepted", "Session ended"}));
    }
}

TEST_F(ProgramTest, DebugLogMarksStartAndEndOnlyWhenAskedFor) {
    const std::filesystem::path debugLog = folder_.path() / "quillmark-ferrox.Debug.log";
    auto quiet = Start({"-Help"});
    EXPECT_EQ(quiet->WaitForExit(kTimeoutMs), 0);
    EXPECT_NE(Output().find("Available command-line options:"), std::string::npos) << Output();
    // Help alone creates no debug log.
    EXPECT_FALSE(std::filesystem::exists(debugLog));

    // Any argument containing the debug-log word, in any case, turns the log on without counting
    // as unknown. The run still exits 0.
    auto logged = Start({"-Help", "with-DoDebugLOG-inside"});
    EXPECT_EQ(logged->WaitForExit(kTimeoutMs), 0);
    const std::string lines = "\r\n\r\n# Log initialized\r\n# Log shut-down";
    // The log must be exactly the byte order mark followed by the start and end markers in
    // UTF-16LE, with nothing in between.
    EXPECT_EQ(ReadFile(debugLog),
              std::string(kUtf16LEByteOrderMark) + TextToUtf16LE(Utf8ToText(lines)));
}

// A Linux user's first command answers and ends; nothing starts and no settings are written.
TEST_F(ProgramTest, ConventionalHelpAndVersionOptionsAnswerOnStandardOutput) {
    const struct {
        const char* option;
        const char* expected;
    } cases[] = {
        {"--help", "Available command-line options:"},
        {"-h", "Available command-line options:"},
        {"-Help", "Available command-line options:"},
        {"--version", "Quillmark Ferrox 2.0.2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::filesystem::path output = folder_.path() / "stdout.txt";
        // Standard error goes elsewhere: only what reaches standard output is checked.
        ChildProcess child({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", FERROX_EXECUTABLE,
                            "-SettingsFolderPath", folder_.path().string(), c.option},
                           {}, output.string());
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.WaitForExit(kTimeoutMs), 0);
        EXPECT_NE(ReadFile(output).find(c.expected), std::string::npos) << ReadFile(output);
        // Answering help or version must not create a settings file.
        EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    }
}

// A display that no longer answers (an ended X server, a closed forwarding) leaves the
// forwarder running without a window instead of ending it.
TEST_F(ProgramTest, AnUnreachableDisplayRunsWithoutAWindow) {
    testing::TestServer tcpEcho(testing::Echo);
    UDPEcho udpEcho;
    WriteSettings(tcpEcho.port(), udpEcho.port());
    // Both display variables point nowhere, so no graphical session can open.
    auto program = Start({}, {{"DISPLAY", ":1999"}, {"WAYLAND_DISPLAY", "no-such-compositor"}});
    // Forwarding must still work, and the program must say that no display answers.
    EXPECT_TRUE(WaitFor([&] { return TCPExchange(tcpPort_, "no window") == "no window"; }))
        << Output();
    EXPECT_NE(Output().find("No display server answers"), std::string::npos) << Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(kTimeoutMs), 0) << Output();
}

}  // namespace
}  // namespace qf
