/*
 * Backs the miscellaneous settings dialog, holding the check boxes as a bool array, checked_, and
 * the font size as edited text. Stored rebuilds the same array from the settings, the engine
 * preferences and the cached service and login state, so comparing the two tells whether Apply has
 * anything to do. Apply first makes the service and login changes through the system, then Store
 * writes the other boxes and the font size back, then the applied callback runs.
 */
#include "ui/miscellaneous_settings.h"

#include "base/string_ids.h"
#include "config/product.h"
#include "config/settings_rules.h"
#include "config/value_codecs.h"

namespace qf {

// The service and login states are queried once here and cached, and Stored reads the cache, not
// the system.
MiscellaneousSettingsDlg::MiscellaneousSettingsDlg(Settings& settings, EngineState& engine,
                                                   const TextCatalog& texts, UserPrompts& prompts,
                                                   SystemIntegration& system,
                                                   std::function<void()> applied)
    : settings_(settings),
      engine_(engine),
      texts_(texts),
      prompts_(prompts),
      system_(system),
      applied_(std::move(applied)),
      fontSize_(FormatIntegerText(settings.FontSize)),
      serviceInstalled_(system.ServiceInstalled()),
      startsAtLogin_(system.StartsAtLogin()) {
    // This runs in the body after every member is initialised, so the boxes start as stored.
    checked_ = Stored();
}

// Pairs each box index with a numeric id and its caption from the general or program catalogue.
std::vector<MiscellaneousSettingsDlg::BoxRow> MiscellaneousSettingsDlg::Boxes() const {
    auto program = [&](ProgramText id) { return texts_.Program(id); };
    auto general = [&](GeneralText id) { return texts_.General(id); };
    return {{BitsPerSecond, 1039, general(GeneralText::BitsPerSecond)},
            {Service, 1089, general(GeneralText::ServiceBox)},
            {StartsAtLogin, 1088, general(GeneralText::AutostartBox)},
            {CheckForUpdates, 1090, general(GeneralText::CheckUpdatesOnStartup)},
            {MACBinding, 1093, program(ProgramText::MACBinding)},
            {BindOnlyWhileUp, 1096, general(GeneralText::BindOnlyWhileUp)},
            {InterfaceChecker, 1094, program(ProgramText::InterfaceCheckerBox)},
            {AutoApplyAdvanced, 1095, program(ProgramText::AutoApplyAdvanced)},
            {LockToEdges, 1137, general(GeneralText::LockToEdges)},
            {DesktopColours, 1141, general(GeneralText::DesktopColours)},
            {NoAskInstall, 1142, general(GeneralText::NoAskInstall)},
            {IPv4Localhost, 1144, general(GeneralText::IPv4Localhost)},
            {ResetStatistics, 1147, program(ProgramText::ResetStatisticsOnStart)}};
}

// ApplyEnabled compares this array with checked_ element by element, and Store reads checked_ by
// box index, so each value here must sit at the position of its index.
std::array<bool, MiscellaneousSettingsDlg::kBoxCount> MiscellaneousSettingsDlg::Stored() const {
    const EnginePreferences& p = engine_.preferences;
    bool autoApply;
    {
        // The auto-apply default is read under the PFO list lock, while the other engine
        // preferences are read without it.
        std::lock_guard lock(engine_.pfos.PFOListLock);
        autoApply = engine_.defaults.AutoApplyLatestAdvancedOptions;
    }
    return {settings_.DataFormatBitsPerSecond,
            serviceInstalled_,
            startsAtLogin_,
            settings_.CheckForUpdatesOnStartup,
            p.EnableMACBasedBinding,
            p.BindPortsOnlyWhileUp,
            p.EnableInterfaceChecker,
            autoApply,
            settings_.LockWindowToScreenEdges,
            settings_.UseWindowsColours,
            settings_.NoAskAboutInstall,
            p.resolve.useIPv4LocalhostResolve,
            p.ResetPFOStatisticsOnPFOStart};
}

int32_t MiscellaneousSettingsDlg::FontSize() const {
    // The text is parsed with the stored size as the default and 0 to 255 as bounds, then passed
    // through LimitFontSize.
    return LimitFontSize(ParseIntegerText(fontSize_, settings_.FontSize, 0, 255));
}

void MiscellaneousSettingsDlg::StepFontSize(int step) {
    // Steps from the limited value and writes it back as text, so after a step the field shows a
    // limited size.
    fontSize_ = FormatIntegerText(LimitFontSize(FontSize() + step));
}

bool MiscellaneousSettingsDlg::ApplyEnabled() const {
    // Here the font text is parsed with the full int32_t range as bounds, not the 0 to 255 that
    // FontSize uses.
    return checked_ != Stored() || ParseIntegerText(fontSize_, settings_.FontSize, INT32_MIN,
                                                    INT32_MAX) != settings_.FontSize;
}

void MiscellaneousSettingsDlg::Apply() {
    // The service goes first, because ChangeService may set checked_[Service] back and Store does
    // not write it.
    if (checked_[Service] != serviceInstalled_) ChangeService();
    // startsAtLogin_ follows the box only when SetStartsAtLogin reports success; otherwise the box
    // keeps the new value and still differs from Stored.
    if (checked_[StartsAtLogin] != startsAtLogin_ &&
        system_.SetStartsAtLogin(checked_[StartsAtLogin]))
        startsAtLogin_ = checked_[StartsAtLogin];
    Store();
    if (applied_) applied_();
}

// Installing or removing the service needs administrative rights: this program runs again
// with them, does only that, and reports its result word.
void MiscellaneousSettingsDlg::ChangeService() {
    // Read before any prompt, since the steps below can reset checked_[Service].
    const bool install = checked_[Service];
    Text title = texts_.General(GeneralText::ElevationTitle);
    // An empty catalogue title falls back to the product name.
    if (title.empty()) title = Text(kProductName);
    if (!prompts_.AskYesNo(title, texts_.General(GeneralText::ElevationQuestion))) {
        // Declining sets the box back to the installed state, so ApplyEnabled sees no change for
        // it.
        checked_[Service] = serviceInstalled_;
        return;
    }
    const ElevatedResult result = system_.ChangeServiceElevated(install);
    switch (result.outcome) {
        // Cancelling the elevated run is handled like declining.
        case ElevatedOutcome::Cancelled: checked_[Service] = serviceInstalled_; return;
        case ElevatedOutcome::Failed:
            // A failed elevated run reports its detail and returns with the box left as the user
            // set it.
            prompts_.ShowMessage(
                texts_.General(GeneralText::ErrorOccurred),
                texts_.General(GeneralText::RestartFailed) + u"\r\n\r\n" + result.detail,
                MessageIcon::Error);
            return;
        case ElevatedOutcome::Done: break;
    }
    // After a finished run, the installed state is queried again rather than taken from the box.
    serviceInstalled_ = system_.ServiceInstalled();
    // Only the exact word SUCCESS counts, and any other word is shown as the failure.
    if (result.word == u"SUCCESS") {
        prompts_.ShowMessage(
            texts_.General(install ? GeneralText::ServiceInstalledTitle : GeneralText::Success),
            texts_.General(install ? GeneralText::ServiceInstalled : GeneralText::ServiceRemoved),
            MessageIcon::Information);
    } else {
        // Example: a failed install with word W and detail D shows the install-failed text, a
        // blank line, W, a line end and D, while a failed removal shows only W, a line end and D.
        Text failure =
            install ? texts_.General(GeneralText::ServiceInstallFailed) + u"\r\n\r\n" : Text();
        failure += result.word;
        if (!result.detail.empty()) failure += u"\r\n" + result.detail;
        prompts_.ShowMessage(texts_.General(GeneralText::ErrorOccurred), failure,
                             MessageIcon::Error);
    }
    // Whatever the word, the box ends showing the re-queried state.
    checked_[Service] = serviceInstalled_;
}

// Service and StartsAtLogin are not written here, because Apply changes those through the system.
void MiscellaneousSettingsDlg::Store() {
    EnginePreferences& p = engine_.preferences;
    settings_.DataFormatBitsPerSecond = checked_[BitsPerSecond];
    settings_.CheckForUpdatesOnStartup = checked_[CheckForUpdates];
    p.EnableMACBasedBinding = checked_[MACBinding];
    p.BindPortsOnlyWhileUp = checked_[BindOnlyWhileUp];
    p.EnableInterfaceChecker = checked_[InterfaceChecker];
    {
        std::lock_guard lock(engine_.pfos.PFOListLock);
        engine_.defaults.AutoApplyLatestAdvancedOptions = checked_[AutoApplyAdvanced];
    }
    settings_.LockWindowToScreenEdges = checked_[LockToEdges];
    settings_.UseWindowsColours = checked_[DesktopColours];
    settings_.NoAskAboutInstall = checked_[NoAskInstall];
    p.resolve.useIPv4LocalhostResolve = checked_[IPv4Localhost];
    p.ResetPFOStatisticsOnPFOStart = checked_[ResetStatistics];
    // The limited size is saved and written back to the text, so the field shows the value that
    // was stored.
    settings_.FontSize = FontSize();
    fontSize_ = FormatIntegerText(settings_.FontSize);
}

}  // namespace qf
