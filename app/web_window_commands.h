#pragma once
// The administration pages' way into the main window: each request is sent to the window's
// loop and carried out there by the controller, and the page's thread waits for it.

#include "base/event_loop.h"
#include "ui/main_window.h"
#include "web/window_commands.h"

namespace qf {

class WebWindowCommands : public WindowCommands {
  public:
    WebWindowCommands(EventLoop& loop, MainWindowController& window)
        : loop_(loop), window_(window) {}

    bool Start(const PFOPtr& pfo) override;
    bool Stop(const PFOPtr& pfo) override;
    bool Delete(const PFOPtr& pfo) override;
    bool SetNote(const PFOPtr& pfo, TextView note) override;
    PFOPtr NewPFO() override;
    bool OnWindowThread(const std::function<void()>& work) override;
    Text Title() override { return window_.Title(); }
    PFODisplay& Display() override { return window_; }

  private:
    bool Run(int command, const PFOPtr& pfo);

    EventLoop& loop_;
    MainWindowController& window_;
};

}  // namespace qf
