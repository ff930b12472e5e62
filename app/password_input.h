#pragma once
// A password typed on standard input: one line, not echoed when it is a terminal.

#include <optional>
#include <string>

namespace qf {

// Nothing when no line came; the line without its end. A prompt goes to standard error on a
// terminal only.
std::optional<std::string> ReadPasswordLine();

}  // namespace qf
