/*
 * Each box keeps working values apart from the settings until Apply or Okay writes them. The
 * minimisation box holds one check per Box, the date box a copy of the template, and the web box
 * turns its text fields into stored numbers and a password hash.
 */
#include "ui/settings_boxes.h"

#include "base/string_ids.h"
#include "config/display_formats.h"
#include "config/value_codecs.h"

namespace qf {

MinimisationBox::MinimisationBox(MinimizationSettings& settings, WindowBehaviour& behaviour,
                                 std::function<void()> applied)
    : settings_(settings), behaviour_(behaviour), applied_(std::move(applied)) {
    // Filled in the order of the Box enum, which the indexes into checked_ rely on. The Escape
    // choice comes from the behaviour of this run, not from the settings.
    checked_ = {settings.SystemTrayIconEnabled,   settings.SystemTrayOnlyWhenMinimized,
                settings.HideWindowWhenMinimized, settings.MinimizeOnStartup,
                behaviour.MinimiseOnEscape(),     settings.MinimizeOnClose};
}

bool MinimisationBox::Enabled(Box box) const {
    // Unchecking the tray icon disables the two tray details but keeps their checks.
    return (box != TrayOnlyWhenMinimised && box != HideWhenMinimised) || checked_[TrayIcon];
}

void MinimisationBox::SetChecked(Box box, bool checked) {
    checked_[box] = checked;
    // Any click enables Apply, even one that restores the value shown at opening.
    applyEnabled_ = true;
}

void MinimisationBox::Apply() {
    settings_.SystemTrayIconEnabled = checked_[TrayIcon];
    settings_.SystemTrayOnlyWhenMinimized = checked_[TrayOnlyWhenMinimised];
    settings_.HideWindowWhenMinimized = checked_[HideWhenMinimised];
    settings_.MinimizeOnStartup = checked_[OnStartup];
    behaviour_.SetMinimiseOnEscape(checked_[OnEscape]);
    settings_.MinimizeOnClose = checked_[OnClose];
    // Apply turns itself off until the next change, and the callback runs last, after every value
    // is stored.
    applyEnabled_ = false;
    if (applied_) applied_();
}

DateTimeFormatBox::DateTimeFormatBox(Settings& settings, const TextCatalog& texts,
                                     std::function<void()> applied)
    : settings_(settings),
      texts_(texts),
      applied_(std::move(applied)),
      template_(settings.DateAndTimeParameters) {}

// Only the working template changes; ApplyEnabled then compares it with the stored one.
void DateTimeFormatBox::Default() { template_ = texts_.General(GeneralText::DateTemplate); }

Text DateTimeFormatBox::Preview(const LocalDateTime& moment) const {
    return FormatDateTime(template_, moment);
}

void DateTimeFormatBox::Apply() {
    settings_.DateAndTimeParameters = template_;
    if (applied_) applied_();
}

WebInterfaceBox::WebInterfaceBox(WebInterfaceSettings& settings, HashPassword hash,
                                 std::function<std::vector<Text>()> interfaces)
    : settings_(settings), hash_(std::move(hash)), interfaces_(std::move(interfaces)) {}

WebInterfaceBox::Fields WebInterfaceBox::Initial() const {
    return {settings_.Enabled,
            settings_.ListeningAddress,
            FormatIntegerText(settings_.ListeningPort),
            settings_.AccessPasswordHash,
            FormatIntegerText(settings_.MaxSimultaneousClients),
            FormatIntegerText(settings_.MaxConnectionsPerIP)};
}

void WebInterfaceBox::Okay(const Fields& fields) {
    constexpr int32_t kMaxCount = 999999;
    settings_.Enabled = fields.enabled;
    settings_.ListeningAddress = fields.address;
    settings_.ListeningPort = uint16_t(ParseIntegerText(fields.port, 8060, 1, 65535));
    // An unchanged field still holds the stored hash, so that hash is kept rather than hashed
    // again.
    if (fields.password != settings_.AccessPasswordHash)
        settings_.AccessPasswordHash = hash_(fields.password);
    settings_.MaxSimultaneousClients = ParseIntegerText(fields.maxClients, 10, 1, kMaxCount);
    settings_.MaxConnectionsPerIP = ParseIntegerText(fields.maxConnectionsPerIP, 5, 1, kMaxCount);
    // Set on every Okay, whether or not any field differs.
    changed_ = true;
}

}  // namespace qf
