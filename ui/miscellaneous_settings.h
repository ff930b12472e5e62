#pragma once
// The miscellaneous settings dialog without widgets: its check boxes with their captions and
// the preferences behind them, the font size, when Apply is enabled, and what Apply does
// (the service question and elevated restart, the login entry, storing every box). Loop
// thread only.

#include <array>
#include <functional>
#include <vector>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "engine/engine_state.h"
#include "ui/system_integration.h"
#include "ui/user_prompts.h"

namespace qf {

class MiscellaneousSettingsDlg {
  public:
    enum Box {
        BitsPerSecond,
        Service,
        StartsAtLogin,
        CheckForUpdates,
        MACBinding,
        BindOnlyWhileUp,
        InterfaceChecker,
        AutoApplyAdvanced,
        LockToEdges,
        DesktopColours,
        NoAskInstall,
        IPv4Localhost,
        ResetStatistics,
        kBoxCount
    };
    struct BoxRow {
        Box box;
        int controlId;
        Text caption;
    };

    // `applied` runs at the end of each Apply: the main window updates its tray icon and
    // look, and saves its list layout and the settings file.
    MiscellaneousSettingsDlg(Settings& settings, EngineState& engine, const TextCatalog& texts,
                             UserPrompts& prompts, SystemIntegration& system,
                             std::function<void()> applied);

    // The boxes from top to bottom (the first stands in the data formatting group).
    std::vector<BoxRow> Boxes() const;
    bool Checked(Box box) const { return checked_[box]; }
    void SetChecked(Box box, bool checked) { checked_[box] = checked; }
    const Text& FontSizeText() const { return fontSize_; }
    void SetFontSizeText(TextView text) { fontSize_ = Text(text); }
    // The spin control: one step up or down, within 6..24.
    void StepFontSize(int step);

    bool ApplyEnabled() const;
    // Okay applies, then closes the dialog.
    void Apply();

  private:
    std::array<bool, kBoxCount> Stored() const;
    int32_t FontSize() const;
    void ChangeService();
    void Store();

    Settings& settings_;
    EngineState& engine_;
    const TextCatalog& texts_;
    UserPrompts& prompts_;
    SystemIntegration& system_;
    std::function<void()> applied_;
    std::array<bool, kBoxCount> checked_{};
    Text fontSize_;
    // The service and the login entry as they were when the dialog opened (or last applied).
    bool serviceInstalled_ = false;
    bool startsAtLogin_ = false;
};

}  // namespace qf
