/*
 * Runs the event loop on Qt's loop. Each timer id owns one QTimer. Wake queues a call on receiver_
 * that runs the posted tasks, or leaves QCoreApplication::exec() once quit_ is true under mutex_.
 */
#include "ui/qt/qt_event_loop.h"

#include <QCoreApplication>

namespace qf {

QtEventLoop::QtEventLoop() { EnterLoopThread(); }

QtEventLoop::~QtEventLoop() {
    for (auto& [id, timer] : timers_) timer->stop();
}

void QtEventLoop::SetTimer(int id, int periodMs, Task tick) {
    std::unique_ptr<QTimer>& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
    }
    // Drops the previous tick, so setting the same id twice replaces its task instead of running
    // both.
    timer->disconnect();
    QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
    // Periods below 1 are raised to 1 ms, so 0 or -5 both tick every millisecond.
    timer->start(std::max(1, periodMs));
}

void QtEventLoop::KillTimer(int id) {
    auto timer = timers_.find(id);
    if (timer == timers_.end()) return;
    timer->second->stop();
    // A tick may kill its own timer: the object goes once the signal has returned.
    timer->second.release()->deleteLater();
    timers_.erase(timer);
}

void QtEventLoop::Run() {
    EnterLoopThread();
    {
        std::lock_guard lock(mutex_);
        // A quit requested before Run leaves without entering exec().
        if (quit_) return LeaveLoopThread();
    }
    RunPostedTasks();
    QCoreApplication::exec();
    LeaveLoopThread();
}

void QtEventLoop::Wake() {
    QMetaObject::invokeMethod(
        &receiver_,
        [this] {
            bool quit;
            {
                std::lock_guard lock(mutex_);
                quit = quit_;
            }
            if (quit)
                QCoreApplication::exit(0);
            else
                RunPostedTasks();
        },
        Qt::QueuedConnection);
}

}  // namespace qf
