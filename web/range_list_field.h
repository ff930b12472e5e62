#pragma once
// The hidden fields of the filter page that carry the lists being edited from one request to
// the next: Base64 of the list's 28-byte address pairs, the all-zero terminator pair last.
// What comes back is the browser's word, so it is read with bounds.

#include <optional>

#include "base/text.h"
#include "net/ip_filter.h"

namespace qf {

Text EncodeRangeListField(const RangeList& list);
// The list a field holds; nothing unless it is whole pairs of IPv4 or IPv6 addresses exactly as
// this program writes them, with the terminator last and nowhere before.
std::optional<RangeList> DecodeRangeListField(TextView field);

}  // namespace qf
