#pragma once
// Running other programs and talking to the service manager.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace qf {

struct CommandOutput {
    int exitCode = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs `arguments[0]` (searched on PATH) with the rest as its arguments and waits for it.
Result<CommandOutput> RunCommand(const std::vector<std::string>& arguments);

// Starts `arguments[0]` (searched on PATH) without waiting for it; it outlives this process.
Status StartDetached(const std::vector<std::string>& arguments);
// The machine's hardware name ("x86_64"); empty when the system does not tell.
std::string MachineHardwareName();
// True when this process runs with root's rights.
bool RunningAsRoot();
// The user this process runs as (its effective user id).
uint32_t EffectiveUserId();
// Sends a state line ("READY=1", "STOPPING=1") to the service manager named by
// $NOTIFY_SOCKET. False when there is none or the send fails.
bool NotifyServiceManager(const std::string& state);

}  // namespace qf
