#pragma once
// The main window's commands that open the settings boxes, the logging windows and the small
// windows (miscellaneous settings, range creator, welcome, About), and the log tail window it
// owns. The main window view forwards those commands here and is told, through the callbacks,
// what to redraw. GUI thread only.

#include <QPointer>
#include <functional>
#include <memory>

#include "ui/front_end.h"
#include "ui/qt/log_windows.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/small_dialogs.h"
#include "ui/window_behaviour.h"

namespace qf {

// What the main window does after a dialog changed something it shows.
struct MainWindowRefresh {
    // The tray update: icon as the preferences say; face, colours and list look again.
    std::function<void()> trayUpdate;
    // The menu again (the web interface's check mark).
    std::function<void()> rebuildMenu;
    // The list layout into the settings record, then the settings file.
    std::function<void()> saveLayoutAndSettings;
    // The column profile switch of the View menu.
    std::function<void()> switchColumnProfile;
};

class DialogCommands {
  public:
    DialogCommands(QWidget& window, MainWindowController& controller, Settings& settings,
                   const TextCatalog& texts, QtPrompts& prompts, WindowBehaviour& behaviour,
                   const DesktopHooks& hooks, MainWindowRefresh refresh);
    ~DialogCommands();

    // False for a command that is not one of these.
    bool Run(int command);
    // Opens the PFO options dialog on the range creator's template.
    void SetConfigurePFO(ConfigurePFO configure) { configurePFO_ = std::move(configure); }

    // The admin's note of the selected PFOs, in the text input box.
    void EditNote();
    // At the first show: the welcome window on the first run, the log tail when it was open.
    void FirstShow();
    void LeaderMoved(QPoint delta);
    void Retranslate();
    LogTailWindow* LogTail() { return logTailWindow_.get(); }

  private:
    void ShowWelcome();
    void About();
    void DateTimeFormat();
    void WebInterface();
    LogSettingsHooks LogHooks() const;

    QWidget& window_;
    MainWindowController& controller_;
    Settings& settings_;
    const TextCatalog& texts_;
    QtPrompts& prompts_;
    WindowBehaviour& behaviour_;
    const DesktopHooks& hooks_;
    MainWindowRefresh refresh_;
    ConfigurePFO configurePFO_;
    std::unique_ptr<LogTailDlg> logTail_;
    std::unique_ptr<LogTailWindow> logTailWindow_;
    bool aboutOpen_ = false;
};

}  // namespace qf
