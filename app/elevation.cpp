/*
 * Maps the elevator's exit codes 126 and 127 to Cancelled and Refused, with every other code
 * meaning the program ran. It also picks the elevator command, defaulting to pkexec when the
 * variable is unset or empty.
 */
#include "app/elevation.h"

#include "platform/files.h"

namespace qf {

ElevationVerdict VerdictOfElevation(int exitCode) {
    constexpr int kCancelled = 126;
    constexpr int kRefused = 127;
    if (exitCode == kCancelled) return ElevationVerdict::Cancelled;
    if (exitCode == kRefused) return ElevationVerdict::Refused;
    return ElevationVerdict::Ran;
}

std::string ElevatorFromEnvironment() {
    const auto named = EnvironmentValue("FERROX_PKEXEC");
    return named && !named->empty() ? *named : "pkexec";
}

}  // namespace qf
