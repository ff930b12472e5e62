#pragma once
// Running this program again as root through pkexec (FERROX_PKEXEC names another elevator in
// tests), and what the elevator's own exit codes say.

#include <string>

namespace qf {

enum class ElevationVerdict {
    Ran,        // the elevated program ran; its own exit code and output tell the rest
    Cancelled,  // the user cancelled the authentication
    Refused,    // authentication failed or was not allowed
};

ElevationVerdict VerdictOfElevation(int exitCode);

// "pkexec", or what FERROX_PKEXEC names.
std::string ElevatorFromEnvironment();

}  // namespace qf
