/*
 * Provides the desktop's SystemIntegration. The autostart state lives in entry files under
 * `paths_`, and the service counts as installed when the manager's unit file exists. Service
 * changes run this executable again through `elevator_` with -DoServiceInstall or -DoServiceRemove
 * and the settings folder, then read back the first line of its output.
 */
#include "app/system_integration.h"

#include "app/autostart_entry.h"
#include "app/elevation.h"
#include "base/text_tools.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qf {
namespace {

Text Trimmed(const std::string& output) {
    return Text(TrimCharacters(Utf8ToText(output), u" \t\r\n"));
}

}  // namespace

DesktopSystemIntegration::DesktopSystemIntegration(Text executablePath, Text settingsFolder,
                                                   PathContext paths, ServiceManager manager,
                                                   std::string elevator)
    : executablePath_(std::move(executablePath)),
      settingsFolder_(std::move(settingsFolder)),
      paths_(std::move(paths)),
      manager_(std::move(manager)),
      elevator_(std::move(elevator)) {}

bool DesktopSystemIntegration::StartsAtLogin() { return AutostartEntryExists(paths_); }

// Only a regular file at the unit path counts; a missing path or a folder there does not.
bool DesktopSystemIntegration::ServiceInstalled() {
    return QueryPath(manager_.unitPath()).kind == PathKind::RegularFile;
}

// The elevated program prints its result word as its first line. It has root's environment and no
// display: it gets the settings folder on its command line, does the one thing asked and ends.
ElevatedResult DesktopSystemIntegration::ChangeServiceElevated(bool install) {
    // A command that cannot be started at all yields Failed with the run error's message.
    const Result<CommandOutput> run = RunCommand(
        {elevator_, TextToUtf8(executablePath_), install ? "-DoServiceInstall" : "-DoServiceRemove",
         "-SettingsFolderPath", TextToUtf8(settingsFolder_)});
    if (!run) return {ElevatedOutcome::Failed, {}, Utf8ToText(run.error().Message())};
    const CommandOutput& output = run.value();
    const ElevationVerdict verdict = VerdictOfElevation(output.exitCode);
    if (verdict == ElevationVerdict::Cancelled) return {ElevatedOutcome::Cancelled, {}, {}};
    // Without a newline, npos keeps the whole output as the word.
    const Text word = Trimmed(output.output.substr(0, output.output.find('\n')));
    // An empty word also counts as failure; the trimmed standard error then serves as the message.
    if (verdict == ElevationVerdict::Refused || word.empty())
        return {ElevatedOutcome::Failed, {}, Trimmed(output.errors)};
    return {ElevatedOutcome::Done, word, {}};
}

bool DesktopSystemIntegration::SetStartsAtLogin(bool starts) {
    return starts ? WriteAutostartEntry(paths_, executablePath_) : RemoveAutostartEntries(paths_);
}

}  // namespace qf
