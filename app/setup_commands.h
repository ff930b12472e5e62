#pragma once
// The start-up paths into installation and removal: the installation offer, -DoInstall,
// -RemoveIt and -DoRemove. Installing for the whole machine, or removing such an installation,
// needs root: a user's instance restarts itself through pkexec, whose instance works headless
// and prints its result word, and shows the outcome itself.
//
// Threads: the main thread, before the main window exists.

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/text_catalog.h"
#include "setup/installer.h"
#include "setup/remover.h"
#include "setup/settings_location.h"
#include "ui/front_end.h"

namespace qf {

class SetupCommands {
  public:
    SetupCommands(const CommandLine& line, std::string executable, const SettingsLocation& location,
                  const TextCatalog& texts, FrontEnd& frontEnd, Text languageCode);

    // Nothing: go on and run the program; else the exit code.
    std::optional<int> OfferInstallation();
    // -DoInstall: the installer; the exit code.
    int Install();
    // -RemoveIt and -DoRemove: the remover; the exit code.
    int Remove();

  private:
    InstallerForm InitialForm() const;
    // The installer window's Install: true when the window may close.
    bool InstallFromForm(const InstallerForm& form);
    InstallSources Sources(const ServiceManager& services) const;
    int InstallWith(InstallScope scope, const InstallChoices& choices);
    int RemoveHere(const InstallPlaces& places);
    // pkexec with this executable and `arguments`; the elevated instance's exit code.
    int RestartElevated(std::vector<std::string> arguments, GeneralText successTitle,
                        TextView failureText);
    void Report(bool succeeded, TextView title, TextView text);

    const CommandLine& line_;
    const std::string executable_;
    const SettingsLocation& location_;
    const TextCatalog& texts_;
    FrontEnd& frontEnd_;
    const Text languageCode_;
    const EnvironmentLookup environment_;
};

}  // namespace qf
