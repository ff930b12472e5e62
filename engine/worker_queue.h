#pragma once
// Hands a PFO to its start, stop, edit and delete workers one at a time, first asked first
// served: a worker takes a ticket when it is launched and waits for its turn, so that a later
// edit cannot overtake an earlier one.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qf {

class WorkerQueue {
  public:
    // Takes the next ticket and passes it to `launch`, which starts the worker. A launch that
    // fails gives its ticket back: tickets are handed out one at a time, so it is the last.
    template <class Launch>
    bool Enqueue(Launch launch) {
        std::lock_guard lock(issueLock_);
        const uint64_t ticket = next_.fetch_add(1);
        if (launch(ticket)) return true;
        next_.fetch_sub(1);
        return false;
    }

    // Owns the PFO at once, only when no worker owns it or waits for it.
    bool TryClaim() {
        uint64_t idle = serving_.load();
        return next_.compare_exchange_strong(idle, idle + 1);
    }

    bool IsTurnOf(uint64_t ticket) const { return serving_.load() == ticket; }

    // The owner lets go: the next ticket's turn.
    void Release() { serving_.fetch_add(1); }

    // A worker owns the PFO or waits for it.
    explicit operator bool() const { return serving_.load() != next_.load(); }

  private:
    std::mutex issueLock_;  // leaf: serialises Enqueue, so that a failed launch's ticket is last
    std::atomic<uint64_t> next_{0};     // the ticket the next worker gets
    std::atomic<uint64_t> serving_{0};  // whose turn it is; equal to next_ when idle
};

}  // namespace qf
