#pragma once
// Taking the settings file in again while the program runs (SIGHUP, "systemctl reload"). The
// file is read beside the running configuration and only the difference is applied, through
// the operations the window and the web pages use: an unchanged PFO is left alone with its
// sessions, a changed one gets an edited copy, a new one is added, a missing one deleted; the
// settings are taken over. PFOs are matched by protocol, local address as entered (ASCII case
// ignored) and local port; several PFOs with one match are paired in list order, and those
// left over on either side are added or deleted.

#include <functional>
#include <string>

#include "config/settings.h"
#include "config/settings_file.h"
#include "engine/engine_state.h"
#include "ui/main_window.h"

namespace qf {

struct ReloadOutcome {
    bool applied = false;
    SettingsLoadResult file = SettingsLoadResult::Empty;
    Text why;  // when nothing was applied: why not
    int unchanged = 0, changed = 0, added = 0, removed = 0;
};

// What the workers of a reload report to: the window, except that their end saves nothing of
// its own, since the file already holds what they apply; it only lets a save that waited for
// them be made (`saveOwed`).
class ReloadDisplay : public PFODisplay {
  public:
    ReloadDisplay(PFODisplay& window, std::function<void()> saveOwed)
        : window_(window), saveOwed_(std::move(saveOwed)) {}
    void RefreshRow(const PFO& pfo) override { window_.RefreshRow(pfo); }
    void Resort() override { window_.Resort(); }
    void SaveSettings() override { saveOwed_(); }
    void DropSelection(const PFO& pfo) override { window_.DropSelection(pfo); }
    bool DeleteRow(const PFO& pfo) override { return window_.DeleteRow(pfo); }
    void AfterDelete() override { window_.AfterDelete(); }

  private:
    PFODisplay& window_;
    std::function<void()> saveOwed_;
};

// Loop thread. Nothing changes when the file cannot be read, holds nothing or is not a
// settings file of this program (or of a newer version); `file` says which.
ReloadOutcome ReloadSettingsFile(TextView path, const SettingsLoadOptions& options,
                                 Settings& settings, EngineState& engine, const TextCatalog& texts,
                                 MainWindowController& window, PFODisplay& workers);

// "Settings reloaded: 1 changed, ..." or "Settings not reloaded: <why>".
std::string DescribeReload(const ReloadOutcome& outcome);

}  // namespace qf
