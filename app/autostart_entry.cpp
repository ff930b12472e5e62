/*
 * Builds and manages the desktop autostart entry for the program. AutostartEntryPaths gives two
 * paths, one under the user's config folder and one under /etc/xdg/autostart, and both file names
 * come from the product name and version. WriteAutostartEntry writes only the first, user path,
 * while the existence check and removal look at both. QuoteExecArgument escapes the Exec line so
 * that the executable path survives both the key's string escaping and field-code expansion.
 */
#include "app/autostart_entry.h"

#include "config/product.h"
#include "platform/files.h"

namespace qf {
namespace {

constexpr std::string_view kSystemAutostartFolder = "/etc/xdg/autostart";

std::string EntryFileName() {
    return TextToUtf8(kProductName) + " " + TextToUtf8(kProductVersion) + ".desktop";
}

// XDG_CONFIG_HOME is used when it is set and non-empty. Otherwise the folder is HOME plus
// "/.config", and with HOME unset it becomes "/.config" at the root.
std::string UserConfigFolder(const PathContext& context) {
    if (auto config = context.environment("XDG_CONFIG_HOME"); config && !config->empty())
        return TextToUtf8(*config);
    const auto home = context.environment("HOME");
    return (home ? TextToUtf8(*home) : std::string()) + "/.config";
}

}  // namespace

std::vector<std::string> AutostartEntryPaths(const PathContext& context) {
    return {UserConfigFolder(context) + "/autostart/" + EntryFileName(),
            std::string(kSystemAutostartFolder) + "/" + EntryFileName()};
}

// Quoted, with the characters reserved inside quotes escaped by a backslash; the key's value
// is itself an escaped string, so each of those backslashes is doubled. "%" is doubled too,
// as field codes begin with it.
std::string QuoteExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    // Example: 50%$ becomes "50%%\\$", and each backslash in the argument becomes four.
    for (char c : argument) {
        if (c == '\\')
            quoted += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else if (c == '%')
            quoted += "%%";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string AutostartEntryText(TextView executablePath) {
    return "[Desktop Entry]\nType=Application\nName=" + TextToUtf8(kProductName) + " " +
           TextToUtf8(kProductVersion) + "\nExec=" + QuoteExecArgument(TextToUtf8(executablePath)) +
           " -StartMinimized\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntryExists(const PathContext& context) {
    for (const std::string& path : AutostartEntryPaths(context))
        if (QueryPath(path).kind == PathKind::RegularFile) return true;
    return false;
}

bool WriteAutostartEntry(const PathContext& context, TextView executablePath) {
    const std::string path = AutostartEntryPaths(context).front();
    // Creates the autostart folder and its parents with mode 0700, then ReplaceFileAtomically puts
    // the text in place. A failure at either step gives false.
    if (!CreateFolders(path.substr(0, path.rfind('/')), 0700)) return false;
    return bool(ReplaceFileAtomically(path, AutostartEntryText(executablePath)));
}

bool RemoveAutostartEntries(const PathContext& context) {
    // Removal results are not checked. The answer comes from querying both paths again, so a
    // system entry that remains makes the result false.
    for (const std::string& path : AutostartEntryPaths(context)) RemoveFile(path);
    return !AutostartEntryExists(context);
}

}  // namespace qf
