#pragma once
// The status feed ("/PFOStatus/") the main page polls: the window's title, then one line per
// PFO in list order with its on/off and status cells.

#include "web/admin_pages.h"

namespace qf {

void StatusFeed(const AdminContext& context, const WebRequest& request, WebResponse& response);

}  // namespace qf
