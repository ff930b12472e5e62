/*
 * Keeps the log tail window's text. While the window is shown, a subscribed queue collects
 * entries, and Poll drains it into a deque of entries with normalized line ends and a kind. Poll
 * then trims the oldest characters down to a fixed cap and reports how the filtered text changed.
 * characters_ always equals the total text size of the kept entries. The filter is applied on
 * reading, so after SetFilter the view needs ShownEntries for a full redraw.
 */
#include "ui/log_tail.h"

#include "base/text_tools.h"

namespace qf {
namespace {

// Entries end their lines with CR LF; the window's text uses LF alone.
Text WindowLineEnds(TextView entry) {
    // CR LF first, so "a\r\nb" becomes "a\nb" and not two breaks; a lone CR then also becomes LF.
    Text text(entry);
    ReplaceAll(text, u"\r\n", u"\n");
    ReplaceAll(text, u"\r", u"\n");
    return text;
}

}  // namespace

LogTailDlg::LogTailDlg(LogSubscribers& subscribers, const TextCatalog& texts, Settings& settings)
    : subscribers_(subscribers), texts_(texts), settings_(settings) {}

LogTailDlg::~LogTailDlg() {
    if (subscribed_) subscribers_.Unsubscribe(queue_);
}

void LogTailDlg::Shown() {
    settings_.LogTailWindowIsVisible = true;
    if (!subscribed_) subscribers_.Subscribe(queue_);
    subscribed_ = true;
}

void LogTailDlg::Closed() {
    settings_.LogTailWindowIsVisible = false;
    if (subscribed_) subscribers_.Unsubscribe(queue_);
    subscribed_ = false;
    subscribers_.Take(queue_);  // what came while it closed is not shown later
    entries_.clear();
    characters_ = 0;
}

std::optional<LogTailChange> LogTailDlg::Poll() {
    const std::vector<LogEntry> taken = subscribers_.Take(queue_);
    if (taken.empty()) return std::nullopt;
    // The shown length before anything is added, so the part of the old shown text removed by the
    // cut can be measured.
    const size_t shownBefore = ShownLength(entries_.begin());
    for (const LogEntry& entry : taken) {
        entries_.push_back({WindowLineEnds(*entry), ClassifyLogLine(*entry, texts_)});
        characters_ += entries_.back().text.size();
    }
    CutFront();
    // The new entries are the last ones left; the first of them may have lost its front.
    const auto firstNew = entries_.end() - std::ptrdiff_t(std::min(taken.size(), entries_.size()));
    LogTailChange change;
    for (auto entry = firstNew; entry != entries_.end(); ++entry)
        if (IsShown(*entry)) change.added.push_back(*entry);
    // Shown characters before, minus the shown characters of old entries still kept. For example,
    // 100 shown before, 30 new shown and 120 shown after leave 90 of the old text, so cut is 10.
    change.cut = shownBefore - (ShownLength(entries_.begin()) - ShownLength(firstNew));
    return change;
}

// Keeps the last kMaxCharacters characters only.
void LogTailDlg::CutFront() {
    while (characters_ > kMaxCharacters) {
        LogTailEntry& first = entries_.front();
        // Cuts at most the excess from the oldest entry. With an excess of 10 and a first entry of
        // 4 characters, the entry is dropped and 6 more are cut on the next pass.
        const size_t cut = std::min(characters_ - kMaxCharacters, first.text.size());
        characters_ -= cut;
        if (cut == first.text.size())
            entries_.pop_front();
        else
            first.text.erase(0, cut);
    }
}

size_t LogTailDlg::ShownLength(std::deque<LogTailEntry>::const_iterator from) const {
    size_t length = 0;
    for (; from != entries_.end(); ++from)
        if (IsShown(*from)) length += from->text.size();
    return length;
}

void LogTailDlg::SetFilter(TextView filter) { filter_ = AsciiLowerText(filter); }

bool LogTailDlg::IsShown(const LogTailEntry& entry) const {
    // Both sides are compared in ASCII lower case, so other letters must match exactly.
    return filter_.empty() || AsciiLowerText(entry.text).find(filter_) != Text::npos;
}

std::vector<LogTailEntry> LogTailDlg::ShownEntries() const {
    std::vector<LogTailEntry> shown;
    for (const LogTailEntry& entry : entries_)
        if (IsShown(entry)) shown.push_back(entry);
    return shown;
}

}  // namespace qf
