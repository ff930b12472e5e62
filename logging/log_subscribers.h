#pragma once
// Log entries are offered to every current subscriber: a queue that its owner empties at its
// own pace (the log file writer, a log tail window, a browser on the log tail page).

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/text.h"

namespace qf {

// Entries are shared, immutable texts: offering one to many queues copies pointers only.
using LogEntry = std::shared_ptr<const Text>;

// Touched only through LogSubscribers, under its lock.
struct LogQueue {
    std::deque<LogEntry> entries;
    size_t bytes = 0;    // what the entries take, by EntryCost
    size_t dropped = 0;  // the oldest entries given up since the last Take
};

// What one entry is counted as against the byte bound: its text and its bookkeeping.
size_t EntryCost(const LogEntry& entry);

inline constexpr size_t kDefaultMaxBacklogBytes = size_t(32) << 20;

// Thread-safe. LogSubscriberLock is a leaf: formatting, files and sockets stay outside it.
class LogSubscribers {
  public:
    void Subscribe(LogQueue& queue);
    // The queue keeps its entries.
    void Unsubscribe(LogQueue& queue);
    // Moves every entry of the queue, in order, to the caller; when entries were dropped
    // since the last call, a line saying so comes first, once.
    std::vector<LogEntry> Take(LogQueue& queue);
    // Appends the entry to every queue, dropping a queue's oldest entries while it would hold
    // more than `maxBacklog` entries or `maxBytes`. A reader that stalls thus holds the newest
    // entries, which all stalled readers share, and never more than the bounds.
    void Offer(const LogEntry& entry, size_t maxBacklog, size_t maxBytes = kDefaultMaxBacklogBytes);
    // Read without the lock as a quick test; a stale value costs one entry at most.
    bool Any() const { return count_.load(std::memory_order_relaxed) > 0; }

  private:
    std::mutex LogSubscriberLock;
    std::vector<LogQueue*> subscribers_;
    std::atomic<size_t> count_{0};
};

}  // namespace qf
