#pragma once
// The web interface's address as the window offers it, and the tray icon's tooltip.

#include "base/text.h"
#include "config/settings.h"

namespace qf {

// What "View in Web browser" opens: an unspecified listening address becomes localhost.
Text WebInterfaceURL(const WebInterfaceSettings& settings);

// The program's name; while the web interface listens, its address on the next line; then this
// machine's public address when known and the whole stays short enough for a tooltip.
Text TrayTooltip(TextView webURL, TextView publicAddress);

}  // namespace qf
