#pragma once
// The desktop's SystemIntegration: the service through this program run again by pkexec
// (which asks for the administrator's password), and the autostart entry.

#include <string>

#include "config/portable_path.h"
#include "setup/service_unit.h"
#include "ui/system_integration.h"

namespace qf {

class DesktopSystemIntegration : public SystemIntegration {
  public:
    // `elevator` runs a command as root ("pkexec"; FERROX_PKEXEC replaces it in tests).
    DesktopSystemIntegration(Text executablePath, Text settingsFolder, PathContext paths,
                             ServiceManager manager, std::string elevator);

    bool ServiceInstalled() override;
    ElevatedResult ChangeServiceElevated(bool install) override;
    bool StartsAtLogin() override;
    bool SetStartsAtLogin(bool starts) override;

  private:
    const Text executablePath_;
    const Text settingsFolder_;
    const PathContext paths_;
    const ServiceManager manager_;
    const std::string elevator_;
};

}  // namespace qf
