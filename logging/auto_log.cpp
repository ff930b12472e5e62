#include "logging/auto_log.h"

#include "engine/engine_threads.h"
#include "platform/append_file.h"
#include "platform/clock.h"

namespace qf {
namespace {

// A changed interval takes effect within a step; idle, the thread wakes once a step.
constexpr int kStepMs = 1000;

// The settings may hold any number; a writer that never waits would spin.
int IntervalSteps(int seconds) { return (seconds > 0 ? seconds : 1) * (1000 / kStepMs); }

}  // namespace

bool AutoLog::Start() {
    if (running_.exchange(true)) return true;
    stop_ = false;
    if (StartCountedThread("AutoLogThread", engine_, nullptr, [this] { Run(); })) return true;
    running_ = false;
    return false;
}

void AutoLog::Run() {
    LogSubscribers& subscribers = log_.subscribers();
    bool registered = false;
    auto follow = [&](bool enabled) {
        if (enabled && !registered) subscribers.Subscribe(queue_);
        if (!enabled && registered) subscribers.Unsubscribe(queue_);
        registered = enabled;
    };
    follow(log_.Options()->autoLogEnabled);
    while (WaitInterval()) {
        follow(log_.Options()->autoLogEnabled);
        if (registered) WriteEntries();
    }
    // Unsubscribed first, so that no entry comes after the last batch.
    const bool writeTail = log_.Options()->autoLogEnabled;
    follow(false);
    if (writeTail) WriteEntries();
    subscribers.Take(queue_);
    running_ = false;
}

void AutoLog::Stop() {
    stop_ = true;
    while (running_) SleepMs(1);
}

bool AutoLog::WaitInterval() {
    // The interval is read again at every step, so a shorter one takes effect at once.
    for (int step = 0; step < IntervalSteps(log_.Options()->autoLogIntervalSeconds); ++step) {
        if (stop_.SleepFor(kStepMs)) return false;
    }
    return !stop_;
}

void AutoLog::WriteEntries() {
    const std::vector<LogEntry> entries = log_.subscribers().Take(queue_);
    if (entries.empty()) return;
    const Text path = ExpandPortablePath(log_.Options()->autoLogFilePath, paths_);
    auto file = AppendFile::Open(TextToUtf8(path));
    if (!file) return;  // the batch is dropped; the next one tries again
    std::string bytes(file->wasEmpty() ? kUtf16LEByteOrderMark : "");
    for (const LogEntry& entry : entries) bytes += TextToUtf16LE(*entry);
    file->Write(bytes);
}

}  // namespace qf
