#pragma once
// The main page ("/"): every PFO with its live state, its buttons and its admin's note, and
// the actions its forms send (Start, Stop, Delete, the note, New).

#include "web/admin_pages.h"

namespace qf {

void MainPage(const AdminContext& context, const WebRequest& request, WebResponse& response);

}  // namespace qf
