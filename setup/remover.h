#pragma once
// Removing an installation: the service, the install record, and exactly the files and
// folders its log names, only where an installation puts things. Folders go only when empty;
// nothing is removed recursively.
//
// Threads: one at a time; the caller's.

#include <string>
#include <vector>

#include "setup/install_places.h"
#include "setup/service_unit.h"

namespace qf {

struct RemovalOutcome {
    bool found = false;  // a log was there to follow
    std::vector<std::string> removed;
    std::vector<std::string> refused;  // named by the log but outside the known places
    std::vector<std::string> kept;     // folders that were not empty, files that would not go
    std::optional<ServiceResult> service;
};

// True when the log may name `path` (a folder when it ends with "/"): inside the
// installation's folder, one of the entries, or a folder on the way to one of them.
bool RemovablePath(const InstallPlaces& places, const std::string& installFolder,
                   const std::string& path);

// Removes the installation in `installFolder` (the installed executable's folder). The service
// is removed only when it runs an executable of that folder.
RemovalOutcome RemoveInstallation(const InstallPlaces& places, const std::string& installFolder,
                                  const ServiceManager* services);

}  // namespace qf
