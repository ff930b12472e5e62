#pragma once
// Where an installation puts things, for one user or for the whole machine, and the install
// record that stands in for the system's list of installed programs.

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "setup/settings_location.h"

namespace qf {

enum class InstallScope { User, Machine };

inline constexpr std::string_view kInstallLogName = "Install_Log.txt";
inline constexpr std::string_view kEntryName = "quillmark-ferrox.desktop";
inline constexpr std::string_view kIconName = "quillmark-ferrox.svg";

struct InstallPlaces {
    InstallScope scope = InstallScope::User;
    // Folders the installer may create and the removal may take away again (when empty) lie
    // below this one: the user's home, or the machine's root (a prefix in tests).
    std::string base;
    std::string defaultFolder;  // ~/.local/opt/quillmark-ferrox-2.0 or /opt/quillmark-ferrox-2.0
    std::string menuFolder;     // the applications folder of the menu
    std::string desktopFolder;  // the user's desktop; empty for the machine
    std::string recordFolder;
    // The record of this version; earlier versions have theirs beside it.
    std::string RecordFile(TextView version) const;
};

// FERROX_INSTALL_ROOT puts the machine's places below another root, for tests.
InstallPlaces PlacesFor(InstallScope scope, const EnvironmentLookup& environment);

// What an installation records about itself.
struct InstallRecord {
    std::string executable;  // EXENameAndPath
    std::string folder;      // InstallLocation
};
std::string FormatInstallRecord(const InstallRecord& record);
std::optional<InstallRecord> ReadInstallRecord(const std::string& path);

// The user's record first, then the machine's.
struct FoundRecord {
    InstallRecord record;
    InstallPlaces places;
};
std::optional<FoundRecord> FindInstallRecord(TextView version,
                                             const EnvironmentLookup& environment);
// The record of this version that names `executable` (links resolved).
std::optional<FoundRecord> FindRecordOf(const std::string& executable,
                                        const EnvironmentLookup& environment);

}  // namespace qf
