#pragma once
// The IP filter page ("/PFOIPFilters/"): one PFO's static lists, filter profiles and dynamic
// text-file filter, edited in the browser with the FilterEditor the desktop's filter dialogs
// use. The lists being edited travel in hidden Base64 fields; tool buttons re-render the page
// and only Okay changes the PFO.

#include "web/admin_pages.h"

namespace qf {

void FilterPage(const AdminContext& context, const WebRequest& request, WebResponse& response);

}  // namespace qf
