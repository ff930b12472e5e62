#pragma once
// Installing this executable: the folder with the executable and its icon, the menu and
// desktop entries (an uninstall action in the menu entry), the install record, the settings
// of an earlier version, the service, and the log of everything created.
//
// Threads: one at a time; the caller's.

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "setup/install_places.h"
#include "setup/service_unit.h"

namespace qf {

struct InstallChoices {
    std::string folder;  // empty: the places' default
    bool menuEntry = true;
    bool extendedEntries = true;  // the help and uninstall actions of the menu entry
    bool desktopEntry = true;
    bool keepSettingsFile = false;  // an existing settings file stays after a removal
    bool importSettings = false;    // from the installation of an earlier version
    bool installService = false;
    bool runAfterInstall = false;
};

// What the installation is made from.
struct InstallSources {
    std::string executablePath;   // this executable
    std::string iconBytes;        // the program's icon (SVG)
    Text settingsFolderArgument;  // -SettingsFolderPath, as the installed program will get it
    EnvironmentLookup environment;
    // The entries' names: the program, its uninstall action and its help action.
    Text name, uninstallName, helpName;
    const ServiceManager* services = nullptr;  // needed only for the service
};

struct InstallOutcome {
    bool installed = false;
    std::string failure;     // why not: the folder or the copy
    std::string executable;  // the installed one
    std::string folder;
    std::optional<ServiceResult> service;  // when it was asked for
    bool settingsKept = false;             // the settings file is not in the log
    std::vector<std::string> logged;
    // "<folder>|RunProgramAfterInstall|NoKillSettingsFile" as chosen.
    std::string ResultText(const InstallChoices& choices) const;
};

InstallOutcome Install(const InstallPlaces& places, const InstallChoices& choices,
                       const InstallSources& sources);

// The text of a menu or desktop entry; `withActions` adds help and uninstall.
std::string DesktopEntryText(const std::string& executable, const std::string& icon,
                             const InstallSources& sources, bool withActions);
// An Exec argument quoted as entries want it ("%" written "%%").
std::string QuoteExecArgument(const std::string& argument);

}  // namespace qf
