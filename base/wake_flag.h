#pragma once
// A flag that threads both test and sleep on. Setting it, or a nudge, wakes every sleeper at
// once, so a thread that must notice a stop quickly can still sleep for seconds instead of
// waking every few milliseconds to look: an idle program then costs nothing.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qf {

class WakeFlag {
  public:
    explicit WakeFlag(bool initial = false) : value_(initial) {}
    WakeFlag(const WakeFlag&) = delete;
    WakeFlag& operator=(const WakeFlag&) = delete;

    operator bool() const { return load(); }
    bool load() const { return value_.load(); }
    // Sets or clears the flag; either wakes every sleeper.
    WakeFlag& operator=(bool value);

    // Wakes every sleeper without changing the flag. A sleeper that took Nudges() before it
    // looked at what it waits for misses none.
    void Nudge();
    uint64_t Nudges() const;

    // Sleeps until the flag is set, a nudge after `seenNudges`, or `ms` passed; the flag.
    bool SleepFor(int64_t ms, uint64_t seenNudges) const;
    bool SleepFor(int64_t ms) const { return SleepFor(ms, Nudges()); }

  private:
    std::atomic<bool> value_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    uint64_t nudges_ = 0;  // mutex_
};

}  // namespace qf
