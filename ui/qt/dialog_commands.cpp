/*
 * Runs the main window's dialog commands and owns the log tail window. Run maps a command number
 * to a dialog. Each dialog's logic object is built on the stack, handed to the matching Run…
 * function, and dropped when that call returns. Changes flow back through the MainWindowRefresh
 * callbacks and the DesktopHooks. The log tail logic and its window exist only when the hooks
 * supply log subscribers.
 */
#include "ui/qt/dialog_commands.h"

#include <QTimer>

#include "net/interfaces.h"
#include "ui/qt/settings_boxes.h"

namespace qf {
namespace {

// A single-shot delay that lets FirstShow return before the welcome window opens.
constexpr int kWelcomeDelayMs = 10;

}  // namespace

DialogCommands::DialogCommands(QWidget& window, MainWindowController& controller,
                               Settings& settings, const TextCatalog& texts, QtPrompts& prompts,
                               WindowBehaviour& behaviour, const DesktopHooks& hooks,
                               MainWindowRefresh refresh)
    : window_(window),
      controller_(controller),
      settings_(settings),
      texts_(texts),
      prompts_(prompts),
      behaviour_(behaviour),
      hooks_(hooks),
      refresh_(std::move(refresh)) {
    // Without log subscribers both pointers stay null: the log tail command and
    // LeaderMoved/Retranslate then do nothing, and LogTail() returns null.
    if (hooks.logSubscribers) {
        logTail_ = std::make_unique<LogTailDlg>(*hooks.logSubscribers, texts, settings);
        logTailWindow_ = std::make_unique<LogTailWindow>(&window, *logTail_, settings, texts);
    }
}

// The window goes before the logic it draws.
DialogCommands::~DialogCommands() { logTailWindow_.reset(); }

// Logging dialogs apply the logging settings, then save the list layout and the settings file.
LogSettingsHooks DialogCommands::LogHooks() const {
    return {hooks_.applyLoggingSettings, refresh_.saveLayoutAndSettings};
}

bool DialogCommands::Run(int command) {
    switch (command) {
        case kCmdNote: EditNote(); return true;
        case kCmdLogTail:
            if (logTailWindow_) logTailWindow_->ShowBesideLeader();
            return true;
        case kCmdMiscellaneous: {
            // Returning false when there is no system integration hook lets the caller treat the
            // command as unhandled.
            if (!hooks_.system) return false;
            settings_.Minimization.HasBeforeMinimized = true;
            // The logic refers to this object and its refresh callbacks, so it must not outlive
            // the Run call.
            MiscellaneousSettingsDlg logic(settings_, controller_.Engine(), texts_, prompts_,
                                           *hooks_.system, [this] {
                                               refresh_.trayUpdate();
                                               refresh_.saveLayoutAndSettings();
                                           });
            RunMiscellaneousSettings(&window_, logic, settings_, texts_);
            return true;
        }
        case kCmdRangeCreator: {
            RangeCreatorDlg logic(
                controller_.Engine(), settings_, texts_, prompts_,
                [this](TextView records) { return controller_.PastePFOText(records); });
            // configurePFO_ stays empty until SetConfigurePFO has been called.
            RunRangeCreator(&window_, logic, settings_, texts_, configurePFO_);
            return true;
        }
        case kCmdAbout: About(); return true;
        case kCmdAutoLog: {
            AutoLogSettingsDlg logic(settings_, texts_, hooks_.paths, LogHooks());
            // The callback lets the auto-log box open the date/time format box itself.
            RunAutoLogSettings(&window_, logic, settings_, texts_, [this] { DateTimeFormat(); });
            return true;
        }
        case kCmdDataLog: {
            DataLogSettingsDlg logic(settings_, controller_.Engine().preferences, texts_,
                                     hooks_.paths, LogHooks());
            RunDataLogSettings(&window_, logic, settings_, texts_);
            return true;
        }
        case kCmdDateTimeFormat: DateTimeFormat(); return true;
        case kCmdMinimisation: {
            MinimisationBox box(settings_.Minimization, behaviour_, refresh_.trayUpdate);
            RunMinimisationBox(&window_, box, settings_, texts_);
            return true;
        }
        case kCmdWebInterface: WebInterface(); return true;
        default: return false;
    }
}

void DialogCommands::EditNote() {
    std::optional<Text> note = controller_.NoteForSelection();
    // Nothing changes when the selection gives no note or the input box is not accepted.
    if (!note || !RunTextInputBox(&window_, settings_, texts_,
                                  texts_.Program(ProgramText::ColumnNote), *note))
        return;
    controller_.SetNoteOfSelection(*note);
}

void DialogCommands::DateTimeFormat() {
    DateTimeFormatBox box(settings_, texts_, hooks_.applyLoggingSettings);
    RunDateTimeFormatBox(&window_, box, settings_, texts_);
}

void DialogCommands::WebInterface() {
    WebInterfaceBox box(settings_.WebInterface, hooks_.hashPassword,
                        [] { return BuildInterfaceChoices(EnumerateInterfaces()); });
    RunWebInterfaceBox(&window_, box, settings_, texts_,
                       [this](bool busy) { controller_.RequestBusyTitle(busy); });
    // The hook hears true only when the box reports a change and the web interface ends up
    // enabled; the menu is rebuilt either way.
    if (hooks_.applyWebInterface)
        hooks_.applyWebInterface(box.Changed() && settings_.WebInterface.Enabled);
    refresh_.rebuildMenu();
}

// A second request while the window is open does nothing.
void DialogCommands::About() {
    if (aboutOpen_) return;
    aboutOpen_ = true;
    RunAbout(&window_, settings_, texts_, hooks_.checkForUpdates);
    // The flag is cleared only after RunAbout returns, so it covers requests made while the window
    // is showing.
    aboutOpen_ = false;
}

void DialogCommands::FirstShow() {
    if (settings_.ShowWelcomeScreen)
        QTimer::singleShot(kWelcomeDelayMs, &window_, [this] { ShowWelcome(); });
    if (settings_.LogTailWindowIsVisible && logTailWindow_) logTailWindow_->ShowBesideLeader();
}

void DialogCommands::ShowWelcome() {
    WelcomeDlg logic(settings_);
    const bool allColumns = RunWelcome(&window_, logic, settings_, texts_);
    // Okay runs whatever RunWelcome returned, with allColumns choosing the column profile; the
    // layout and settings are saved afterwards.
    logic.Okay(allColumns, refresh_.switchColumnProfile);
    refresh_.saveLayoutAndSettings();
}

void DialogCommands::LeaderMoved(QPoint delta) {
    if (logTailWindow_) logTailWindow_->FollowLeader(delta);
}

void DialogCommands::Retranslate() {
    if (logTailWindow_) logTailWindow_->Retranslate();
}

}  // namespace qf
