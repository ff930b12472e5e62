/*
 * Works out where an installation goes for one user or for the whole machine from environment
 * lookups, and writes and reads the small key=value record each installation leaves. PlacesFor
 * derives every folder, RecordFile names the record inside the record folder, and both Find
 * functions try the user places before the machine places, returning the first record that reads.
 * A record counts only when it names both the executable and the install folder.
 */
#include "setup/install_places.h"

#include <fmt/format.h>

#include "base/text_tools.h"
#include "config/product.h"
#include "platform/files.h"

namespace qf {
namespace {

// An unset variable and an empty one both give an empty string, so callers fall back the same way.
std::string Variable(const EnvironmentLookup& environment, const char* name) {
    if (auto value = environment(name); value && !value->empty()) return TextToUtf8(*value);
    return {};
}

std::string Or(std::string value, std::string fallback) { return value.empty() ? fallback : value; }

// The desktop folder of the user's folder list, else ~/Desktop.
std::string DesktopFolder(const std::string& home, const std::string& configHome) {
    // The key counts only at the start of a line. A value beginning with $HOME is expanded:
    // "$HOME/Work" with home /home/a gives /home/a/Work. Anything not absolute after that falls
    // back to ~/Desktop.
    auto list = ReadRegularFile(configHome + "/user-dirs.dirs", 64 * 1024);
    if (list) {
        constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
        const size_t at = list->find(kKey);
        if (at != std::string::npos && (at == 0 || (*list)[at - 1] == '\n')) {
            const size_t start = at + kKey.size();
            std::string value = list->substr(start, list->find('"', start) - start);
            if (value.starts_with("$HOME")) value = home + value.substr(5);
            if (value.starts_with('/')) return value;
        }
    }
    return home + "/Desktop";
}

std::string VersionFolderName() { return "quillmark-ferrox-" + TextToUtf8(kProductVersion); }

}  // namespace

std::string InstallPlaces::RecordFile(TextView version) const {
    return recordFolder + "/quillmark-ferrox-" + TextToUtf8(version) + ".install";
}

InstallPlaces PlacesFor(InstallScope scope, const EnvironmentLookup& environment) {
    InstallPlaces places;
    places.scope = scope;
    if (scope == InstallScope::Machine) {
        const std::string root = Variable(environment, "FERROX_INSTALL_ROOT");
        // Without a root, base is "/" while the folders start at "/opt", "/usr/share/applications"
        // and "/var/lib"; a root such as /tmp/r goes before all three.
        places.base = root.empty() ? "/" : root;
        places.defaultFolder = root + "/opt/" + VersionFolderName();
        places.menuFolder = root + "/usr/share/applications";
        places.recordFolder = root + "/var/lib";
        return places;
    }
    const std::string home = Variable(environment, "HOME");
    // Defaults apply when a variable is unset or empty: HOME=/home/a gives /home/a/.config and
    // /home/a/.local/share. Only user places get a desktop folder.
    const std::string configHome = Or(Variable(environment, "XDG_CONFIG_HOME"), home + "/.config");
    const std::string dataHome = Or(Variable(environment, "XDG_DATA_HOME"), home + "/.local/share");
    places.base = home;
    places.defaultFolder = home + "/.local/opt/" + VersionFolderName();
    places.menuFolder = dataHome + "/applications";
    places.desktopFolder = DesktopFolder(home, configHome);
    places.recordFolder = dataHome;
    return places;
}

std::string FormatInstallRecord(const InstallRecord& record) {
    const std::string name = TextToUtf8(kProductName) + " " + TextToUtf8(kProductVersion);
    // The executable appears twice, once quoted with -RemoveIt as the removal command.
    return fmt::format(
        "DisplayName={}\nVersion={}\nEXENameAndPath={}\nUninstallString=\"{}\" -RemoveIt\n"
        "InstallLocation={}\nPublisher=Quillmark Software\n"
        "HelpLink=http://www.quillmark-software.example/\n",
        name, TextToUtf8(kProductVersion), record.executable, record.executable, record.folder);
}

std::optional<InstallRecord> ReadInstallRecord(const std::string& path) {
    // Reads at most 64 KiB. A line without '=' is skipped, the value is everything after the first
    // '=', and a later duplicate key replaces an earlier one.
    auto bytes = ReadRegularFile(path, 64 * 1024);
    if (!bytes) return std::nullopt;
    InstallRecord record;
    size_t start = 0;
    while (start < bytes->size()) {
        size_t end = bytes->find('\n', start);
        if (end == std::string::npos) end = bytes->size();
        const std::string line = bytes->substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "EXENameAndPath") record.executable = value;
        if (key == "InstallLocation") record.folder = value;
    }
    if (record.executable.empty() || record.folder.empty()) return std::nullopt;
    return record;
}

std::optional<FoundRecord> FindInstallRecord(TextView version,
                                             const EnvironmentLookup& environment) {
    // User places come first, so a user installation of the same version wins over a machine one.
    for (InstallScope scope : {InstallScope::User, InstallScope::Machine}) {
        InstallPlaces places = PlacesFor(scope, environment);
        if (auto record = ReadInstallRecord(places.RecordFile(version)))
            return FoundRecord{std::move(*record), std::move(places)};
    }
    return std::nullopt;
}

// Looks only for records of this build's version and compares both paths through RealPath, so a
// link or a differently spelled path to the same executable still matches.
std::optional<FoundRecord> FindRecordOf(const std::string& executable,
                                        const EnvironmentLookup& environment) {
    for (InstallScope scope : {InstallScope::User, InstallScope::Machine}) {
        InstallPlaces places = PlacesFor(scope, environment);
        auto record = ReadInstallRecord(places.RecordFile(kProductVersion));
        if (record && RealPath(record->executable) == RealPath(executable))
            return FoundRecord{std::move(*record), std::move(places)};
    }
    return std::nullopt;
}

}  // namespace qf
