#pragma once
// The desktop's autostart entry that starts the program when the user logs in: a desktop
// entry file named after the product and its version in the user's autostart folder (or, put
// there by an administrator, in the system's).

#include <string>
#include <vector>

#include "base/text.h"
#include "config/portable_path.h"

namespace qf {

// The user's entry first, then the system-wide one.
std::vector<std::string> AutostartEntryPaths(const PathContext& context);
// The file's text: the program, quoted for the Exec key, with -StartMinimized.
std::string AutostartEntryText(TextView executablePath);
// One argument as the Exec key of a desktop entry wants it.
std::string QuoteExecArgument(std::string_view argument);

bool AutostartEntryExists(const PathContext& context);
bool WriteAutostartEntry(const PathContext& context, TextView executablePath);
// Removes both entries; true when neither is left.
bool RemoveAutostartEntries(const PathContext& context);

}  // namespace qf
