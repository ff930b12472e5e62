#pragma once
// The command line: options in either spelling ("DoInstall" or "-DoInstall"), any case, and
// the conventional "--help", "-h" and "--version".
// Every argument is examined, also the value after -SettingsFolderPath or -Language. An
// argument that matches nothing is collected: a desktop start ignores it, a run without a
// window refuses it.

#include <vector>

#include "base/text.h"

namespace qf {

struct CommandLine {
    bool runningAsService = false;
    bool noInstall = false;
    bool doInstall = false;
    bool doRemove = false;
    bool removeIt = false;
    bool forAllUsers = false;  // -DoInstall for the whole machine (the elevated instance)
    bool help = false;
    bool version = false;
    bool doServiceInstall = false;
    bool doServiceRemove = false;
    bool startMinimized = false;
    bool debugLog = false;
    bool setWebPassword = false;
    bool checkForUpdates = false;  // a run without a window asks the maker's server only then
    bool settingsFolderPathGiven = false;
    Text settingsFolderPath;              // without trailing slashes; empty when not given
    std::vector<Text> languageArguments;  // each value that followed -Language
    std::vector<Text> unknownArguments;   // in the order given
};

// `arguments` excludes the program name.
CommandLine ParseCommandLine(const std::vector<Text>& arguments);

// The options the translated help text does not describe, one "name = meaning" line each.
Text FurtherOptionsHelp();

}  // namespace qf
