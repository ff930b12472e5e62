#pragma once
// The automatic-logging and data-logging settings dialogs without widgets: the enabling
// rules, the choosers' answers, the default templates, the checks of Okay in their order with
// their messages, and what Okay stores. Loop thread only.

#include <functional>
#include <optional>
#include <vector>

#include "base/text_catalog.h"
#include "config/portable_path.h"
#include "config/settings.h"
#include "engine/engine_state.h"

namespace qf {

// A check of Okay that failed: the message, its title, and the field that gets the focus.
struct OkayProblem {
    Text title;
    Text message;
    int field = 0;
    bool informationIcon = false;  // the box shows the information icon, else none
};

// After Okay stored the values: the logs take them in and the settings file is written.
struct LogSettingsHooks {
    std::function<void()> apply;
    std::function<void()> save;
};

class AutoLogSettingsDlg {
  public:
    enum Field { kPathField = 1064, kIntervalField = 1077 };

    AutoLogSettingsDlg(Settings& settings, const TextCatalog& texts, PathContext paths,
                       LogSettingsHooks hooks);

    struct Fields {
        bool enabled = false;
        Text path;
        Text interval;
        Text entryTemplate;
        bool noLogBadIP = false;
    };
    Fields Initial() const;

    // The file controls and the interval follow the logging box.
    static bool FileControlsEnabled(const Fields& fields) { return fields.enabled; }
    // Where the file chooser starts and what it proposes.
    Text ChooserFolder() const;
    Text ChooserFile(const Fields& fields) const;
    // The chooser's answer is taken at once; the path field shows what this returns.
    Text FileChosen(TextView absolutePath);
    // The three built-in templates, each with its menu caption (tabs as three spaces).
    struct Choice {
        Text caption;
        Text value;
    };
    std::vector<Choice> DefaultTemplates() const;
    // The "#G?" help box: title and text.
    Choice Help() const;

    // Okay: the first problem found, or nothing after the values were stored.
    std::optional<OkayProblem> Okay(const Fields& fields);

  private:
    Settings& settings_;
    const TextCatalog& texts_;
    const PathContext paths_;
    LogSettingsHooks hooks_;
};

class DataLogSettingsDlg {
  public:
    enum Field { kTemplateField = 1074, kFolderField = 1064 };

    DataLogSettingsDlg(Settings& settings, EnginePreferences& preferences, const TextCatalog& texts,
                       PathContext paths, LogSettingsHooks hooks);

    struct Fields {
        bool enabled = false;
        Text folder;
        Text fileTemplate;
        bool combine = false;
    };
    Fields Initial() const;
    // Every control but Okay and Cancel follows the logging box.
    static bool ControlsEnabled(const Fields& fields) { return fields.enabled; }
    Text ChooserFolder(const Fields& fields) const;
    // The folder field shows the chosen folder in its stored form.
    Text FolderChosen(TextView absolutePath) const;
    Text DefaultTemplate() const;
    std::optional<OkayProblem> Okay(const Fields& fields);

  private:
    Settings& settings_;
    EnginePreferences& preferences_;
    const TextCatalog& texts_;
    const PathContext paths_;
    LogSettingsHooks hooks_;
};

}  // namespace qf
