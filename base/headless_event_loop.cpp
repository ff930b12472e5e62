/*
 * Runs the loop on the thread that calls Run. Each round runs posted tasks, then due timers, then
 * sleeps on `wake_` until the earliest timer is due or one second at most. It sleeps only if no
 * task arrived and Quit was not called.
 */
#include "base/headless_event_loop.h"

#include <vector>

namespace qf {

void HeadlessEventLoop::SetTimer(int id, int periodMs, Task tick) {
    // The period is at least 1 ms, and the first tick comes one period after the timer is set.
    const auto period = std::chrono::milliseconds(std::max(1, periodMs));
    timers_[id] = Timer{period, Clock::now() + period, std::move(tick)};
}

void HeadlessEventLoop::KillTimer(int id) { timers_.erase(id); }

void HeadlessEventLoop::RunDueTimers() {
    const auto now = Clock::now();
    std::vector<int> due;
    for (const auto& [id, timer] : timers_)
        if (timer.due <= now) due.push_back(id);
    for (int id : due) {
        auto timer = timers_.find(id);  // an earlier tick may have killed or replaced it
        if (timer == timers_.end() || timer->second.due > now) continue;
        // The next tick is scheduled from now, not from the old due time, so missed ticks are not
        // caught up.
        timer->second.due = now + timer->second.period;
        // The tick is copied because running it may kill or replace this very timer.
        Task tick = timer->second.tick;
        tick();
    }
}

void HeadlessEventLoop::Run() {
    EnterLoopThread();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        lock.unlock();
        RunPostedTasks();
        RunDueTimers();
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const auto& [id, timer] : timers_) next = std::min(next, timer.due);
        lock.lock();
        // The queue is checked under the mutex. A Post that arrives after the unlock above then
        // either leaves tasks to see here or notifies while this thread waits, so its wake is not
        // lost.
        if (tasks_.empty() && !quit_) wake_.wait_until(lock, next);
    }
    lock.unlock();
    LeaveLoopThread();
}

}  // namespace qf
