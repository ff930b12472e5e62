#pragma once
// The event loop without a desktop: the service, a run without a display, and the tests of
// the logic run the main window on it.

#include <chrono>
#include <condition_variable>
#include <map>

#include "base/event_loop.h"

namespace qf {

class HeadlessEventLoop : public EventLoop {
  public:
    void SetTimer(int id, int periodMs, Task tick) override;
    void KillTimer(int id) override;
    void Run() override;

  protected:
    void Wake() override { wake_.notify_one(); }

  private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
        Task tick;
    };

    void RunDueTimers();

    std::condition_variable wake_;  // waited on with mutex_
    std::map<int, Timer> timers_;   // loop thread only
};

}  // namespace qf
