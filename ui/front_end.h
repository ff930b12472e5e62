#pragma once
// What the program runs its main window on: the event loop, the prompts and, on a desktop,
// the window itself. Headless (the service, a run without a display) nothing is shown, the
// loop is our own and messages are logged; the desktop front end (ui/qt) shows the window.

#include <functional>
#include <memory>

#include "base/event_loop.h"
#include "config/portable_path.h"
#include "logging/log_subscribers.h"
#include "ui/main_window.h"
#include "ui/setup_forms.h"
#include "ui/system_integration.h"
#include "ui/user_prompts.h"

namespace qf {

// What the maker's server said to a comment.
struct FeedbackAnswer {
    bool accepted = false;  // the form closes
    Text title;
    Text text;
};

// What the window asks of the program around it. Loop thread.
struct DesktopHooks {
    // The About window's "Check for updates": asks the maker's server now and shows what it
    // said (blocks the caller until the answer is in).
    std::function<void()> checkForUpdates;
    // Show my Internet IP address: asks the server first when the address is not known yet.
    std::function<void()> showPublicAddress;
    // Whether the main web interface listens now (the tray tooltip names its address).
    std::function<bool()> webInterfaceListening;
    // The feedback form's Send.
    std::function<FeedbackAnswer(const Text& comment)> sendFeedback;
    // The ordered shutdown (Exit, a confirmed close).
    std::function<void()> shutdown;
    // Force Exit: ends the process at once.
    std::function<void()> forceExit;
    // Loads a language over English: a built-in index, or the external index with a file.
    std::function<void(int index, const Text& stringsFilePath)> loadLanguage;
    // The code of the built-in language loaded at start-up (empty for English or a file).
    Text languageCode;
    std::function<void()> saveSettings;
    // The logging, capture or date settings changed: the logs take them in.
    std::function<void()> applyLoggingSettings;
    // The web interface box was closed: the main instance restarts with its new settings when
    // `restart`, and is brought to its enabled state in every case.
    std::function<void(bool restart)> applyWebInterface;
    // The stored form of a web interface password.
    std::function<Text(TextView password)> hashPassword;
    // What the log tail window subscribes to.
    LogSubscribers* logSubscribers = nullptr;
    SystemIntegration* system = nullptr;
    // Where relative paths of the logging settings start.
    PathContext paths;
    Text settingsFolder;
    bool startMinimized = false;
};

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;
    virtual EventLoop& Loop() = 0;
    virtual UserPrompts& Prompts() = 0;
    // False headless, where the prompts' messages go to the log.
    virtual bool ShowsWindows() const = 0;
    // Loop thread, after the controller opened: shows its window (nothing headless).
    virtual void ShowMainWindow(MainWindowController& controller, DesktopHooks hooks) = 0;
    // After the loop ended: the window goes before the controller does.
    virtual void CloseMainWindow() = 0;

    // Before the main window: the installer's window. Its Install button calls `install`,
    // which answers whether the window may close (a failure already shown keeps it open).
    // False when it was cancelled, or nothing can be shown.
    virtual bool ShowInstaller(InstallerForm& form,
                               const std::function<bool(const InstallerForm&)>& install) {
        return false;
    }
    // The remover's window: its button calls `remove`. False when it was closed otherwise.
    virtual bool ShowRemover(const std::function<void()>& remove) { return false; }
};

}  // namespace qf
