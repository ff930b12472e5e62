#pragma once
// The program's life: the start-up steps from the debug log to the main window, the main
// window on the main thread's event loop (shown on a desktop; unseen in service mode and
// without a display), the service manager's notifications and the ordered shutdown. The
// application object owns every long-lived part of the program.
//
// Threads: Run() on the main thread, which becomes the main window's loop thread;
// RequestStop() and RequestReload() from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/language_loader.h"
#include "app/settings_in_use.h"
#include "app/settings_reload.h"
#include "app/system_integration.h"
#include "app/web_window_commands.h"
#include "base/event_loop.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "engine/dynamic_filter.h"
#include "engine/engine_state.h"
#include "engine/start_report.h"
#include "logging/auto_log.h"
#include "logging/capture_files.h"
#include "logging/connection_log.h"
#include "logging/debug_log.h"
#include "setup/server_query.h"
#include "setup/settings_location.h"
#include "ui/front_end.h"
#include "ui/main_window.h"
#include "web/admin_pages.h"
#include "web/web_server.h"

namespace qf {

class Application {
  public:
    // Parses the command line. `executablePath` is the absolute path of this program.
    Application(const std::vector<Text>& arguments, Text executablePath);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The process's exit code: 0 once every PFO has stopped after a stop request.
    int Run();
    // A termination signal, or the service manager's stop: leads into the ordered shutdown.
    void RequestStop();
    // SIGHUP, or the service manager's reload: the settings file is taken in again.
    void RequestReload();

  private:
    // Without a window: an unknown argument ends with 2, an unusable settings folder with 1.
    std::optional<int> RefuseUnusableCommandLine() const;
    void CreateConfigurationFolder();
    int RunApplication();
    bool RedirectToRunningService();
    int ShowHelp();
    int ShowVersion();
    int SetWebPassword();
    int RunServiceCommands();
    // The installation offer, -DoInstall, -RemoveIt, -DoRemove; nothing when the program runs.
    std::optional<int> RunSetupCommands();
    Text LanguageArgument() const;
    SettingsLoadOptions LoadOptions() const;
    void LoadSettings();
    void Reload();
    // False when nothing was saved (a save owed to waiting edits included).
    bool SaveSettings();
    bool KeepUnreadSettingsAside();
    void ReportSettingsProblem(const Text& text);
    void ApplyLoggingSettings();

    int RunMainWindow();
    // The maker's server: the start-up check on its own thread; the About window's check and
    // the public-address query on the loop thread, which waits for the answer.
    ServerQueryRequest MakerServerRequest(bool silent) const;
    bool VersionCheckWanted() const;
    void StartVersionCheck();
    bool WaitForVersionCheck();
    void CheckForUpdatesNow();
    void ShowPublicAddress();
    FeedbackAnswer SendComment(const Text& comment);
    // Loop thread: the box the query asked for.
    void PresentServerOutcome(const ServerQueryOutcome& outcome);
    void ReportHeadlessStart();
    DesktopHooks MakeDesktopHooks();
    // The engine-wide threads that run from the main window's start until shutdown.
    struct BackgroundThread {
        TextView name;
        std::function<bool()> start;  // false when the thread cannot be created
        // Empty for the log writer, which the thread-stop flag does not end (EndLogging).
        std::function<bool()> running;
    };
    std::vector<BackgroundThread> BackgroundThreads();
    FilterFileReader ReadDynamicFilterFile() const;
    void StartBackgroundThreads();
    void ReportThreadFailure(TextView threadName);
    void Close();
    void WaitForBackgroundThreads();
    void WaitForWaitingEdits();
    void EndWhenStopped();
    // Brings both web server instances to the state their settings ask for (loop thread).
    void ApplyWebInterfaces();
    // The web interface box closed: the main instance restarts with its new settings.
    void RestartMainWebInterface();
    void StopWebInterfaces();
    bool WebInterfacesStopped() const;
    void RecordServicePort(uint16_t port);
    // True once ThreadCount is down to `threads`.
    bool WaitForEngineThreads(int threads);
    bool EndLogging();

    // Start failures go to standard error, which the service manager's journal keeps, and to
    // the debug log.
    class StartReports : public StartReportSink {
      public:
        explicit StartReports(DebugLog& debugLog) : debugLog_(debugLog) {}
        void Report(const Text& line) override;

      private:
        DebugLog& debugLog_;
    };

    const CommandLine line_;
    const Text executablePath_;
    const SettingsLocation location_;
    const PathContext paths_;
    DebugLog debugLog_;
    StartReports startReports_;
    TextCatalog texts_;
    LanguageLoader languages_;
    Settings settings_;
    // The loop and the prompts the main window runs on; the desktop's window.
    std::unique_ptr<FrontEnd> frontEnd_;
    // What the last load or reload made of the settings file: one that was not applied is
    // moved aside before the next save replaces it (then Empty). Loop thread.
    SettingsLoadResult loadedFile_ = SettingsLoadResult::Empty;
    bool saveOwed_ = false;  // loop thread: a save waits for the edits asked before it
    EngineState engine_;
    ConnectionLog log_;
    CaptureFileOpener capture_;
    AutoLog autoLog_;
    EventLoop& loop_;
    UserPrompts& prompts_;
    MainWindowController window_;
    ReloadDisplay reloadDisplay_;
    WebWindowCommands webCommands_;
    // Written by one query at a time; read by the window and the web pages.
    ServerStatus serverStatus_;
    AdminPages webHandler_;
    // The main instance from the settings; the loopback one, on a port the system chooses,
    // only for the service, so that a desktop start can open the service's pages.
    WebServer webMain_;
    WebServer webDynamic_;
    DesktopSystemIntegration system_;
    bool closing_ = false;                // loop thread
    std::optional<SettingsInUse> inUse_;  // main thread, while the main window runs
    struct {
        bool pfosTold = false;
        bool webTold = false;
    } startReport_;  // loop thread
};

// main(): the arguments after the program name. Termination signals must already be blocked.
int RunProgram(const std::vector<Text>& arguments);

}  // namespace qf
