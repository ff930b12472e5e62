#include "app/front_end_choice.h"

#include <cstdlib>

#include "config/product.h"
#include "platform/display_server.h"
#include "ui/headless_front_end.h"
#ifdef FERROX_DESKTOP
#include "ui/qt/desktop_front_end.h"
#endif

namespace qf {
namespace {

[[maybe_unused]] bool DisplayNamed() {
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
    if (!runningAsService && DisplayNamed()) {
        // The toolkit ends the process when it cannot open its display; forwarding goes on
        // without a window instead.
        if (DisplayServerReachable()) return std::make_unique<DesktopFrontEnd>(settings, texts);
        log(kProductName, u"No display server answers; running without a window.");
    }
#endif
    return std::make_unique<HeadlessFrontEnd>(std::move(log));
}

}  // namespace qf
