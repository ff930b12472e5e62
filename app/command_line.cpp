/*
 * Turns the program's arguments into a CommandLine of flags and values. ParseCommandLine tests
 * each argument against the known options in a fixed order, and the first match wins. Values after
 * SettingsFolderPath and Language are marked in isValue so they are never reported as unknown, yet
 * each is still tested as an option on its own pass. FurtherOptionsHelp is a fixed text for the
 * options the translated help leaves out.
 */
#include "app/command_line.h"

#include "base/text_tools.h"

namespace qf {
namespace {

// Drops at most one leading '-' and then compares ignoring ASCII case. So "-doinstall" and
// "DOINSTALL" both match "DoInstall", but "--DoInstall" does not.
bool Is(TextView argument, TextView option) {
    if (!argument.empty() && argument.front() == u'-') argument.remove_prefix(1);
    return EqualsIgnoringAsciiCase(argument, option);
}

// Values of two characters or fewer are ignored, as is a missing value.
void TakeFolder(const std::vector<Text>& arguments, size_t at, Text& folder) {
    // Example: with "/a" the folder stays untouched because the value has only two characters.
    // "/srv/cfg//" is stored as "/srv/cfg", and stripping always keeps one character, so "///"
    // becomes "/".
    if (at + 1 >= arguments.size() || arguments[at + 1].size() <= 2) return;
    TextView value = arguments[at + 1];
    while (value.size() > 1 && (value.back() == u'/' || value.back() == u'\\'))
        value.remove_suffix(1);
    folder = Text(value);
}

// The spellings a Linux user tries first; matched whole, so "-H" or "h" stay unknown.
bool IsConventional(TextView argument, TextView option) {
    // Every spelling matches exactly. Case is ignored only for options longer than two characters,
    // so "--HELP" counts but "-H" does not.
    return argument == option || (option.size() > 2 && EqualsIgnoringAsciiCase(argument, option));
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<Text>& arguments) {
    CommandLine line;
    std::vector<bool> isValue(arguments.size(), false);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const Text& a = arguments[i];
        bool known = true;
        // Tested first and as a substring of the lowered argument. Any argument containing the
        // word, in any case, turns the debug log on and is never taken as another option or
        // reported as unknown.
        if (AsciiLowerText(a).find(u"dodebuglog") != Text::npos)
            line.debugLog = true;
        else if (Is(a, u"service"))
            line.runningAsService = true;
        else if (Is(a, u"DoInstall"))
            line.doInstall = line.noInstall = true;
        else if (Is(a, u"NoInstall"))
            line.noInstall = true;
        else if (Is(a, u"ForAllUsers"))
            line.forAllUsers = true;
        else if (Is(a, u"RemoveIt"))
            line.removeIt = line.noInstall = true;
        else if (Is(a, u"DoRemove"))
            line.doRemove = line.noInstall = true;
        else if (Is(a, u"DoServiceInstall"))
            line.doServiceInstall = line.noInstall = true;
        else if (Is(a, u"DoServiceRemove"))
            line.doServiceRemove = line.noInstall = true;
        else if (Is(a, u"DoHelp") || Is(a, u"Help") || IsConventional(a, u"--help") ||
                 IsConventional(a, u"-h"))
            line.help = true;
        else if (IsConventional(a, u"--version"))
            line.version = true;
        else if (Is(a, u"StartMinimized") || Is(a, u"StartMinimised"))
            line.startMinimized = true;
        else if (Is(a, u"SetWebPassword"))
            line.setWebPassword = line.noInstall = true;
        else if (Is(a, u"CheckForUpdates"))
            line.checkForUpdates = true;
        else if (Is(a, u"SettingsFolderPath")) {
            // Set even when the value is missing or too short for TakeFolder to keep.
            line.settingsFolderPathGiven = true;
            TakeFolder(arguments, i, line.settingsFolderPath);
            // The next argument is marked as a value whatever it holds. The loop still matches it
            // as an option when its own turn comes.
            if (i + 1 < arguments.size()) isValue[i + 1] = true;
        } else if (Is(a, u"Language")) {
            if (i + 1 < arguments.size()) {
                // Each occurrence appends, so several -Language values are all kept in order.
                line.languageArguments.push_back(arguments[i + 1]);
                isValue[i + 1] = true;
            }
        } else
            known = false;
        // An argument counts as unknown only when no option matched it and it did not follow
        // SettingsFolderPath or Language.
        if (!known && !isValue[i]) line.unknownArguments.push_back(a);
    }
    return line;
}

Text FurtherOptionsHelp() {
    return u"DoInstall = Installs the program for this user.\n\n"
           u"ForAllUsers = With DoInstall, installs it for every user (as root).\n\n"
           u"DoRemove = Removes the installed program.\n\n"
           u"DoServiceInstall = Installs the system service that runs the program at boot, on "
           u"the settings folder given or the default one.\n\n"
           u"DoServiceRemove = Removes the system service.\n\n"
           u"Service = Runs as the system service, without a window.\n\n"
           u"StartMinimized = Starts with the main window minimised.\n\n"
           u"SetWebPassword = Reads the web interface's password from standard input (not "
           u"echoed on a terminal), stores its hash in the settings file and ends; refused "
           u"while a program runs on the same settings.\n\n"
           u"CheckForUpdates = Without a window (as the service or without a display), asks the "
           u"maker's server for a newer version at start; only then.\n\n"
           u"dodebuglog = Any argument containing this word writes the debug log beside the "
           u"settings file.\n\n"
           u"--version = Prints the program's name and version.\n\n"
           u"Without a window, an argument that is not listed here ends the program with exit "
           u"status 2, and a settings folder that is missing or cannot be written ends it with "
           u"exit status 1.";
}

}  // namespace qf
