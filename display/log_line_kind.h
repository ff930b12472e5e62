#pragma once
// What kind of event a log entry reports, which the window and the web log tail show in its
// own colour: a session accepted, a session (or an unanswered request) ended, a request
// answered well, and everything else, refusals and failures, as an error.

#include "base/text_catalog.h"

namespace qf {

enum class LogLineKind { Accept, End, Okay, Error };

LogLineKind ClassifyLogLine(TextView entry, const TextCatalog& texts);

}  // namespace qf
