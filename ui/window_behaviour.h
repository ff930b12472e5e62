#pragma once
// The main window's minimise, tray, Escape and close rules, without widgets: which question
// to ask when, what each answer sets, and whether a minimise shows a tray icon and hides the
// window. A desktop without a tray never hides the window, so it always stays reachable.
//
// Loop thread only: it reads and writes the settings record.

#include "base/text_catalog.h"
#include "config/settings.h"
#include "ui/user_prompts.h"

namespace qf {

struct MinimiseEffect {
    bool trayIcon = false;
    bool hideWindow = false;
};

enum class CloseDecision { Abandon, Minimise, Shutdown };

class WindowBehaviour {
  public:
    WindowBehaviour(MinimizationSettings& settings, const TextCatalog& texts, UserPrompts& prompts,
                    bool trayAvailable)
        : settings_(settings), texts_(texts), prompts_(prompts), trayAvailable_(trayAvailable) {}

    // Each minimise: the first one asks whether to hide in the tray instead.
    MinimiseEffect Minimise();
    // Whether the tray icon belongs there while the window is shown normally.
    bool TrayIconWhenShown() const;
    // Escape: asks once what Escape should do; true when the window is to minimise now.
    bool Escape();
    // A close of the window; `forced` for the Exit command and a stop by signal.
    CloseDecision Close(bool forced);
    // The minimisation box edits the Escape choice with the stored preferences.
    bool MinimiseOnEscape() const { return minimiseOnEscape_; }
    void SetMinimiseOnEscape(bool minimise) { minimiseOnEscape_ = minimise; }

  private:
    MinimizationSettings& settings_;
    const TextCatalog& texts_;
    UserPrompts& prompts_;
    const bool trayAvailable_;
    bool minimiseOnEscape_ = false;  // kept for this run only
};

}  // namespace qf
