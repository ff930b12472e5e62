/*
 * Removes an installation by following its install log. The service goes first, but only when it
 * runs an executable of the folder; then each logged file goes, then the logged folders, deepest
 * first and only when empty. RemovablePath screens every entry against the places an installation
 * writes to, and entries outside them are refused and reported, never touched.
 */
#include "setup/remover.h"

#include <algorithm>
#include <filesystem>

#include "config/product.h"
#include "platform/files.h"
#include "setup/install_log.h"

namespace qf {
namespace {

using std::filesystem::path;

// Clean absolute paths only: "..", "." and doubled slashes could walk out of any place.
bool IsCleanAbsolute(const std::string& text) {
    // A path passes only when it equals its lexical normal form: /opt/q/../x normalizes to /opt/x
    // and fails, and relative paths fail as well.
    if (text.empty() || text[0] != '/') return false;
    return path(text).lexically_normal().string() == text;
}

bool IsInside(const std::string& candidate, const std::string& folder) {
    if (candidate == folder) return true;
    // Matches whole parts only: /opt/qx is not inside /opt/q, because the prefix checked is
    // /opt/q/.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return candidate.starts_with(prefix);
}

// The folders an installation creates on the way to its entries, below the base.
bool OnTheWayTo(const std::string& folder, const std::string& target, const std::string& base) {
    // With base /home/u, /home/u/.local lies on the way to /home/u/.local/share/x.desktop; the
    // base itself never does.
    return IsInside(target, folder) && IsInside(folder, base) && folder != base &&
           path(folder) != path(base);
}

}  // namespace

bool RemovablePath(const InstallPlaces& places, const std::string& installFolder,
                   const std::string& entry) {
    // A lone / is not taken for a folder, so it is checked as a file path.
    const bool isFolder = entry.size() > 1 && entry.back() == '/';
    const std::string name = isFolder ? entry.substr(0, entry.size() - 1) : entry;
    if (!IsCleanAbsolute(name) || !IsCleanAbsolute(installFolder)) return false;
    // Anything inside the install folder passes; any other path must be one of the known files, or
    // a folder below the base that leads to one of them.
    if (IsInside(name, installFolder)) return true;
    const std::vector<std::string> entries = {
        places.menuFolder + "/" + std::string(kEntryName),
        places.desktopFolder.empty() ? "" : places.desktopFolder + "/" + std::string(kEntryName),
        places.RecordFile(kProductVersion), installFolder + "/"};
    for (const std::string& known : entries) {
        if (known.empty()) continue;
        if (!isFolder && name == known) return true;
        if (isFolder && OnTheWayTo(name, known, places.base)) return true;
    }
    return false;
}

RemovalOutcome RemoveInstallation(const InstallPlaces& places, const std::string& installFolder,
                                  const ServiceManager* services) {
    RemovalOutcome outcome;
    if (services) {
        const ServiceState state = QueryService(*services);
        if (state.exists && IsInside(RealPath(TextToUtf8(state.executablePath)), installFolder)) {
            StopService(*services);
            outcome.service = RemoveService(*services);
        }
    }
    const std::string logPath = installFolder + "/" + std::string(kInstallLogName);
    auto bytes = ReadRegularFile(logPath, 1 << 20);
    if (!bytes) return outcome;
    outcome.found = true;
    std::vector<std::string> folders;
    for (const std::string& entry : DecodeInstallLog(*bytes)) {
        if (!RemovablePath(places, installFolder, entry)) {
            outcome.refused.push_back(entry);
        } else if (entry.back() == '/') {
            folders.push_back(entry.substr(0, entry.size() - 1));
        } else if (QueryPathKindNoFollow(entry) == PathKind::Missing) {
            // Gone already: nothing to do.
        } else if (QueryPathKindNoFollow(entry) == PathKind::Directory || !RemoveFile(entry)) {
            outcome.kept.push_back(entry);
        } else {
            outcome.removed.push_back(entry);
        }
    }
    // Deleted before the folders so the install folder can be empty when its turn comes.
    RemoveFile(logPath);
    // Deepest first; a folder that still holds something stays.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        // A folder that is already gone, or replaced by something else, is skipped silently.
        if (QueryPathKindNoFollow(folder) != PathKind::Directory) continue;
        if (RemoveEmptyFolder(folder))
            outcome.removed.push_back(folder + "/");
        else
            outcome.kept.push_back(folder + "/");
    }
    return outcome;
}

}  // namespace qf
