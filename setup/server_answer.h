#pragma once
// Reading the maker's server's answers and writing the comment into a request path.

#include "base/text.h"

namespace qf {

inline constexpr TextView kNoUpdatesMarker = u"[No_Updates_Are_Available]";
inline constexpr TextView kUpdatesMarker = u"[Updates_Are_Available]";

// The text of the element with id="<id>" up to the next "</span>", each "<br />" made a line
// break ("\r\n"); empty when there is no such element.
Text ExtractSpanText(TextView answer, TextView id);

// The text's UTF-8 bytes: ASCII letters and digits as they are, every other byte as "%XX".
Text PercentEncodeUtf8(TextView text);

// A status text for display: `marker` and every "<!---->" taken out.
Text StatusTextForDisplay(TextView statusText, TextView marker);

}  // namespace qf
