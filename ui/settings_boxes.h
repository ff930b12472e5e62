#pragma once
// The settings boxes without widgets: what each box shows at opening, which controls are
// enabled, when Apply is, and what Apply and Okay store. The desktop draws them (ui/qt) and
// forwards every change. Loop thread only: they read and write the settings record.

#include <array>
#include <functional>
#include <vector>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "platform/local_time.h"
#include "ui/window_behaviour.h"

namespace qf {

// The minimisation and tray preferences, and the Escape choice of this run.
class MinimisationBox {
  public:
    enum Box { TrayIcon, TrayOnlyWhenMinimised, HideWhenMinimised, OnStartup, OnEscape, OnClose };
    static constexpr int kBoxCount = 6;

    // `applied` runs after each Apply: the main window brings its tray icon up to date.
    MinimisationBox(MinimizationSettings& settings, WindowBehaviour& behaviour,
                    std::function<void()> applied);

    bool Checked(Box box) const { return checked_[box]; }
    // The two tray details mean something only with the tray icon.
    bool Enabled(Box box) const;
    void SetChecked(Box box, bool checked);
    bool ApplyEnabled() const { return applyEnabled_; }
    void Apply();
    void Okay() { Apply(); }

  private:
    MinimizationSettings& settings_;
    WindowBehaviour& behaviour_;
    std::function<void()> applied_;
    std::array<bool, kBoxCount> checked_{};
    bool applyEnabled_ = false;
};

// The date and time template, with a preview of the current time in it.
class DateTimeFormatBox {
  public:
    // `applied` runs after each Apply: the logs take the new template.
    DateTimeFormatBox(Settings& settings, const TextCatalog& texts, std::function<void()> applied);

    const Text& Template() const { return template_; }
    void SetTemplate(TextView text) { template_ = Text(text).substr(0, kMaxLength); }
    void Default();
    bool ApplyEnabled() const { return template_ != settings_.DateAndTimeParameters; }
    // The template expanded for `moment`.
    Text Preview(const LocalDateTime& moment) const;
    void Apply();
    void Okay() { Apply(); }

    static constexpr size_t kMaxLength = 128;

  private:
    Settings& settings_;
    const TextCatalog& texts_;
    std::function<void()> applied_;
    Text template_;
};

// The main web interface's settings. The password field shows the stored hash; a changed
// field is a new password, stored as its hash (an empty one turns authentication off).
class WebInterfaceBox {
  public:
    using HashPassword = std::function<Text(TextView password)>;
    // `interfaces` gives the choices of the listening-address list (the local addresses).
    WebInterfaceBox(WebInterfaceSettings& settings, HashPassword hash,
                    std::function<std::vector<Text>()> interfaces);

    struct Fields {
        bool enabled = false;
        Text address;
        Text port;
        Text password;
        Text maxClients;
        Text maxConnectionsPerIP;
    };
    // The fields at opening.
    Fields Initial() const;
    // Refresh: the listening-address choices.
    std::vector<Text> Refresh() const { return interfaces_(); }
    // Okay: stores the fields, read leniently and kept within their limits.
    void Okay(const Fields& fields);
    bool Changed() const { return changed_; }

  private:
    WebInterfaceSettings& settings_;
    HashPassword hash_;
    std::function<std::vector<Text>()> interfaces_;
    bool changed_ = false;
};

}  // namespace qf
