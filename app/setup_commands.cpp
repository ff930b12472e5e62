/*
 * Handles installation and removal at start-up. OfferInstallation may ask the user and branch into
 * Install, which either shows an installer form whose Install button calls InstallFromForm or
 * installs headless from the command line. Both paths reach InstallWith, which runs the installer
 * for the chosen scope, prints a result word and reports it in a message. Machine-wide work
 * without root goes through RestartElevated, which runs this executable again through the elevator
 * and reads the word the elevated instance printed. Remove picks the installation's places, and
 * RemoveHere carries out the removal.
 */
#include "app/setup_commands.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "app/elevation.h"
#include "base/text_tools.h"
#include "config/portable_path.h"
#include "config/product.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/text_resources.h"
#include "setup/installation_offer.h"

namespace qf {
namespace {

// The result word goes to standard output, where the instance that asked for it reads it.
void PrintWord(std::string_view word) {
    // The word is flushed at once, before Report shows its message, so it does not stay in the
    // output buffer while the message is up.
    fmt::print("{}\n", word);
    std::fflush(stdout);
}

// For example, "/opt/x/prog" gives "/opt/x"; a bare file name has no parent and gives an empty
// string.
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// Quotes and the characters ?&%*<>|= are removed from the language code because it is later passed
// on the elevated instance's command line. The environment comes from a path context built with no
// arguments.
SetupCommands::SetupCommands(const CommandLine& line, std::string executable,
                             const SettingsLocation& location, const TextCatalog& texts,
                             FrontEnd& frontEnd, Text languageCode)
    : line_(line),
      executable_(std::move(executable)),
      location_(location),
      texts_(texts),
      frontEnd_(frontEnd),
      languageCode_(RemoveCharacters(languageCode, u"\"'?&%*<>|=")),
      environment_(ProcessPathContext({}).environment) {}

// When the offer is not needed, nullopt lets the program run. Cancel ends with exit code 0,
// Install returns the installer's exit code, and Run, the default, or any other answer goes on to
// run the program.
std::optional<int> SetupCommands::OfferInstallation() {
    const OfferDecision decision = DecideInstallationOffer(executable_, environment_);
    if (!decision.ask) return std::nullopt;
    const Text answer = frontEnd_.Prompts().AskKeyed(
        kProductName, texts_.General(decision.question), texts_.General(GeneralText::OfferAnswers),
        u"Install|Run|Cancel", u"Run");
    if (answer == u"Cancel") return 0;
    if (answer == u"Install") return Install();
    return std::nullopt;
}

// `sources.services` points at the caller's manager, so that manager must outlive the install;
// InstallWith keeps it on its stack for the call.
InstallSources SetupCommands::Sources(const ServiceManager& services) const {
    InstallSources sources;
    sources.executablePath = executable_;
    sources.iconBytes = std::string(ProgramIconSvg());
    sources.settingsFolderArgument = line_.settingsFolderPath;
    sources.environment = environment_;
    sources.name = Text(kProductName);
    sources.uninstallName = texts_.General(GeneralText::UninstallEntry);
    sources.helpName = texts_.General(GeneralText::LocalHelp);
    sources.services = &services;
    return sources;
}

// The form starts on the per-user folder. It offers to keep a settings file when one already
// exists where the installed copy would look, for example "<user folder>/prog". It offers an
// import when a 1.1 or 1.0 install record is found.
InstallerForm SetupCommands::InitialForm() const {
    InstallerForm form;
    form.userFolder = Utf8ToText(PlacesFor(InstallScope::User, environment_).defaultFolder);
    form.machineFolder = Utf8ToText(PlacesFor(InstallScope::Machine, environment_).defaultFolder);
    form.folder = form.userFolder;
    const SettingsLocation target =
        LocateSettings(Utf8ToText(TextToUtf8(form.folder) + "/" +
                                  std::filesystem::path(executable_).filename().string()),
                       line_.settingsFolderPath, environment_);
    form.offerKeepSettingsFile = QueryPath(TextToUtf8(target.file)).kind == PathKind::RegularFile;
    form.offerImportSettings = FindInstallRecord(u"1.1", environment_).has_value() ||
                               FindInstallRecord(u"1.0", environment_).has_value();
    return form;
}

// Extended entries need the menu entry, a desktop entry is only for one user, and the service is
// only for all users. When the elevated path is taken, only -DoInstall and -ForAllUsers reach it,
// so the other form choices are not passed on. Only the run-after-install choice is honoured, by
// starting the program here from the machine's default folder.
bool SetupCommands::InstallFromForm(const InstallerForm& form) {
    InstallChoices choices;
    choices.folder = TextToUtf8(form.folder);
    choices.menuEntry = form.menuEntry;
    choices.extendedEntries = form.menuEntry && form.extendedEntries;
    choices.desktopEntry = form.desktopEntry && !form.forAllUsers;
    choices.keepSettingsFile = form.keepSettingsFile;
    choices.importSettings = form.importSettings;
    choices.installService = form.installService && form.forAllUsers;
    choices.runAfterInstall = form.runAfterInstall;
    if (!form.forAllUsers) return InstallWith(InstallScope::User, choices) == 0;
    if (RunningAsRoot()) return InstallWith(InstallScope::Machine, choices) == 0;
    // The elevated instance installs with the machine's defaults; its outcome is shown here.
    std::vector<std::string> arguments = {"-DoInstall", "-ForAllUsers"};
    const int exitCode =
        RestartElevated(arguments, GeneralText::ServiceInstalledTitle,
                        u"An error occurred while starting the installation process.");
    if (exitCode == 0 && choices.runAfterInstall)
        StartDetached({PlacesFor(InstallScope::Machine, environment_).defaultFolder + "/" +
                           std::filesystem::path(executable_).filename().string(),
                       "-NoInstall"});
    return exitCode == 0;
}

// With windows, this returns 0 once the installer is shown; each Install press reports its own
// outcome through InstallFromForm. Headless, the scope comes from -ForAllUsers, and all other
// choices keep their defaults.
int SetupCommands::Install() {
    if (frontEnd_.ShowsWindows()) {
        InstallerForm form = InitialForm();
        frontEnd_.ShowInstaller(
            form, [this](const InstallerForm& chosen) { return InstallFromForm(chosen); });
        return 0;
    }
    InstallChoices choices;
    const InstallScope scope = line_.forAllUsers ? InstallScope::Machine : InstallScope::User;
    // The machine has no desktop of its own; each user's is theirs.
    choices.desktopEntry = scope == InstallScope::User;
    if (scope == InstallScope::Machine && !RunningAsRoot())
        return RestartElevated({"-DoInstall", "-ForAllUsers"}, GeneralText::ServiceInstalledTitle,
                               u"An error occurred while starting the installation process.");
    return InstallWith(scope, choices);
}

// A failed copy prints ERROR_UNKNOWN and returns 1. A failed service setup is reported, except
// ERROR_SERVICE_EXISTS, but the install still counts as a success and prints SUCCESS.
int SetupCommands::InstallWith(InstallScope scope, const InstallChoices& choices) {
    const ServiceManager services = ServiceManager::FromEnvironment();
    const InstallOutcome outcome =
        qf::Install(PlacesFor(scope, environment_), choices, Sources(services));
    if (!outcome.installed) {
        PrintWord("ERROR_UNKNOWN");
        Report(false, texts_.General(GeneralText::ErrorOccurred),
               texts_.General(GeneralText::InstallCopyFailed) + u"\r\n\r\n" +
                   Utf8ToText(outcome.failure));
        return 1;
    }
    if (outcome.service && !outcome.service->succeeded() &&
        outcome.service->word != "ERROR_SERVICE_EXISTS")
        Report(false, texts_.General(GeneralText::ErrorOccurred),
               texts_.General(GeneralText::ServiceInstallFailed) + u"\r\n\r\n" +
                   Utf8ToText(outcome.service->word));
    PrintWord("SUCCESS");
    Report(
        true, texts_.General(GeneralText::ServiceInstalledTitle),
        texts_.General(GeneralText::ServiceInstalled) + u"\r\n" + Utf8ToText(outcome.executable));
    if (choices.runAfterInstall) StartDetached({outcome.executable, "-NoInstall"});
    return 0;
}

// The places come from the record of this executable. Without a record, they are machine-wide when
// running as root and per-user otherwise. In window mode the exit code is whatever the remover's
// callback last set, so it stays 0 if the callback never runs.
int SetupCommands::Remove() {
    const std::optional<FoundRecord> found = FindRecordOf(executable_, environment_);
    const InstallPlaces places =
        found
            ? found->places
            : PlacesFor(RunningAsRoot() ? InstallScope::Machine : InstallScope::User, environment_);
    auto remove = [&] {
        if (places.scope == InstallScope::Machine && !RunningAsRoot())
            return RestartElevated({"-DoRemove"}, GeneralText::ServiceRemoved,
                                   u"An error occurred while starting the removal process.");
        return RemoveHere(places);
    };
    if (!frontEnd_.ShowsWindows()) return remove();
    int exitCode = 0;
    frontEnd_.ShowRemover([&] { exitCode = remove(); });
    return exitCode;
}

// Paths the remover refused, or a missing installation, make the removal fail. Kept paths are only
// listed on standard error.
int SetupCommands::RemoveHere(const InstallPlaces& places) {
    const ServiceManager services = ServiceManager::FromEnvironment();
    const RemovalOutcome outcome = RemoveInstallation(places, FolderOf(executable_), &services);
    for (const std::string& path : outcome.refused)
        fmt::print(stderr, "Refused (outside the installation's places): {}\n", path);
    for (const std::string& path : outcome.kept) fmt::print(stderr, "Kept: {}\n", path);
    std::fflush(stderr);
    if (!outcome.found || !outcome.refused.empty()) {
        PrintWord("ERROR_UNKNOWN");
        Report(false, texts_.General(GeneralText::ErrorOccurred),
               texts_.General(GeneralText::UnableToRemove));
        return 1;
    }
    PrintWord("SUCCESS");
    Report(true, texts_.General(GeneralText::ServiceRemoved),
           texts_.General(GeneralText::ServiceRemoved));
    return 0;
}

// The command becomes the elevator, the executable, `arguments`, then -SettingsFolderPath with the
// folder and -Language when one is set. For example: pkexec <exe> -DoRemove -SettingsFolderPath
// <folder>. A cancelled prompt returns 1 silently, while a failed launch or a refusal shows
// `failureText`. Success is read from the elevated instance's output starting with SUCCESS. That
// word is printed again here for this instance's own caller, and the elevated output and errors
// are shown.
int SetupCommands::RestartElevated(std::vector<std::string> arguments, GeneralText successTitle,
                                   TextView failureText) {
    const Text failureTitle = texts_.General(GeneralText::ErrorOccurred);
    arguments.insert(arguments.begin(), {ElevatorFromEnvironment(), executable_});
    arguments.insert(arguments.end(), {"-SettingsFolderPath", TextToUtf8(location_.folder)});
    if (!languageCode_.empty())
        arguments.insert(arguments.end(), {"-Language", TextToUtf8(languageCode_)});
    auto ran = RunCommand(arguments);
    const ElevationVerdict verdict =
        ran ? VerdictOfElevation(ran->exitCode) : ElevationVerdict::Refused;
    if (verdict == ElevationVerdict::Cancelled) return 1;
    if (verdict == ElevationVerdict::Refused) {
        Report(false, failureTitle, failureText);
        return 1;
    }
    const bool succeeded = ran->output.starts_with("SUCCESS");
    PrintWord(succeeded ? "SUCCESS" : "ERROR_UNKNOWN");
    Report(succeeded, succeeded ? texts_.General(successTitle) : failureTitle,
           Utf8ToText(ran->output + ran->errors));
    return succeeded ? 0 : 1;
}

// A success shows the information icon and a failure the error icon.
void SetupCommands::Report(bool succeeded, TextView title, TextView text) {
    frontEnd_.Prompts().ShowMessage(title, text,
                                    succeeded ? MessageIcon::Information : MessageIcon::Error);
}

}  // namespace qf
