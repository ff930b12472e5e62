/*
 * Keeps bounded per-reader queues of shared log entries under one mutex. Offer pushes each entry
 * into every subscribed queue, evicting the oldest entries while the count or byte bound would be
 * exceeded and counting them. Take hands a queue's contents over, headed by a notice of how many
 * entries were dropped. Subscribe ignores a queue that is already present, and count_ mirrors the
 * list size so that Any can read it without the lock.
 */
#include "logging/log_subscribers.h"

#include <algorithm>
#include <string>

namespace qf {
namespace {

// The shared pointer's control block and the text's own header, roughly.
constexpr size_t kEntryBookkeeping = 64;

LogEntry DroppedNotice(size_t dropped) {
    return std::make_shared<const Text>(
        u"\r\n[" + AsciiText(std::to_string(dropped)) +
        u" log entries were dropped here: this reader fell too far behind]");
}

}  // namespace

size_t EntryCost(const LogEntry& entry) {
    return entry->size() * sizeof(char16_t) + kEntryBookkeeping;
}

void LogSubscribers::Subscribe(LogQueue& queue) {
    std::lock_guard lock(LogSubscriberLock);
    if (std::find(subscribers_.begin(), subscribers_.end(), &queue) == subscribers_.end())
        subscribers_.push_back(&queue);
    count_ = subscribers_.size();
}

void LogSubscribers::Unsubscribe(LogQueue& queue) {
    std::lock_guard lock(LogSubscriberLock);
    std::erase(subscribers_, &queue);
    count_ = subscribers_.size();
}

std::vector<LogEntry> LogSubscribers::Take(LogQueue& queue) {
    std::vector<LogEntry> taken;
    std::lock_guard lock(LogSubscriberLock);
    taken.reserve(queue.entries.size() + 1);
    if (queue.dropped > 0) taken.push_back(DroppedNotice(queue.dropped));
    std::move(queue.entries.begin(), queue.entries.end(), std::back_inserter(taken));
    queue.entries.clear();
    queue.bytes = 0;
    queue.dropped = 0;
    return taken;
}

void LogSubscribers::Offer(const LogEntry& entry, size_t maxBacklog, size_t maxBytes) {
    const size_t cost = EntryCost(entry);
    std::lock_guard lock(LogSubscriberLock);
    for (LogQueue* queue : subscribers_) {
        // With a zero backlog, or an entry costing more than the whole byte bound, the entry could
        // never fit, so it is counted as dropped rather than emptying the queue for nothing.
        if (maxBacklog == 0 || cost > maxBytes) {
            ++queue->dropped;
            continue;
        }
        while (queue->entries.size() >= maxBacklog || queue->bytes + cost > maxBytes) {
            // Each eviction subtracts the same EntryCost that was added for that entry, so bytes
            // stays exact.
            queue->bytes -= EntryCost(queue->entries.front());
            queue->entries.pop_front();
            ++queue->dropped;
        }
        queue->entries.push_back(entry);
        queue->bytes += cost;
    }
}

}  // namespace qf
