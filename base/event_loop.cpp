#include "base/event_loop.h"

#include <future>
#include <memory>

namespace qf {

void EventLoop::Post(Task task) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (quit_) return;
        wasEmpty = tasks_.empty();
        tasks_.push_back(std::move(task));
    }
    // One wake per batch: under load the toolkit's queue holds one drain, not thousands.
    if (wasEmpty) Wake();
}

bool EventLoop::Send(const Task& task) {
    if (OnLoopThread()) {
        task();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (quit_) return false;
    }
    // The queued task holds the only reference to the promise: a loop that quits drops its
    // queue, which breaks the promise, and the send then fails instead of waiting.
    Post([&task, done = std::move(done)] {
        task();
        done->set_value();
    });
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void EventLoop::Quit() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        dropped.swap(tasks_);
    }
    Wake();
}

void EventLoop::RunPostedTasks() {
    std::deque<Task> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(tasks_);
    }
    for (Task& task : ready) task();
}

void EventLoop::LeaveLoopThread() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
    loopThread_ = std::thread::id();
}

}  // namespace qf
