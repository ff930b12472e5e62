#include "app/system_integration.h"

#include "app/autostart_entry.h"
#include "base/text_tools.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qf {
namespace {

constexpr int kElevationCancelled = 126;
constexpr int kElevationRefused = 127;

Text Trimmed(const std::string& output) {
    return Text(TrimCharacters(Utf8ToText(output), u" \t\r\n"));
}

}  // namespace

std::string ElevatorFromEnvironment() {
    const auto named = EnvironmentValue("FERROX_PKEXEC");
    return named && !named->empty() ? *named : "pkexec";
}

DesktopSystemIntegration::DesktopSystemIntegration(Text executablePath, Text settingsFolder,
                                                   PathContext paths, ServiceManager manager,
                                                   std::string elevator)
    : executablePath_(std::move(executablePath)),
      settingsFolder_(std::move(settingsFolder)),
      paths_(std::move(paths)),
      manager_(std::move(manager)),
      elevator_(std::move(elevator)) {}

bool DesktopSystemIntegration::StartsAtLogin() { return AutostartEntryExists(paths_); }

bool DesktopSystemIntegration::ServiceInstalled() {
    return QueryPath(manager_.unitPath()).kind == PathKind::RegularFile;
}

// The elevated program prints its result word as its first line. It has root's environment and no
// display: it gets the settings folder on its command line, does the one thing asked and ends.
ElevatedResult DesktopSystemIntegration::ChangeServiceElevated(bool install) {
    const Result<CommandOutput> run = RunCommand(
        {elevator_, TextToUtf8(executablePath_), install ? "-DoServiceInstall" : "-DoServiceRemove",
         "-SettingsFolderPath", TextToUtf8(settingsFolder_)});
    if (!run) return {ElevatedOutcome::Failed, {}, Utf8ToText(run.error().Message())};
    const CommandOutput& output = run.value();
    if (output.exitCode == kElevationCancelled) return {ElevatedOutcome::Cancelled, {}, {}};
    const Text word = Trimmed(output.output.substr(0, output.output.find('\n')));
    if (output.exitCode == kElevationRefused || word.empty())
        return {ElevatedOutcome::Failed, {}, Trimmed(output.errors)};
    return {ElevatedOutcome::Done, word, {}};
}

bool DesktopSystemIntegration::SetStartsAtLogin(bool starts) {
    return starts ? WriteAutostartEntry(paths_, executablePath_) : RemoveAutostartEntries(paths_);
}

}  // namespace qf
