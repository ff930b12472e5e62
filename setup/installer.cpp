/*
 * Installs the running executable. Install settles the folder and refuses a non-empty one that
 * holds no earlier installation. It then writes a stripped executable, the icon, the menu and
 * desktop entries and this version's install record through a CreationLog. Next it locates the
 * settings, imports earlier ones when asked, and replaces the service when asked. The log is
 * written last, listing every folder and file created so that a removal can follow it. An earlier
 * log in the folder is read first, so a re-installation extends that list instead of forgetting
 * what was made before; only a refused or uncreatable folder, an uncopied executable or an
 * unwritten log fail the outcome.
 */
#include "setup/installer.h"

#include <algorithm>
#include <filesystem>

#include "config/product.h"
#include "platform/files.h"
#include "platform/process.h"
#include "setup/install_log.h"

namespace qf {
namespace {

constexpr size_t kMaxExecutableBytes = size_t(1) << 30;
constexpr const char* kEarlierVersions[] = {"1.1", "1.0"};

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}
std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Entry values escape the backslash, and Exec arguments in quotes escape " ` $ and \ once more.
std::string EscapeEntryValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        // Only backslash and line feed change: a\b becomes a\\b and a line break becomes the two
        // characters \n, so the value stays on its entry line.
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

// The installed copy carries no debug information, which is most of a development build's
// size; where binutils' strip is missing or fails, the copy is whole.
std::optional<std::string> InstalledExecutableBytes(const std::string& source,
                                                    const std::string& scratch) {
    // strip writes its output to `scratch` and leaves `source` untouched; that output is read only
    // when strip exited with 0.
    auto stripped = RunCommand({"strip", "-o", scratch, source});
    std::optional<std::string> bytes;
    if (stripped && stripped->exitCode == 0) bytes = ReadRegularFile(scratch, kMaxExecutableBytes);
    RemoveFile(scratch);
    // The scratch file is removed in every case; the unstripped source is read when strip was
    // missing, failed or left nothing readable.
    if (!bytes) bytes = ReadRegularFile(source, kMaxExecutableBytes);
    return bytes;
}

// Records every folder and file it creates, in order, for the log.
class CreationLog {
  public:
    // Creates `folder` and its missing parents; each new one is logged with a trailing "/".
    Status Folders(const std::string& folder) {
        // Walks the path one part at a time: for /home/u/.local/opt/q it checks /, /home, /home/u
        // and so on, skips existing directories and logs only those it makes, each with a trailing
        // slash.
        std::filesystem::path path;
        for (const auto& part : std::filesystem::path(folder)) {
            path /= part;
            const std::string name = path.string();
            if (QueryPath(name).kind == PathKind::Directory) continue;
            if (Status made = CreateFolder(name, 0755); !made) return made;
            paths.push_back(name + "/");
        }
        return {};
    }
    Status File(const std::string& path, std::string_view bytes, unsigned mode) {
        if (Status folder = Folders(FolderOf(path)); !folder) return folder;
        if (Status written = ReplaceFileAtomically(path, bytes, mode); !written) return written;
        Add(path);
        return {};
    }
    void Add(const std::string& path) {
        if (!Logged(path)) paths.push_back(path);
    }
    bool Logged(const std::string& path) const {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
    std::vector<std::string> paths;
};

// A folder that is not empty and holds no earlier installation is somebody else's: the
// removal must never be able to reach into it.
bool FolderIsOurs(const std::string& folder, const std::string& executableName) {
    std::error_code error;
    // A missing or empty folder may be used and a non-folder may not; a non-empty one only when it
    // holds an install log or a file named like this executable.
    if (!std::filesystem::exists(folder, error)) return true;
    if (!std::filesystem::is_directory(folder, error)) return false;
    if (std::filesystem::is_empty(folder, error)) return true;
    return std::filesystem::exists(std::filesystem::path(folder) / kInstallLogName, error) ||
           std::filesystem::exists(std::filesystem::path(folder) / executableName, error);
}

// Copies the settings file of the newest earlier installation that has a record and a readable
// settings file (up to 64 MiB) onto `target`, with 0700 folders and a 0600 file; the first such
// file found ends the search.
bool ImportEarlierSettings(const InstallSources& sources, const SettingsLocation& target) {
    for (const char* version : kEarlierVersions) {
        auto found = FindInstallRecord(Utf8ToText(version), sources.environment);
        if (!found) continue;
        const SettingsLocation earlier =
            LocateSettings(Utf8ToText(found->record.executable), u"", sources.environment);
        auto bytes = ReadRegularFile(TextToUtf8(earlier.file), 64u << 20);
        if (!bytes) continue;
        const std::string file = TextToUtf8(target.file);
        return CreateFolders(FolderOf(file), 0700) && ReplaceFileAtomically(file, *bytes, 0600);
    }
    return false;
}

}  // namespace

std::string QuoteExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return EscapeEntryValue(quoted + "\"");
}

std::string DesktopEntryText(const std::string& executable, const std::string& icon,
                             const InstallSources& sources, bool withActions) {
    const std::string exec = QuoteExecArgument(executable);
    std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.5\nName=" +
        EscapeEntryValue(TextToUtf8(sources.name)) + "\nComment=Port forwarder\nExec=" + exec +
        " -NoInstall\nIcon=" + EscapeEntryValue(icon) + "\nTerminal=false\nCategories=Network;\n";
    if (!withActions) return text;
    text += "Actions=Help;Uninstall;\n\n[Desktop Action Help]\nName=" +
            EscapeEntryValue(TextToUtf8(sources.helpName)) + "\nExec=" + exec +
            " -DoHelp\n\n[Desktop Action Uninstall]\nName=" +
            EscapeEntryValue(TextToUtf8(sources.uninstallName)) + "\nExec=" + exec + " -RemoveIt\n";
    return text;
}

std::string InstallOutcome::ResultText(const InstallChoices& choices) const {
    // Folder /opt/q with both flags gives /opt/q/|RunProgramAfterInstall|NoKillSettingsFile; with
    // neither flag it gives just /opt/q/.
    std::string text = folder + "/";
    if (choices.runAfterInstall) text += "|RunProgramAfterInstall";
    if (settingsKept) text += "|NoKillSettingsFile";
    return text;
}

InstallOutcome Install(const InstallPlaces& places, const InstallChoices& choices,
                       const InstallSources& sources) {
    InstallOutcome outcome;
    // An empty choice takes the places' default; the folder is then made absolute and trailing
    // slashes are trimmed, so /opt/q// becomes /opt/q while / stays.
    std::string folder = choices.folder.empty() ? places.defaultFolder : choices.folder;
    folder = AbsolutePath(folder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    outcome.folder = folder;
    const std::string executableName = NameOf(sources.executablePath);
    outcome.executable = folder + "/" + executableName;
    if (!FolderIsOurs(folder, executableName)) {
        outcome.failure = "The folder " + folder + " is not empty and holds no installation.";
        return outcome;
    }
    CreationLog log;
    // A re-installation keeps what the earlier one created, the folders above all.
    const std::string logPath = folder + "/" + std::string(kInstallLogName);
    // The earlier log's paths (up to 1 MiB of log) come first, and new paths are appended behind
    // them.
    if (auto earlier = ReadRegularFile(logPath, 1 << 20)) log.paths = DecodeInstallLog(*earlier);
    if (Status made = log.Folders(folder); !made) {
        outcome.failure = made.error().Message();
        return outcome;
    }

    // When running the installed copy itself (same resolved path), nothing is copied; the existing
    // executable is only logged.
    if (RealPath(sources.executablePath) != RealPath(outcome.executable)) {
        auto bytes = InstalledExecutableBytes(sources.executablePath,
                                              folder + "/." + executableName + ".stripped");
        Status copied = bytes ? log.File(outcome.executable, *bytes, 0755)
                              : Status(LastError("read", sources.executablePath));
        if (!copied) {
            outcome.failure = copied.error().Message();
            // Whatever was made so far stays listed, so that a removal can take it away.
            ReplaceFileAtomically(logPath, EncodeInstallLog(log.paths), 0644);
            return outcome;
        }
    } else {
        log.Add(outcome.executable);
    }
    const std::string icon = folder + "/" + std::string(kIconName);
    // The icon, the entries and the record are written without checking their status, so a failure
    // there does not stop the installation and only leaves that path unlogged.
    log.File(icon, sources.iconBytes, 0644);

    if (choices.menuEntry)
        log.File(places.menuFolder + "/" + std::string(kEntryName),
                 DesktopEntryText(outcome.executable, icon, sources, choices.extendedEntries),
                 0644);
    if (choices.desktopEntry && !places.desktopFolder.empty())
        log.File(places.desktopFolder + "/" + std::string(kEntryName),
                 DesktopEntryText(outcome.executable, icon, sources, false), 0755);
    // The record names the installed executable and its folder with a trailing slash;
    // FindInstallRecord and FindRecordOf later read it back.
    log.File(places.RecordFile(kProductVersion),
             FormatInstallRecord({outcome.executable, folder + "/"}), 0644);

    const SettingsLocation settings = LocateSettings(
        Utf8ToText(outcome.executable), sources.settingsFolderArgument, sources.environment);
    // Kept settings, by choice or by import, stay out of the log so that a removal leaves them;
    // the import runs only when keeping was not chosen.
    outcome.settingsKept = choices.keepSettingsFile ||
                           (choices.importSettings && ImportEarlierSettings(sources, settings));
    // Any existing unit is stopped and removed first, because InstallService refuses when its unit
    // file exists; without a ServiceManager, outcome.service stays empty.
    if (choices.installService && sources.services) {
        StopService(*sources.services);
        RemoveService(*sources.services);
        outcome.service =
            InstallService(*sources.services, Utf8ToText(outcome.executable), settings.folder);
    }
    // Settings kept elsewhere (each user's of a machine-wide program, a folder given on the
    // command line) are not the installation's to take away.
    if (TextToUtf8(settings.folder) == folder) {
        if (!outcome.settingsKept) log.Add(TextToUtf8(settings.file));
        // The autosave file beside the settings file is listed whether or not the settings are
        // kept.
        log.Add(TextToUtf8(settings.file) + "_AutoSave.QMS");
    }
    outcome.logged = log.paths;
    // This step comes last so the log lists everything above; if it fails, installed stays false
    // because a removal would have nothing to follow.
    if (Status written = ReplaceFileAtomically(logPath, EncodeInstallLog(log.paths), 0644);
        !written) {
        outcome.failure = written.error().Message();
        return outcome;
    }
    outcome.installed = true;
    return outcome;
}

}  // namespace qf
