#pragma once
// No desktop: our own loop, messages to the log, no window.

#include "base/headless_event_loop.h"
#include "ui/front_end.h"

namespace qf {

class HeadlessFrontEnd : public FrontEnd {
  public:
    explicit HeadlessFrontEnd(HeadlessPrompts::Log log) : prompts_(std::move(log)) {}
    EventLoop& Loop() override { return loop_; }
    UserPrompts& Prompts() override { return prompts_; }
    bool ShowsWindows() const override { return false; }
    void ShowMainWindow(MainWindowController&, DesktopHooks) override {}
    void CloseMainWindow() override {}

  private:
    HeadlessEventLoop loop_;
    HeadlessPrompts prompts_;
};

}  // namespace qf
