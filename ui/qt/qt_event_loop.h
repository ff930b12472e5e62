#pragma once
// The event loop on the desktop: Qt's own loop on the main thread runs the posted tasks and
// the timers, so the main window's controller and its widgets share one thread.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "base/event_loop.h"

namespace qf {

class QtEventLoop : public EventLoop {
  public:
    QtEventLoop();
    ~QtEventLoop() override;

    void SetTimer(int id, int periodMs, Task tick) override;
    void KillTimer(int id) override;
    // Runs the application's event loop until Quit().
    void Run() override;

  protected:
    void Wake() override;

  private:
    // Lives on the GUI thread; queued calls to it run there, whichever thread posts them.
    QObject receiver_;
    std::map<int, std::unique_ptr<QTimer>> timers_;  // loop thread only
};

}  // namespace qf
