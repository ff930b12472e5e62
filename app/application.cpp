#include "app/application.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/elevation.h"
#include "app/front_end_choice.h"
#include "app/password_input.h"
#include "app/settings_reload.h"
#include "app/setup_commands.h"
#include "base/text_tools.h"
#include "config/filter_files.h"
#include "config/language_codes.h"
#include "config/product.h"
#include "engine/dynamic_filter.h"
#include "engine/interface_checker.h"
#include "engine/lifecycle.h"
#include "logging/debug_log.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "platform/process_limits.h"
#include "platform/signals.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "resources/text_resources.h"
#include "setup/service_unit.h"
#include "web/digest.h"

namespace qf {
namespace {

constexpr int kFinalTimer = 1000;
constexpr int kFinalPollMs = 10;
constexpr int kEngineThreadsWaitMs = 20000;
// Edit workers need nothing of the loop, unless a deletion is queued before the edit.
constexpr int kWaitingEditsWaitMs = 5000;
// Each of the at most two requests of a query waits this long to connect and again for the
// answer.
constexpr int kServerQueryTimeoutMs = 5000;
constexpr size_t kMaxWebPasswordBytes = 1024;

// Headless, every message box becomes lines on standard error.
void WriteMessage(TextView title, TextView text) {
    Text lines(text);
    ReplaceAll(lines, u"\r\n", u"\n");
    fmt::print(stderr, "{}: {}\n", TextToUtf8(title), TextToUtf8(lines));
}

// The signal thread outlives the application; it reaches it only through this.
class SignalForwarder {
  public:
    void Attach(Application* application) {
        std::lock_guard lock(mutex_);
        application_ = application;
    }
    void Forward(ControlSignal signal) {
        std::lock_guard lock(mutex_);
        if (!application_) return;
        if (signal == ControlSignal::Reload)
            application_->RequestReload();
        else
            application_->RequestStop();
    }

  private:
    std::mutex mutex_;
    Application* application_ = nullptr;
};

}  // namespace

Application::Application(const std::vector<Text>& arguments, Text executablePath)
    : line_(ParseCommandLine(arguments)),
      executablePath_(std::move(executablePath)),
      location_(LocateSettings(executablePath_, line_.settingsFolderPath,
                               ProcessPathContext({}).environment)),
      paths_(ProcessPathContext(location_.folder)),
      debugLog_(line_.debugLog, location_.debugLog, paths_),
      startReports_(debugLog_),
      languages_(texts_, TextResource, paths_, WriteMessage),
      frontEnd_(ChooseFrontEnd(line_.runningAsService, settings_, texts_, WriteMessage)),
      log_(texts_),
      capture_(texts_, paths_),
      autoLog_(engine_, log_, paths_),
      loop_(frontEnd_->Loop()),
      prompts_(frontEnd_->Prompts()),
      window_(loop_, engine_, texts_, settings_, prompts_, [this] { SaveSettings(); }),
      reloadDisplay_(window_,
                     [this] {
                         loop_.Post([this] {
                             if (saveOwed_) SaveSettings();
                         });
                     }),
      webCommands_(loop_, window_),
      webHandler_({engine_, texts_, webCommands_, settings_, paths_, serverStatus_}),
      webMain_(engine_, log_, [this](uint16_t) { window_.SaveSettings(); }),
      webDynamic_(engine_, log_, [this](uint16_t port) { RecordServicePort(port); }),
      system_(executablePath_, location_.folder, paths_, ServiceManager::FromEnvironment(),
              ElevatorFromEnvironment()) {}

int Application::Run() {
    if (const std::optional<int> refused = RefuseUnusableCommandLine()) return *refused;
    // An installed program keeps its settings in the user's configuration folder, which
    // nothing else creates.
    // A service command that fails leaves nothing behind; one that succeeds makes the folder.
    if (!line_.doServiceInstall && !line_.doServiceRemove) CreateConfigurationFolder();
    debugLog_.Start();
    const int exitCode = RunApplication();
    debugLog_.Stop();
    return exitCode;
}

// A desktop shortcut may carry anything; on a terminal or in a unit a typo must not start a
// forwarder on some other settings file.
std::optional<int> Application::RefuseUnusableCommandLine() const {
    if (frontEnd_->ShowsWindows()) return std::nullopt;
    if (!line_.unknownArguments.empty()) {
        for (const Text& argument : line_.unknownArguments)
            fmt::print(stderr, "Unknown argument \"{}\"; -Help lists the options.\n",
                       TextToUtf8(argument));
        return 2;
    }
    if (!line_.settingsFolderPathGiven || location_.installed) return std::nullopt;
    const std::string folder = TextToUtf8(line_.settingsFolderPath);
    std::string problem;
    if (folder.empty())
        problem = "-SettingsFolderPath needs the path of a folder (three characters or more).";
    else if (QueryPath(folder).kind != PathKind::Directory)
        problem = fmt::format("The settings folder \"{}\" does not exist.", folder);
    else if (!CanWriteInFolder(folder))
        problem = fmt::format("The settings folder \"{}\" cannot be written by this user.", folder);
    if (problem.empty()) return std::nullopt;
    fmt::print(stderr, "{}\n", problem);
    return 1;
}

void Application::StartReports::Report(const Text& line) {
    fmt::print(stderr, "{}\n", TextToUtf8(line));
    std::fflush(stderr);
    debugLog_.Line(line);
}

void Application::CreateConfigurationFolder() {
    if (location_.installed) CreateFolders(TextToUtf8(location_.folder), 0700);
}

int Application::RunApplication() {
    if (line_.version) return ShowVersion();
    IgnoreBrokenPipes();
    RaiseDescriptorLimit();
    languages_.LoadLanguageTables(line_.languageArguments);
    LoadSettings();
    languages_.ApplySavedLanguage(settings_.LanguageChoice, settings_.LanguageStringsFilePath);
    ApplyLoggingSettings();
    if (line_.setWebPassword) return SetWebPassword();
    if (!line_.runningAsService && RedirectToRunningService()) return 0;
    if (line_.help) return ShowHelp();
    if (auto ended = RunSetupCommands()) return *ended;
    if (line_.doServiceInstall || line_.doServiceRemove) return RunServiceCommands();
    SaveSettings();
    return RunMainWindow();
}

bool Application::RedirectToRunningService() {
    const ServiceState service = QueryService(ServiceManager::FromEnvironment());
    if (!ServiceRunsExecutable(service, executablePath_)) return false;
    const std::string url =
        fmt::format("http://127.0.0.1:{}", settings_.WebInterfaceDynamic.ListeningPortDynamic);
    fmt::print("{} runs as a service already: {}\n", TextToUtf8(kServiceName), url);
    std::fflush(stdout);
    RunCommand({"xdg-open", url});
    return true;
}

// Asked for on a terminal, the answer goes to standard output, where a pager or grep finds it.
int Application::ShowHelp() {
    Text options = texts_.General(GeneralText::CommandLineOptions);
    ReplaceAll(options, u"\r\n", u"\n");
    fmt::print("{}\n\n{}\n\n{}\n", TextToUtf8(texts_.General(GeneralText::CommandLineTitle)),
               TextToUtf8(options), TextToUtf8(FurtherOptionsHelp()));
    return 0;
}

// A running program would save its own password over the new one at its next save.
int Application::SetWebPassword() {
    const auto alone = SettingsInUse::Take(TextToUtf8(location_.folder), SettingsInUse::Use::Alone);
    if (!alone) {
        fmt::print(stderr,
                   "A program runs on the settings in \"{}\" (or the folder cannot be opened); "
                   "stop it, then set the password again. Nothing was changed.\n",
                   TextToUtf8(location_.folder));
        return 1;
    }
    const std::optional<std::string> password = ReadPasswordLine();
    std::string problem;
    if (!password || password->empty())
        problem = "No password came on standard input.";
    else if (password->size() > kMaxWebPasswordBytes)
        problem = fmt::format("The password is longer than {} bytes.", kMaxWebPasswordBytes);
    else if (std::any_of(password->begin(), password->end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        problem = "The password holds a control character.";
    if (!problem.empty()) {
        fmt::print(stderr, "{} Nothing was changed.\n", problem);
        return 1;
    }
    settings_.WebInterface.AccessPasswordHash = AccessPasswordHashOf(Utf8ToText(*password));
    if (!SaveSettings()) return 1;
    fmt::print("The web interface's password was stored in {}.\n", TextToUtf8(location_.file));
    return 0;
}

int Application::ShowVersion() {
    fmt::print("{} {}\n", TextToUtf8(kProductName), TextToUtf8(kProductFullVersion));
    return 0;
}

// Headless, there is no desktop to return to: the result word goes to standard output for
// the caller, and the program ends instead of forwarding beside the service it installed.
int Application::RunServiceCommands() {
    const ServiceManager manager = ServiceManager::FromEnvironment();
    bool succeeded = true;
    auto report = [&](const ServiceResult& result, GeneralText successTitle,
                      GeneralText successText, std::optional<GeneralText> failureText) {
        fmt::print("{}\n", result.word);
        std::fflush(stdout);
        // The word went to standard output; the message adds what happened and why.
        Text failure = failureText ? texts_.General(*failureText) + u"\r\n" : Text();
        failure += Utf8ToText(result.detail);
        WriteMessage(texts_.General(result.succeeded() ? successTitle : GeneralText::ErrorOccurred),
                     result.succeeded() ? texts_.General(successText) : failure);
        succeeded = succeeded && result.succeeded();
    };
    if (line_.doServiceInstall) {
        const ServiceResult installed = InstallService(manager, executablePath_, location_.folder);
        if (installed.succeeded()) CreateConfigurationFolder();
        report(installed, GeneralText::ServiceInstalledTitle, GeneralText::ServiceInstalled,
               GeneralText::ServiceInstallFailed);
    }
    if (line_.doServiceRemove)
        report(RemoveService(manager), GeneralText::ServiceRemoved, GeneralText::ServiceRemoved,
               std::nullopt);
    return succeeded ? 0 : 1;
}

std::optional<int> Application::RunSetupCommands() {
    SetupCommands setup(line_, TextToUtf8(executablePath_), location_, texts_, *frontEnd_,
                        LanguageArgument());
    // A copy the package manager or the installer put in place is installed already.
    if (!line_.noInstall && !line_.runningAsService && !settings_.NoAskAboutInstall &&
        !location_.installed && frontEnd_->ShowsWindows())
        if (auto ended = setup.OfferInstallation()) return ended;
    if (line_.doInstall) return setup.Install();
    if (line_.removeIt || line_.doRemove) return setup.Remove();
    return std::nullopt;
}

// What an elevated instance is told, so that it speaks the same language.
Text Application::LanguageArgument() const {
    if (languages_.languageIndex() == kExternalLanguageIndex) return languages_.stringsFilePath();
    return Text(LanguageCode(languages_.languageIndex()));
}

SettingsLoadOptions Application::LoadOptions() const {
    SettingsLoadOptions options;
    options.paths = paths_;
    options.languageGiven = languages_.languageGiven();
    return options;
}

void Application::LoadSettings() {
    UserSettingsPrompts settingsPrompts(prompts_);
    loadedFile_ = LoadSettingsFile(settings_, engine_, texts_, location_.file, LoadOptions(),
                                   settingsPrompts);
}

// What the administrator changed in the file while the program runs; a file that cannot be
// taken in changes nothing, and is kept aside before a later save would replace it.
void Application::Reload() {
    if (closing_) return;
    const ReloadOutcome outcome = ReloadSettingsFile(location_.file, LoadOptions(), settings_,
                                                     engine_, texts_, window_, reloadDisplay_);
    loadedFile_ = outcome.file;
    if (outcome.applied) ApplyLoggingSettings();
    fmt::print(stderr, "{}\n", DescribeReload(outcome));
    std::fflush(stderr);
}

// A lost configuration must not go unnoticed: a save that fails is reported, and a file whose
// content was not applied is kept before the first save replaces it. While an edit waits for
// its worker, a save would put back what the edit replaces: it is made once the waiting edits
// have been applied (the end of each edit saves, or makes the save that is owed).
bool Application::SaveSettings() {
    saveOwed_ = !closing_ && AnyEditWaiting(engine_);
    if (saveOwed_) return false;
    if (MustKeepAside(loadedFile_) && !KeepUnreadSettingsAside()) return false;
    const Status saved = SaveSettingsFile(settings_, engine_, location_.file);
    if (!saved)
        ReportSettingsProblem(u"The settings could not be saved: " +
                              Utf8ToText(saved.error().Message()));
    return bool(saved);
}

bool Application::KeepUnreadSettingsAside() {
    const auto kept = KeepSettingsFileAside(location_.file, loadedFile_, LocalNow());
    const Text what = DescribeUnappliedFile(location_.file, loadedFile_);
    if (!kept) {
        ReportSettingsProblem(what +
                              u"; it could not be kept aside, so it was not replaced and "
                              u"the settings were not saved: " +
                              Utf8ToText(kept.error().Message()));
        return false;
    }
    loadedFile_ = SettingsLoadResult::Empty;
    ReportSettingsProblem(what + u"; it was kept as " + *kept + u".");
    return true;
}

// Standard error reaches the service manager's journal; a desktop user sees a box as well.
void Application::ReportSettingsProblem(const Text& text) {
    const Text title = texts_.General(GeneralText::AbnormalCondition);
    WriteMessage(title, text);
    debugLog_.Line(text);
    if (frontEnd_->ShowsWindows()) prompts_.ShowMessage(title, text, MessageIcon::Warning);
}

void Application::ApplyLoggingSettings() {
    LogOptions options;
    options.entryTemplate = settings_.AutoLog.LogEntryParameters;
    options.dateTemplate = settings_.DateAndTimeParameters;
    options.maxBacklog = size_t(std::max(0, settings_.AutoLog.PerSubscriberMaximumBacklog));
    options.noLogBadIP = settings_.AutoLog.NoLogBadIP;
    options.autoLogEnabled = settings_.AutoLog.Enabled;
    options.autoLogFilePath = settings_.AutoLog.FilePath;
    options.autoLogIntervalSeconds = settings_.AutoLog.UpdateInterval;
    log_.SetOptions(std::move(options));
    capture_.SetOptions({settings_.DataLogFolderPath, settings_.DataLogFilenameParameters,
                         settings_.DateAndTimeParameters});
    engine_.eventSink = &log_;
    engine_.captureOpener = &capture_;
    engine_.startReports = &startReports_;
}

int Application::RunMainWindow() {
    // Held until the process ends; a folder that cannot be opened only loses -SetWebPassword's
    // refusal.
    inUse_ = SettingsInUse::Take(TextToUtf8(location_.folder), SettingsInUse::Use::Running);
    const bool headless = !frontEnd_->ShowsWindows();
    if (headless) fmt::print(stderr, "Settings file: {}\n", TextToUtf8(location_.file));
    window_.SetAfterReconcile([this, headless] {
        ApplyWebInterfaces();
        if (headless) ReportHeadlessStart();
    });
    window_.SetServerStatus(&serverStatus_);
    window_.Open();
    frontEnd_->ShowMainWindow(window_, MakeDesktopHooks());
    StartBackgroundThreads();
    if (VersionCheckWanted()) StartVersionCheck();
    ApplyWebInterfaces();
    // Ready before the reconciler's first tick starts the enabled PFOs.
    if (line_.runningAsService) NotifyServiceManager("READY=1");
    loop_.Run();
    frontEnd_->CloseMainWindow();
    if (WaitForVersionCheck() && EndLogging()) return 0;
    // A thread still running would outlive the state it works on.
    fmt::print(stderr, "Error: engine threads did not end; ending at once.\n");
    std::fflush(nullptr);
    std::_Exit(1);
}

// Once the first start of every enabled PFO has ended one way or the other, and once the web
// interface listens: the administrator of a headless start sees what it did.
void Application::ReportHeadlessStart() {
    if (!startReport_.pfosTold) {
        int started = 0, failed = 0, pending = 0;
        for (const PFOPtr& pfo : engine_.pfos.Snapshot()) {
            if (!pfo->Enabled) continue;
            const PFOStatus status = pfo->Status;
            if (status == PFOStatus::Started)
                ++started;
            else if (status == PFOStatus::ErrorStarting)
                ++failed;
            else
                ++pending;
        }
        if (pending == 0) {
            fmt::print(stderr, "PFOs: {} started, {} could not start\n", started, failed);
            startReport_.pfosTold = true;
        }
    }
    if (!startReport_.webTold && webMain_.Status() == kWebListening) {
        fmt::print(stderr, "Web interface: http://{}/\n", webMain_.BoundAddress().ToEndpointText());
        startReport_.webTold = true;
    }
    std::fflush(stderr);
}

DesktopHooks Application::MakeDesktopHooks() {
    DesktopHooks hooks;
    hooks.shutdown = [this] { Close(); };
    hooks.forceExit = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    hooks.loadLanguage = [this](int index, const Text& path) {
        languages_.LoadLanguage(index, path);
    };
    hooks.languageCode = Text(LanguageCode(languages_.languageIndex()));
    hooks.saveSettings = [this] { window_.SaveSettings(); };
    hooks.checkForUpdates = [this] { CheckForUpdatesNow(); };
    hooks.showPublicAddress = [this] { ShowPublicAddress(); };
    hooks.webInterfaceListening = [this] { return webMain_.Status() == kWebListening; };
    hooks.sendFeedback = [this](const Text& comment) { return SendComment(comment); };
    hooks.applyLoggingSettings = [this] { ApplyLoggingSettings(); };
    hooks.applyWebInterface = [this](bool restart) {
        if (restart) RestartMainWebInterface();
        ApplyWebInterfaces();
    };
    hooks.hashPassword = AccessPasswordHashOf;
    hooks.logSubscribers = &log_.subscribers();
    hooks.system = &system_;
    hooks.paths = paths_;
    hooks.settingsFolder = location_.folder;
    hooks.startMinimized = line_.startMinimized;
    return hooks;
}

// The package manager updates a program without a window; only its administrator's explicit
// -CheckForUpdates lets it call the maker's server.
bool Application::VersionCheckWanted() const {
    return settings_.CheckForUpdatesOnStartup && settings_.ProgramHasRunBefore &&
           (frontEnd_->ShowsWindows() || line_.checkForUpdates);
}

ServerQueryRequest Application::MakerServerRequest(bool silent) const {
    ServerQueryRequest request;
    request.server = settings_.MakerServer;
    request.userAgent = VersionCheckUserAgent();
    request.language = LanguageArgument().size() == 2 ? LanguageArgument() : Text(u"en");
    // The service has nobody to show a box to.
    request.silent = silent || line_.runningAsService;
    request.timeoutMs = kServerQueryTimeoutMs;
    return request;
}

void Application::StartVersionCheck() {
    serverStatus_.VersionCheckRunning = true;
    const bool started =
        bool(StartThread("CheckVersion", [this, request = MakerServerRequest(true)] {
            ServerQueryOutcome outcome = ServerQuery(request, texts_, serverStatus_);
            // Boxes belong to the window's thread.
            if (outcome.box != ServerBox::None)
                loop_.Post([this, outcome = std::move(outcome)] { PresentServerOutcome(outcome); });
            serverStatus_.VersionCheckRunning = false;
        }));
    if (started) return;
    serverStatus_.VersionCheckRunning = false;
    ReportThreadFailure(u"CheckVersion");
}

// The thread uses the application's parts until it ends.
bool Application::WaitForVersionCheck() {
    const int64_t deadline = MonotonicMs() + 4 * kServerQueryTimeoutMs + 1000;
    while (serverStatus_.VersionCheckRunning) {
        if (MonotonicMs() > deadline) return false;
        SleepMs(1);
    }
    return true;
}

void Application::CheckForUpdatesNow() {
    PresentServerOutcome(ServerQuery(MakerServerRequest(false), texts_, serverStatus_));
}

void Application::ShowPublicAddress() {
    if (serverStatus_.PublicAddress().empty()) {
        ServerQueryRequest request = MakerServerRequest(true);
        request.offerUpdatesPage = false;
        ServerQuery(request, texts_, serverStatus_);
    }
    Text address = serverStatus_.PublicAddress();
    if (address.empty()) address = serverStatus_.LastMessage().text;
    const Text okay = texts_.General(GeneralText::Okay);
    prompts_.AskKeyed(texts_.General(GeneralText::ShowPublicAddress), address, okay, okay, okay);
}

FeedbackAnswer Application::SendComment(const Text& comment) {
    const FeedbackOutcome outcome =
        SendFeedback(settings_.MakerServer, comment, MakerServerRequest(false).language, texts_,
                     kServerQueryTimeoutMs);
    if (outcome.accepted) settings_.RequestForCommentsUserHasCommented = true;
    return {outcome.accepted, outcome.title, outcome.text};
}

void Application::PresentServerOutcome(const ServerQueryOutcome& outcome) {
    const Text okay = texts_.General(GeneralText::Okay);
    switch (outcome.box) {
        case ServerBox::None: return;
        case ServerBox::Okay:
            prompts_.AskKeyed(outcome.title, outcome.text, okay, okay, okay);
            return;
        case ServerBox::UpdatesQuestion:
            if (prompts_.AskKeyed(outcome.title, outcome.text,
                                  okay + u"|" + texts_.General(GeneralText::VisitUpdatesPage),
                                  u"Okay|Visit", u"Okay") == u"Visit")
                StartDetached({"xdg-open", TextToUtf8(settings_.MakerServer.UpdatesPage)});
            return;
    }
}

std::vector<Application::BackgroundThread> Application::BackgroundThreads() {
    return {
        {u"AutoLogThread", [this] { return autoLog_.Start(); }, nullptr},
        {u"DTFIPF_Thread", [this] { return LaunchDynamicFilter(engine_, ReadDynamicFilterFile()); },
         [this] { return engine_.DTFIPThreadRunning.load(); }},
        {u"InterfaceChecker_Thread",
         [this] {
             return LaunchInterfaceChecker(engine_, window_, [this] {
                 webMain_.RestartIfMoved();
                 webDynamic_.RestartIfMoved();
             });
         },
         [this] { return engine_.InterfaceCheckerRunning.load(); }},
    };
}

FilterFileReader Application::ReadDynamicFilterFile() const {
    return [paths = paths_](const Text& path) { return ReadFilterFile(path, paths).lists; };
}

void Application::StartBackgroundThreads() {
    for (const BackgroundThread& thread : BackgroundThreads())
        if (!thread.start()) ReportThreadFailure(thread.name);
}

void Application::ReportThreadFailure(TextView threadName) {
    prompts_.ShowMessage(texts_.General(GeneralText::ErrorOccurred),
                         u"Error: StartThread(" + Text(threadName) + u") failed",
                         MessageIcon::Error);
}

void Application::RequestReload() {
    loop_.Post([this] { Reload(); });
}

void Application::RequestStop() {
    if (line_.runningAsService) NotifyServiceManager("STOPPING=1");
    loop_.Post([this] { Close(); });
}

// The ordered shutdown: save, end the background threads, ask every PFO to stop, and end the
// loop once none runs. Headless there is nobody to ask whether to close or minimise.
void Application::Close() {
    if (closing_) return;
    closing_ = true;
    window_.SaveListLayout();
    settings_.ProgramHasRunBefore = true;
    // An edit or reload asked just before the stop is part of what is saved.
    WaitForWaitingEdits();
    SaveSettings();
    engine_.ThreadStopFlag = true;
    WaitForBackgroundThreads();
    StopWebInterfaces();
    AbortAll(engine_);
    // This runs on the loop: workers' save requests queued meanwhile run after it and are
    // ignored either way, so no pause is needed before the mark.
    window_.StopTimers();
    window_.MarkSettingsSaved();
    // "Final": polls on the loop, which stays free for the workers' messages meanwhile.
    loop_.SetTimer(kFinalTimer, kFinalPollMs, [this] { EndWhenStopped(); });
}

void Application::WaitForWaitingEdits() {
    const int64_t deadline = MonotonicMs() + kWaitingEditsWaitMs;
    while (AnyEditWaiting(engine_) && MonotonicMs() < deadline) SleepMs(1);
}

void Application::WaitForBackgroundThreads() {
    for (const BackgroundThread& thread : BackgroundThreads())
        while (thread.running && thread.running()) SleepMs(1);
}

void Application::EndWhenStopped() {
    if (AnyPFORunning(engine_) || !WebInterfacesStopped()) {
        AbortAll(engine_);
        return;
    }
    loop_.KillTimer(kFinalTimer);
    loop_.Quit();
}

namespace {

WebServerSettings WebSettingsOf(const WebInterfaceSettings& settings) {
    WebServerSettings web;
    web.ListeningAddress = settings.ListeningAddress;
    web.ListeningPort = settings.ListeningPort;
    web.AccessPasswordHash = settings.AccessPasswordHash;
    web.MaxSimultaneousClients = settings.MaxSimultaneousClients;
    web.MaxConnectionsPerIP = settings.MaxConnectionsPerIP;
    web.Enabled = settings.Enabled;
    for (Text names = settings.AllowedHostNames; !names.empty();)
        if (Text name = TakeToken(names, u" ,\t"); !name.empty())
            web.AllowedHostNames.push_back(std::move(name));
    web.LoopbackMetricsWithoutPassword = settings.LoopbackMetricsWithoutPassword;
    return web;
}

}  // namespace

void Application::ApplyWebInterfaces() {
    webMain_.Configure(WebSettingsOf(settings_.WebInterface));
    webMain_.Apply(&webHandler_);
    WebServerSettings loopback = WebSettingsOf(settings_.WebInterfaceDynamic);
    loopback.ListeningAddress = u"127.0.0.1";
    loopback.ListeningPort = 0;
    loopback.Enabled = line_.runningAsService;
    // Every local user reaches loopback, and the service runs as root: the main interface's
    // password guards this instance too, and without any password only root and the
    // service's own user are served.
    if (loopback.AccessPasswordHash.empty())
        loopback.AccessPasswordHash = settings_.WebInterface.AccessPasswordHash;
    loopback.WithoutPasswordOnlyRootAndOwnUser = true;
    webDynamic_.Configure(loopback);
    webDynamic_.Apply(&webHandler_);
}

void Application::RestartMainWebInterface() {
    webMain_.Configure(WebSettingsOf(settings_.WebInterface));
    webMain_.Restart();
}

void Application::StopWebInterfaces() {
    for (WebServer* server : {&webMain_, &webDynamic_}) {
        server->SetEnabled(false);
        server->Apply(&webHandler_);
    }
}

bool Application::WebInterfacesStopped() const {
    return webMain_.Stopped() && webDynamic_.Stopped();
}

// The dispatch thread's report: the settings belong to the loop.
void Application::RecordServicePort(uint16_t port) {
    loop_.Post([this, port] {
        settings_.WebInterfaceDynamic.ListeningPortDynamic = port;
        window_.SaveSettings();
    });
}

// The log writer ends after every thread that reports events, so that the events of the stop,
// the ends of the sessions it closed among them, are written.
bool Application::EndLogging() {
    const bool othersEnded = WaitForEngineThreads(autoLog_.running() ? 2 : 1);
    log_.SetExiting();
    autoLog_.Stop();
    return othersEnded && WaitForEngineThreads(1);
}

// A thread's last touch of the engine is its release of CounterLock.
bool Application::WaitForEngineThreads(int threads) {
    const int64_t deadline = MonotonicMs() + kEngineThreadsWaitMs;
    while (MonotonicMs() < deadline) {
        {
            std::lock_guard lock(engine_.CounterLock);
            if (engine_.ThreadCount == threads) return true;
        }
        SleepMs(1);
    }
    return false;
}

int RunProgram(const std::vector<Text>& arguments) {
    Application application(arguments, Utf8ToText(ExecutablePath()));
    // A signal that comes before the signal thread waits stays pending until it does.
    auto signals = std::make_shared<SignalForwarder>();
    signals->Attach(&application);
    if (!HandleControlSignals([signals](ControlSignal signal) { signals->Forward(signal); })) {
        fmt::print(stderr, "Error: StartThread(Signals) failed\n");
        return 1;
    }
    const int exitCode = application.Run();
    signals->Attach(nullptr);
    return exitCode;
}

}  // namespace qf
