#pragma once
// "/PFOOptions/": one PFO's options in the browser. Editing is stateless: until Okay the values
// travel in the form, and the page's tools (add or remove a destination row, resolve, refresh
// the interface lists) render the page again from the posted values. Okay applies the range
// checks of the desktop's options dialog, with its messages, and hands an editing copy to the
// edit worker; both sides share forms/pfo_options_*.

#include "forms/pfo_options_values.h"
#include "web/admin_pages.h"

namespace qf {

// PFOID names the PFO; Okay (a POST from this server's pages) checks and applies, Cancel
// returns home, anything else renders the page, from the form when a tool was pressed.
void PFOOptionsPage(const AdminContext& context, const WebRequest& request, WebResponse& response);

// The page's fields over `shown` (the PFO's values: what the page does not show, such as the
// filter switches, stays as it is). Destination rows: the first `DestinationCount` pairs, or
// without that field every pair N (0 to 999) whose address is not blank or port not 0.
PFOOptionsValues ReadOptionsForm(TextView form, PFOOptionsValues shown);

// True when the form presses one of the page's tools rather than Okay or Cancel.
bool PressesOptionsTool(TextView form);
// Adds or removes the destination row the form asks for (an image button may send only its
// ".x" and ".y" fields); false when neither was pressed.
bool ApplyRowTools(TextView form, PFOOptionsValues& values);

}  // namespace qf
