#pragma once
// The log tail window without widgets: its own subscriber queue, taken while the window is
// shown; the text it keeps (the latest 65,536 characters, as entries with the kind of event
// each reports); and a filter that shows only the entries holding a given text. Loop thread.

#include <deque>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "display/log_line_kind.h"
#include "logging/log_subscribers.h"

namespace qf {

struct LogTailEntry {
    Text text;  // line breaks as "\n"
    LogLineKind kind = LogLineKind::Error;
};

// What one poll changed in the shown (filtered) text: characters cut from its front, then
// entries added at its end.
struct LogTailChange {
    size_t cut = 0;
    std::vector<LogTailEntry> added;
};

class LogTailDlg {
  public:
    static constexpr size_t kMaxCharacters = 65536;

    LogTailDlg(LogSubscribers& subscribers, const TextCatalog& texts, Settings& settings);
    ~LogTailDlg();
    LogTailDlg(const LogTailDlg&) = delete;
    LogTailDlg& operator=(const LogTailDlg&) = delete;

    // The window was shown (or hidden other than by closing): it subscribes, once.
    void Shown();
    // The window was closed: it leaves, and starts empty when it is shown again.
    void Closed();

    // Every 10 ms: takes the queued entries. Nothing to do (no entries) gives nullopt.
    std::optional<LogTailChange> Poll();

    // Entries whose text holds `filter` (without regard to case) are shown; empty shows all.
    void SetFilter(TextView filter);
    const Text& Filter() const { return filter_; }
    std::vector<LogTailEntry> ShownEntries() const;
    size_t CharacterCount() const { return characters_; }

  private:
    bool IsShown(const LogTailEntry& entry) const;
    void CutFront();
    size_t ShownLength(std::deque<LogTailEntry>::const_iterator from) const;

    LogSubscribers& subscribers_;
    const TextCatalog& texts_;
    Settings& settings_;
    LogQueue queue_;
    std::deque<LogTailEntry> entries_;
    size_t characters_ = 0;
    Text filter_;  // lower case
    bool subscribed_ = false;
};

}  // namespace qf
