#pragma once
// The desktop: the Qt application on the main thread, its loop, its boxes and clipboard, and
// the main window once the controller has opened.

#include <QApplication>
#include <memory>

#include "ui/front_end.h"
#include "ui/qt/main_window_view.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/qt_event_loop.h"

namespace qf {

class DesktopFrontEnd : public FrontEnd {
  public:
    // The settings record is read when windows open, after it has been loaded.
    DesktopFrontEnd(Settings& settings, const TextCatalog& texts);
    ~DesktopFrontEnd() override;

    EventLoop& Loop() override { return *loop_; }
    UserPrompts& Prompts() override { return prompts_; }
    bool ShowsWindows() const override { return true; }
    void ShowMainWindow(MainWindowController& controller, DesktopHooks hooks) override;
    void CloseMainWindow() override { window_.reset(); }
    bool ShowInstaller(InstallerForm& form,
                       const std::function<bool(const InstallerForm&)>& install) override;
    bool ShowRemover(const std::function<void()>& remove) override;

    MainWindowView* Window() { return window_.get(); }

  private:
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QtEventLoop> loop_;
    Settings& settings_;
    const TextCatalog& texts_;
    QtPrompts prompts_;
    std::unique_ptr<MainWindowView> window_;
};

}  // namespace qf
