/*
 * Works out where the settings folder, settings file and debug log live, from the executable's
 * path and an optional folder argument. LocateSettings first makes the candidate absolute and
 * takes its folder. It then resolves links to decide whether that folder lies under /usr/ or
 * /opt/. For an installed location it switches to the user's configuration folder plus the product
 * name. The file names always come from the executable's base name.
 */
#include "setup/settings_location.h"

#include "config/product.h"
#include "platform/files.h"

namespace qf {
namespace {

// The root stays "/" rather than becoming empty: "/x" gives "/", while "x" gives ".".
TextView FolderOf(TextView path) {
    const size_t slash = path.rfind(u'/');
    if (slash == TextView::npos) return u".";
    return slash == 0 ? TextView(u"/") : path.substr(0, slash);
}

Text BaseNameWithoutExe(TextView path) {
    const size_t slash = path.rfind(u'/');
    TextView name = slash == TextView::npos ? path : path.substr(slash + 1);
    // Only stripped when something precedes it, so "Ferrox.exe" gives "Ferrox" and a bare ".exe"
    // stays as it is.
    if (name.size() > 4 && name.substr(name.size() - 4) == u".exe") name.remove_suffix(4);
    return Text(name);
}

Text UserConfigFolder(const EnvironmentLookup& environment) {
    // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME plus "/.config".
    if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return *xdg;
    return environment("HOME").value_or(u"") + u"/.config";
}

}  // namespace

// The trailing slash of each root makes this a whole-component test, so "/optional/" does not
// match; "/usr/" also covers "/usr/local/".
bool IsInstalledPath(TextView path) {
    for (TextView root : {TextView(u"/usr/"), TextView(u"/opt/")})
        if (path.substr(0, root.size()) == root) return true;
    return false;
}

SettingsLocation LocateSettings(TextView executablePath, TextView settingsFolderArgument,
                                const EnvironmentLookup& environment) {
    // Absolute, since a service starts in "/" and the folder is written into its unit.
    const Text candidate = Utf8ToText(AbsolutePath(TextToUtf8(
        settingsFolderArgument.empty() ? Text(executablePath)
                                       : Text(settingsFolderArgument) + u"/Placeholder")));
    const Text folder(FolderOf(candidate));
    SettingsLocation location;
    // Links and ".." resolved: "/usr/../tmp" is not installed, a link into /opt is.
    location.installed = IsInstalledPath(Utf8ToText(RealPath(TextToUtf8(folder))) + u"/");
    // An installed location ignores the folder argument, e.g. "/usr/share/x" becomes
    // "<config>/Quillmark Ferrox".
    location.folder =
        location.installed ? UserConfigFolder(environment) + u"/" + Text(kProductName) : folder;
    // The base name comes from the executable even when a folder argument chose the folder.
    const Text base = location.folder + u"/" + BaseNameWithoutExe(executablePath);
    location.file = base + u".QMS";
    location.debugLog = base + u".Debug.log";
    return location;
}

}  // namespace qf
