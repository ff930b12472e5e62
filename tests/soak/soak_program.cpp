/*
 * Drives the executable under test as a child process whose files all live in folder_. Write turns
 * a list of PFOPlan into a settings file and turns on a connection log. Start spawns the program
 * with that folder and sends its output to output.txt. Reload rewrites the file, sends SIGHUP and
 * watches the output for a reload line. Figures and DescriptorTargets read the child's /proc
 * entries, and SessionEntries parses the log back. Start must come before anything that uses
 * child_.
 */
#include "soak/soak_program.h"

#include <dirent.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "config/settings_file.h"
#include "engine/engine_state.h"
#include "logging/english.h"
#include "platform/clock.h"

namespace soak {
namespace {

// An entry a line: "\\n" is the template's line break.
constexpr char kLogTemplate[] = "\\n#G#E|#P|#LPort|#CIP|#CPort|#TCD|#TSD|";

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Returns -1 when the folder cannot be opened. Skipping names that start with '.' drops . and ..
int CountEntries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

// A trailing separator adds no empty last part, and empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

std::optional<SessionEntry> ParseEntry(const std::string& line) {
    const std::vector<std::string> fields = Split(line, '|');
    // Lines with fewer than seven fields, such as blank ones, are skipped. The field order follows
    // kLogTemplate, and stoi throws on a port field that is not a number.
    if (fields.size() < 7) return std::nullopt;
    SessionEntry entry;
    entry.event = fields[0];
    entry.ended = fields[0] == "Session ended";
    entry.accepted = fields[0] == "Session accepted";
    entry.protocol = fields[1];
    entry.localPort = uint16_t(std::stoi(fields[2]));
    entry.client = fields[3];
    entry.clientPort = uint16_t(std::stoi(fields[4]));
    // Only ended entries carry data counts; the others keep -1.
    if (entry.ended) {
        entry.clientData = std::stoll(fields[5]);
        entry.serverData = std::stoll(fields[6]);
    }
    return entry;
}

}  // namespace

ProgramUnderTest::ProgramUnderTest(std::string executable, std::filesystem::path folder)
    : executable_(std::move(executable)), folder_(std::move(folder)) {
    qf::testing::LoadEnglish(texts_);
}

ProgramUnderTest::~ProgramUnderTest() = default;

void ProgramUnderTest::Write(const std::vector<PFOPlan>& pfos) {
    qf::Settings settings;
    qf::EngineState engine;
    // Starts from load-time defaults, so only the fields set below differ from them. The log file
    // name is relative, and SessionEntries reads it from folder_.
    qf::ApplyLoadTimeDefaults(settings, engine, texts_);
    settings.AutoLog.Enabled = true;
    settings.AutoLog.FilePath = u"events.log";
    settings.AutoLog.UpdateInterval = 1;
    settings.AutoLog.LogEntryParameters = qf::AsciiText(kLogTemplate);
    for (const PFOPlan& plan : pfos) {
        qf::PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
        qf::PFOConfig& config = pfo->config;
        config.protocol = plan.udp ? qf::Protocol::UDP : qf::Protocol::TCP;
        config.LocalIP = u"127.0.0.1";
        config.LocalPort = plan.localPort;
        config.RemoteHost = u"127.0.0.1";
        config.RemotePort = plan.remotePort;
        config.UDPSessionTimeout = plan.udpTimeoutMs;
        // Far above what the load keeps open: a refusal for the limit would be a finding.
        config.MaxSessions = 5000;
        if (!plan.dynamicFilterPath.empty()) {
            config.EnableDTFIPFilter = true;
            config.DTFIPFilePath = qf::Utf8ToText(plan.dynamicFilterPath);
            config.DTFIPInterval = 200;
            config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate = true;
        }
        pfo->Enabled = plan.enabled;
    }
    const std::filesystem::path path = folder_ / "quillmark-ferrox.QMS";
    if (!qf::SaveSettingsFile(settings, engine, qf::Utf8ToText(path.string())))
        throw std::runtime_error("cannot write " + path.string());
}

bool ProgramUnderTest::Start() {
    // An empty environment map leaves ChildProcess's defaults in force; stdout and stderr both go
    // to output.txt.
    child_ = std::make_unique<qf::testing::ChildProcess>(
        std::vector<std::string>{executable_, "-SettingsFolderPath", folder_.string()},
        qf::testing::ChildProcess::Environment{}, (folder_ / "output.txt").string());
    return child_->started();
}

size_t ProgramUnderTest::ReloadLines(size_t* changedLines) const {
    size_t lines = 0;
    *changedLines = 0;
    for (const std::string& line : Split(Output(), '\n')) {
        // rfind(prefix, 0) == 0 is a prefix test. Output holding "Settings reloaded: 1 PFOs
        // changed, 0 added, 0 removed" and one "Settings not reloaded" line returns 2 with
        // changedLines 1.
        const bool applied = line.rfind("Settings reloaded: ", 0) == 0;
        if (!applied && line.rfind("Settings not reloaded", 0) != 0) continue;
        ++lines;
        if (applied && line.rfind("Settings reloaded: 0 PFOs changed, 0 added, 0 removed", 0) != 0)
            ++*changedLines;
    }
    return lines;
}

bool ProgramUnderTest::Reload(const std::vector<PFOPlan>& pfos) {
    // Each attempt polls every 20 ms for up to 10 s for a new reload line. It succeeds only if the
    // number of changing reloads rose, and a reload that reported no change leads to another
    // attempt. There are four attempts at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        size_t changedBefore = 0;
        const size_t before = ReloadLines(&changedBefore);
        Write(pfos);
        child_->Signal(SIGHUP);
        const int64_t deadline = qf::MonotonicMs() + 10000;
        size_t changed = 0;
        while (ReloadLines(&changed) == before && qf::MonotonicMs() < deadline) qf::SleepMs(20);
        if (changed > changedBefore) return true;
        qf::SleepMs(300);  // a save of the program's own overtook the file: write it again
    }
    return false;
}

ProcessFigures ProgramUnderTest::Figures() const {
    const std::string proc = "/proc/" + std::to_string(child_->pid());
    ProcessFigures figures;
    std::error_code error;
    // The error_code forms keep a vanished process from throwing: its counts stay 0 and threads
    // becomes -1.
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:", 0) == 0)
            ++figures.sockets;
        else if (target.rfind("pipe:", 0) == 0)
            ++figures.pipes;
        else
            ++figures.otherDescriptors;
    }
    figures.threads = CountEntries(proc + "/task");
    for (const std::string& line : Split(ReadFile(proc + "/status"), '\n'))
        if (line.rfind("VmRSS:", 0) == 0) figures.residentKiB = std::stoll(line.substr(6));
    return figures;
}

std::string ProgramUnderTest::DescriptorTargets() const {
    std::string targets;
    const std::filesystem::path folder = "/proc/" + std::to_string(child_->pid()) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        targets += std::filesystem::read_symlink(entry.path(), error).string() + " ";
    return targets;
}

bool ProgramUnderTest::Stop(int timeoutMs) {
    child_->Signal(SIGTERM);
    const std::optional<int> code = child_->WaitForExit(timeoutMs);
    // False on a timeout, on death by a signal (-1), or on a nonzero code.
    return code && *code == 0;
}

std::string ProgramUnderTest::Output() const { return ReadFile(folder_ / "output.txt"); }

std::vector<SessionEntry> ProgramUnderTest::SessionEntries() const {
    // Every field is ASCII: the UTF-16LE file narrows byte by byte.
    const std::string bytes = ReadFile(folder_ / "events.log");
    std::string text;
    // Reading starts at byte 2, passing over a two-byte lead. A nonzero high byte becomes '?', and
    // an odd last byte is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] ? '?' : bytes[i];
    std::vector<SessionEntry> entries;
    for (std::string line : Split(text, '\n')) {
        // A carriage return is dropped so CRLF lines parse the same as LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto entry = ParseEntry(line)) entries.push_back(*entry);
    }
    return entries;
}

}  // namespace soak
