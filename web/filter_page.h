#pragma once
// The IP filter page ("/PFOIPFilters/"): one PFO's static lists, filter profiles and dynamic
// text-file filter, edited in the browser with the FilterEditor the desktop's filter dialogs
// use. The lists being edited travel in hidden Base64 fields; tool buttons re-render the page
// and only Okay changes the PFO.

#include <optional>

#include "net/ip_filter.h"
#include "web/admin_pages.h"

namespace qf {

void FilterPage(const AdminContext& context, const WebRequest& request, WebResponse& response);

// The hidden list field: Base64 of the list's 28-byte address pairs, the terminator last.
Text EncodeRangeListField(const RangeList& list);
// The list a hidden field holds; nothing unless it is whole pairs of IPv4 or IPv6 addresses
// with the terminator last and nowhere before.
std::optional<RangeList> DecodeRangeListField(TextView field);

}  // namespace qf
