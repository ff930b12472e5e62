/*
 * Appends UTF-16LE text to a log file; the switchable log sets its path in Start, writes through
 * Line only while a path is set, and clears the path in Stop after a final marker line.
 */
#include "logging/debug_log.h"

#include "platform/append_file.h"

namespace qf {

bool AppendLogLine(TextView text, TextView path, bool lineBreakFirst, const PathContext& paths) {
    const Text expanded = ExpandPortablePath(path.empty() ? u"Install_Log.txt" : path, paths);
    auto file = AppendFile::Open(TextToUtf8(expanded));
    if (!file) return false;
    // Only a file that was empty when opened gets the byte-order mark, so later appends never
    // repeat it.
    std::string bytes(file->wasEmpty() ? kUtf16LEByteOrderMark : "");
    if (lineBreakFirst) bytes += TextToUtf16LE(u"\r\n");
    bytes += TextToUtf16LE(text);
    file->Write(bytes);
    return true;
}

void DebugLog::Start(TextView path) {
    if (!enabled_) return;
    {
        std::lock_guard lock(mutex_);
        path_ = path.empty() ? defaultPath_ : Text(path);
    }
    // The scoped lock has already been released here, because Line locks the same std::mutex,
    // which is not recursive.
    Line(u"");
    Line(u"# Log initialized");
}

void DebugLog::Stop() {
    if (!enabled_) return;
    Line(u"# Log shut-down");
    std::lock_guard lock(mutex_);
    path_.clear();
}

void DebugLog::Line(TextView text) {
    std::lock_guard lock(mutex_);
    if (!path_.empty()) AppendLogLine(text, path_, true, paths_);
}

}  // namespace qf
