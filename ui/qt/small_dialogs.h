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

// `configure` opens the PFO options dialog on the template, which Okay writes into directly;
// true when it was closed with Okay.
using ConfigurePFO = std::function<bool(QWidget* owner, const PFOPtr& pfo)>;
void RunRangeCreator(QWidget* owner, RangeCreatorDlg& dialog, const Settings& settings,
                     const TextCatalog& texts, const ConfigurePFO& configure);

// Answers whether all columns are to be expanded.
bool RunWelcome(QWidget* owner, WelcomeDlg& dialog, const Settings& settings,
                const TextCatalog& texts);

// `checkForUpdates` asks the maker's server and shows its answer.
void RunAbout(QWidget* owner, const Settings& settings, const TextCatalog& texts,
              const std::function<void()>& checkForUpdates);

}  // namespace qf
