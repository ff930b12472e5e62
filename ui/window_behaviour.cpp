/*
 * Decides what minimising, Escape and closing the main window do. The user is asked once for each,
 * and the answer is stored in the minimisation settings so later calls act without asking. The
 * answers interlock: choosing Minimise or HideInTray for Escape or Close also marks the minimise
 * question as asked.
 */
#include "ui/window_behaviour.h"

namespace qf {
namespace {

void HideInTray(MinimizationSettings& settings) {
    // Hiding in the tray needs the icon, shown only while the window is minimised.
    settings.SystemTrayIconEnabled = true;
    settings.SystemTrayOnlyWhenMinimized = true;
    settings.HideWindowWhenMinimized = true;
}

}  // namespace

MinimiseEffect WindowBehaviour::Minimise() {
    if (!settings_.HasBeforeMinimized) {
        if (prompts_.AskYesNo(texts_.General(GeneralText::TrayTitle),
                              texts_.General(GeneralText::TrayQuestion)))
            HideInTray(settings_);
        // Set whatever the answer, so the question comes only once.
        settings_.HasBeforeMinimized = true;
    }
    MinimiseEffect effect;
    effect.trayIcon = trayAvailable_ && settings_.SystemTrayIconEnabled;
    // The window is hidden only when a tray icon is there to bring it back.
    effect.hideWindow = effect.trayIcon && settings_.HideWindowWhenMinimized;
    return effect;
}

bool WindowBehaviour::TrayIconWhenShown() const {
    return trayAvailable_ && settings_.SystemTrayIconEnabled &&
           !settings_.SystemTrayOnlyWhenMinimized;
}

bool WindowBehaviour::Escape() {
    if (!settings_.HasBeforeEscd) {
        const Text answer = prompts_.AskKeyed(texts_.General(GeneralText::MinimisationOptions),
                                              texts_.General(GeneralText::EscapeQuestion),
                                              texts_.General(GeneralText::EscapeAnswers),
                                              u"Minimise|HideInTray|Nothing", u"");
        // The empty close key matches no answer, so closing the box leaves the choice and the flag
        // as they were, and the next Escape asks again.
        if (answer == u"Minimise") {
            minimiseOnEscape_ = true;
            settings_.HasBeforeMinimized = true;
            settings_.HideWindowWhenMinimized = false;
        } else if (answer == u"HideInTray") {
            minimiseOnEscape_ = true;
            settings_.HasBeforeMinimized = true;
            HideInTray(settings_);
        } else if (answer == u"Nothing") {
            minimiseOnEscape_ = false;
        }
        if (!answer.empty()) settings_.HasBeforeEscd = true;
    }
    // The Escape choice is kept in this object for the run, not in the settings.
    return minimiseOnEscape_;
}

CloseDecision WindowBehaviour::Close(bool forced) {
    // A forced close always shuts down, without asking.
    if (forced) return CloseDecision::Shutdown;
    if (!settings_.HasBeforeClosed) {
        const Text answer = prompts_.AskKeyed(texts_.General(GeneralText::MinimisationOptions),
                                              texts_.General(GeneralText::CloseQuestion),
                                              texts_.General(GeneralText::CloseAnswers),
                                              u"Minimise|HideInTray|Exit", u"Nothing");
        // Closing the box abandons the close and leaves the question to be asked next time.
        if (answer == u"Nothing") return CloseDecision::Abandon;
        if (answer == u"Minimise") {
            settings_.MinimizeOnClose = true;
            settings_.HideWindowWhenMinimized = false;
            settings_.HasBeforeMinimized = true;
        } else if (answer == u"HideInTray") {
            settings_.MinimizeOnClose = true;
            settings_.HasBeforeMinimized = true;
            HideInTray(settings_);
        } else {
            settings_.MinimizeOnClose = false;
        }
        settings_.HasBeforeClosed = true;
    }
    return settings_.MinimizeOnClose ? CloseDecision::Minimise : CloseDecision::Shutdown;
}

}  // namespace qf
