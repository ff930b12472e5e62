#pragma once
// The log tail page: a page that never completes, to which each new log entry is appended
// as one line while the browser keeps the connection.

#include <string>
#include <string_view>

#include "base/text.h"
#include "base/text_catalog.h"

namespace qf {

// The response head: no length, the connection closes when the stream ends.
std::string LogTailResponseHead(std::string_view date);

// The page up to its body; `cacheBuster` (32 hexadecimal digits) keeps the reconnection
// test from being answered by a cache.
std::string LogTailPage(const TextCatalog& texts, std::string_view cacheBuster,
                        double browserVersion);

// One entry as a line of the page: escaped, with the class its kind of event shows in.
std::string LogTailLine(TextView entry, const TextCatalog& texts);

}  // namespace qf
