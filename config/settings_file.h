#pragma once
// The settings file: the whole configuration, PFOs included, as UTF-16 text of key lines,
// section banners and PFO records. Loading also takes the older binary format in.
//
// Both run on the application's main thread. Loading comes before any engine thread exists;
// saving may run while PFOs run and holds PFOListLock while it reads the engine's values.

#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "base/text_catalog.h"
#include "config/portable_path.h"
#include "config/settings.h"
#include "engine/engine_state.h"
#include "platform/local_time.h"

namespace qf {

// The messages loading may show. The desktop shows boxes; headless they are logged.
class SettingsPrompts {
  public:
    virtual ~SettingsPrompts() = default;
    // The file is not a settings file of this program: nothing of it is applied.
    virtual void ShowForeignFile(TextView caption, TextView text) = 0;
    // The file comes from a newer version; true applies it.
    virtual bool AskLoadNewerFile(TextView caption, TextView text) = 0;
};

// Without a desktop: both messages go to `log`, and a newer file is not applied.
class HeadlessSettingsPrompts : public SettingsPrompts {
  public:
    using Log = std::function<void(TextView caption, TextView text)>;
    explicit HeadlessSettingsPrompts(Log log) : log_(std::move(log)) {}
    void ShowForeignFile(TextView caption, TextView text) override { log_(caption, text); }
    bool AskLoadNewerFile(TextView caption, TextView text) override;

  private:
    Log log_;
};

struct SettingsLoadOptions {
    // Where the stored paths are relative to.
    PathContext paths;
    // The command line chose the language: the file's language keys are not read, and the
    // language chooser is never shown.
    bool languageGiven = false;
    // Shown when no file exists yet and before either message; none headless.
    std::function<void()> chooseLanguage;
    // Windows are fitted to this area (right and bottom inclusive); none headless.
    std::optional<WindowRectangle> screen;
    // The path was given by the caller instead of the program's own settings location: a
    // newer binary file is then read without asking.
    bool explicitPath = false;
    // A text file of this program holding a control character other than tabs and line ends,
    // which no editing path lets into a value, is not read (a reload is an editing path).
    bool refuseControlCharacters = false;
};

// What a load made of a settings file. A file whose content was not applied, in part or at
// all, must not be replaced by the next save: KeepSettingsFileAside moves it out of the way.
enum class SettingsLoadResult {
    Applied,            // read to its end
    Empty,              // missing, blank, or no regular file: nothing to apply and nothing to lose
    Damaged,            // an older binary file cut short: only its beginning was applied
    TooManyPFOs,        // more PFOs than a list holds: those beyond kMaxPFOs were not read
    Foreign,            // not a settings file of this program: nothing applied
    NewerDeclined,      // a newer version's file that was not to be loaded: nothing applied
    Unreadable,         // a regular file that could not be read, or too large: nothing applied
    ControlCharacters,  // refused for a control character (refuseControlCharacters): nothing
                        // applied
};
// Applied in whole or in part.
bool TookIn(SettingsLoadResult result);
// Neither Applied nor Empty: a save must not replace the file.
bool MustKeepAside(SettingsLoadResult result);

// "The settings file <path> is not a settings file of this program", and so on.
Text DescribeUnappliedFile(TextView path, SettingsLoadResult result);
// Moves the file at `path` aside within its folder, under a name that says why and when
// ("<file>.<why>-<YYYYMMDD-HHMMSS>", with a number added when that name exists). The new path.
Result<Text> KeepSettingsFileAside(TextView path, SettingsLoadResult why,
                                   const LocalDateTime& when);

// Replaces the file at `path` with the settings of `settings` and `engine`, its PFOs included.
Status SaveSettingsFile(Settings& settings, EngineState& engine, TextView path);
// The file's text as SaveSettingsFile writes it, before its encoding.
Text FormatSettingsFile(Settings& settings, EngineState& engine);

// Sets the load-time defaults, then reads the file at `path` when there is one. Values the
// file does not hold keep their defaults; its PFOs replace the engine's list.
SettingsLoadResult LoadSettingsFile(Settings& settings, EngineState& engine,
                                    const TextCatalog& texts, TextView path,
                                    const SettingsLoadOptions& options, SettingsPrompts& prompts);
// The result for a file at `path` that could not be read: Unreadable when a regular file is
// there, else Empty.
SettingsLoadResult ResultOfUnreadFile(TextView path);
// Reads the bytes of an opened settings file, in the text form or the older binary one;
// nothing is applied unless TookIn(result).
SettingsLoadResult LoadSettingsContent(std::string_view bytes, Settings& settings,
                                       EngineState& engine, const TextCatalog& texts,
                                       const SettingsLoadOptions& options,
                                       SettingsPrompts& prompts);
// Every keyed setting of `from` (the record, the engine's preferences and the defaults of new
// PFOs) into `to`; the PFOs are left alone.
void CopySettings(Settings& fromSettings, EngineState& fromEngine, Settings& toSettings,
                  EngineState& toEngine);
// The defaults that every load sets again before it reads, some of them from the string
// tables of the current language.
void ApplyLoadTimeDefaults(Settings& settings, EngineState& engine, const TextCatalog& texts);

}  // namespace qf
