#pragma once
// The program as a system service: a systemd unit of type notify running
// "quillmark-ferrox -Service -SettingsFolderPath <folder>". The unit folder and the systemctl
// command can be replaced through FERROX_UNIT_FOLDER and FERROX_SYSTEMCTL.

#include <string>

#include "base/text.h"

namespace qf {

inline constexpr TextView kServiceName = u"Ferrox";
inline constexpr TextView kServiceDisplayName = u"Quillmark Ferrox Service";

struct ServiceManager {
    std::string unitFolder;  // "/etc/systemd/system"
    std::string systemctl;   // "systemctl"; empty when the system has none
    // Present only while systemd runs the machine ("/run/systemd/system"); empty: not checked.
    std::string runningMarker = {};

    static ServiceManager FromEnvironment();
    std::string unitPath() const;
};

// The unit's ExecStart value: the executable quoted once, then the options.
Text ServiceCommandLine(TextView executablePath, TextView settingsFolder);
// Without an account the service runs as root, as the copy the program installs itself does;
// with one (the package's), as that account, its settings folder being its state folder
// /var/lib/<name>. Both run sandboxed with the two capabilities they need.
Text ServiceUnitText(TextView executablePath, TextView settingsFolder, TextView account = {});
// "<name>" of "/var/lib/<name>"; empty for any other folder.
TextView StateDirectoryName(TextView settingsFolder);

struct ServiceResult {
    // "SUCCESS", "ERROR_ACCESS_DENIED", "ERROR_SERVICE_EXISTS", "ERROR_SERVICE_DOES_NOT_EXIST",
    // "ERROR_INVALID_HANDLE" (no service manager to reach: systemd does not run) or
    // "ERROR_UNKNOWN".
    std::string word = "SUCCESS";
    std::string detail;  // what the failing call or command said
    bool succeeded() const { return word == "SUCCESS"; }
};

// The unit is written, then systemd reloads and enables it; when either fails the unit is
// taken away again. Where systemd does not run, nothing is written.
ServiceResult InstallService(const ServiceManager& manager, TextView executablePath,
                             TextView settingsFolder);
ServiceResult RemoveService(const ServiceManager& manager);
// Stops a running service; removing it leaves it running otherwise.
ServiceResult StopService(const ServiceManager& manager);

struct ServiceState {
    bool exists = false;
    bool running = false;
    Text executablePath;  // as configured, without quotes
};
ServiceState QueryService(const ServiceManager& manager);

// True when the service runs, and runs this very executable (links resolved): a start on the
// desktop then sends the user to the service's web interface instead of forwarding twice.
bool ServiceRunsExecutable(const ServiceState& service, TextView executablePath);

}  // namespace qf
