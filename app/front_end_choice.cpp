#include "app/front_end_choice.h"

#include <cstdlib>

#include "ui/headless_front_end.h"
#ifdef FERROX_DESKTOP
#include "ui/qt/desktop_front_end.h"
#endif

namespace qf {
namespace {

[[maybe_unused]] bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<FrontEnd> ChooseFrontEnd(bool runningAsService, Settings& settings,
                                         const TextCatalog& texts, HeadlessPrompts::Log log) {
#ifdef FERROX_DESKTOP
    if (!runningAsService && DisplayAvailable())
        return std::make_unique<DesktopFrontEnd>(settings, texts);
#endif
    return std::make_unique<HeadlessFrontEnd>(std::move(log));
}

}  // namespace qf
