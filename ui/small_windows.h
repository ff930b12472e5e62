#pragma once
// The welcome window and the About window without widgets. Loop thread only.

#include <functional>

#include "base/text.h"
#include "config/settings.h"

namespace qf {

// Shown once, on the first run: the column profile and the update check.
class WelcomeDlg {
  public:
    explicit WelcomeDlg(Settings& settings) : settings_(settings) {}

    bool AllColumns() const { return settings_.ShowUncommonColumns; }
    bool CheckForUpdates() const { return settings_.CheckForUpdatesOnStartup; }
    // Taken at once, on every click.
    void SetCheckForUpdates(bool check) { settings_.CheckForUpdatesOnStartup = check; }
    // Okay: `switchProfile` runs when the chosen profile is not the current one; the window
    // is not shown again.
    void Okay(bool allColumns, const std::function<void()>& switchProfile);

  private:
    Settings& settings_;
};

// The About window's version line: version, build date, "U" for the Unicode build, system.
Text AboutVersionLine();

}  // namespace qf
