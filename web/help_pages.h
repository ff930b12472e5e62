#pragma once
// The help pages of the options: one page per option, its caption and its help text.

#include "web/admin_pages.h"

namespace qf {

// A route per option ("/Help/Bounce" ...), each a folder: without its final "/" it redirects.
void AddHelpRoutes(AdminPages& pages);

}  // namespace qf
