#pragma once
// The miscellaneous settings, range creator, welcome and About windows on the desktop: each
// draws its logic object and forwards every click. All run modally.

#include <QWidget>
#include <functional>

#include "base/text_catalog.h"
#include "ui/miscellaneous_settings.h"
#include "ui/range_creator.h"
#include "ui/small_windows.h"

namespace qf {

void RunMiscellaneousSettings(QWidget* owner, MiscellaneousSettingsDlg& dialog,
                              const Settings& settings, const TextCatalog& texts);

// `configure` opens the PFO options dialog on the template (as a new PFO when asked); true
// when it was closed with Okay. Empty while that dialog is not part of the program.
using ConfigurePFO = std::function<bool(QWidget* owner, PFO& pfo, bool asNew)>;
void RunRangeCreator(QWidget* owner, RangeCreatorDlg& dialog, const Settings& settings,
                     const TextCatalog& texts, const ConfigurePFO& configure);

// Answers whether all columns are to be expanded.
bool RunWelcome(QWidget* owner, WelcomeDlg& dialog, const Settings& settings,
                const TextCatalog& texts);

// `checkVersion` runs the version check; empty while the program has none.
void RunAbout(QWidget* owner, const Settings& settings, const TextCatalog& texts,
              const std::function<void()>& checkVersion);

}  // namespace qf
