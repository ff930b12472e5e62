/*
 * Each change to the flag or to the nudge count is made under mutex_ and followed by notify_all.
 * SleepFor checks its predicate under the same mutex, so no wake-up is lost.
 */
#include "base/wake_flag.h"

#include <chrono>

namespace qf {

WakeFlag& WakeFlag::operator=(bool value) {
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    wake_.notify_all();
    return *this;
}

void WakeFlag::Nudge() {
    {
        std::lock_guard lock(mutex_);
        ++nudges_;
    }
    wake_.notify_all();
}

uint64_t WakeFlag::Nudges() const {
    std::lock_guard lock(mutex_);
    return nudges_;
}

bool WakeFlag::SleepFor(int64_t ms, uint64_t seenNudges) const {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms),
                   [&] { return value_.load() || nudges_ != seenNudges; });
    return value_.load();
}

}  // namespace qf
