/*
 * Classifies a log entry by the texts it contains, tested in order: an accepted session, then an
 * ended session or the unanswered-request phrase, then a success status, and otherwise an error.
 */
#include "display/log_line_kind.h"

#include "base/string_ids.h"

namespace qf {

LogLineKind ClassifyLogLine(TextView entry, const TextCatalog& texts) {
    const auto contains = [&](TextView part) {
        // An empty catalog text would be found everywhere, so it never matches.
        return !part.empty() && entry.find(part) != TextView::npos;
    };
    if (contains(texts.Program(ProgramText::SessionAccepted))) return LogLineKind::Accept;
    if (contains(texts.Program(ProgramText::SessionEnded)) || contains(u"None (no request made)"))
        return LogLineKind::End;
    if (contains(u"200 OK") || contains(u"303 See Other")) return LogLineKind::Okay;
    return LogLineKind::Error;
}

}  // namespace qf
