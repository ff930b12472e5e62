#pragma once
// Desktop or headless: the service, and a run without a display, never touch the desktop
// toolkit; any other run shows the window when the program was built with it.

#include <memory>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "ui/front_end.h"

namespace qf {

// `log` takes the messages of a headless run.
std::unique_ptr<FrontEnd> ChooseFrontEnd(bool runningAsService, Settings& settings,
                                         const TextCatalog& texts, HeadlessPrompts::Log log);

}  // namespace qf
