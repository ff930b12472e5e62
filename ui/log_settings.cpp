/*
 * Turns the two logging dialogs' field values into stored settings and back. Initial reads the
 * stored values into fields, and the chooser methods convert between the stored portable paths and
 * the chooser's absolute paths. Okay runs its checks in a fixed order and returns the first
 * problem before anything is written. Only when every check passes does it copy the fields into
 * the settings (and, for data logging, into the engine preferences). It then calls the apply hook
 * and after it the save hook, each only when set.
 */
#include "ui/log_settings.h"

#include <climits>

#include "base/string_ids.h"
#include "base/text_tools.h"
#include "config/value_codecs.h"

namespace qf {
namespace {

// A tab or a line break would split the settings line the path is stored in.
bool UnstorablePath(TextView path) { return path.find_first_of(u"\t\r\n") != TextView::npos; }

// The folder part of a path, up to but not including the last '/': "logs/a.txt" gives "logs", and
// a path without '/' gives an empty folder. Only '/' is looked for.
Text FolderOf(TextView path) {
    const size_t slash = path.rfind(u'/');
    return Text(slash == TextView::npos ? TextView() : path.substr(0, slash));
}

}  // namespace

AutoLogSettingsDlg::AutoLogSettingsDlg(Settings& settings, const TextCatalog& texts,
                                       PathContext paths, LogSettingsHooks hooks)
    : settings_(settings), texts_(texts), paths_(std::move(paths)), hooks_(std::move(hooks)) {}

// The interval travels as text so the field can hold anything the user types; Okay parses it back.
AutoLogSettingsDlg::Fields AutoLogSettingsDlg::Initial() const {
    const AutoLogSettings& log = settings_.AutoLog;
    return {log.Enabled, log.FilePath, FormatIntegerText(log.UpdateInterval),
            log.LogEntryParameters, log.NoLogBadIP};
}

Text AutoLogSettingsDlg::ChooserFolder() const {
    return ExpandPortablePath(settings_.AutoLog.DefaultFolder, paths_);
}

Text AutoLogSettingsDlg::ChooserFile(const Fields& fields) const {
    return ExpandPortablePath(fields.path, paths_);
}

// The file and the folder the chooser starts in next time are written to the settings here, at the
// choice and not at Okay. Both are in portable form, and the path field receives that same stored
// text.
Text AutoLogSettingsDlg::FileChosen(TextView absolutePath) {
    settings_.AutoLog.FilePath = MakePortablePath(absolutePath, paths_);
    settings_.AutoLog.DefaultFolder = MakePortablePath(FolderOf(absolutePath), paths_);
    return settings_.AutoLog.FilePath;
}

std::vector<AutoLogSettingsDlg::Choice> AutoLogSettingsDlg::DefaultTemplates() const {
    std::vector<Choice> choices;
    // The three built-in templates in menu order. Caption and value start as the same catalog
    // text, and only the caption has its tabs widened, so choosing an item inserts the template
    // with its tabs.
    for (ProgramText id : {ProgramText::LogEntryTemplateLong, ProgramText::LogEntryTemplate,
                           ProgramText::LogEntryTemplateFull}) {
        Choice choice{texts_.Program(id), texts_.Program(id)};
        ReplaceAll(choice.caption, u"\t", u"   ");
        choices.push_back(std::move(choice));
    }
    return choices;
}

AutoLogSettingsDlg::Choice AutoLogSettingsDlg::Help() const {
    return {texts_.Program(ProgramText::ContextHelp), texts_.Program(ProgramText::AlignmentHelp)};
}

std::optional<OkayProblem> AutoLogSettingsDlg::Okay(const Fields& fields) {
    // Parsed before the checks so the interval check can use it; the whole int32 range passes
    // here, and the range rule is the check below.
    const int32_t interval = ParseIntegerText(fields.interval, 0, INT32_MIN, INT32_MAX);
    // The path is checked first. A blank path is refused only while logging is enabled, but a path
    // holding a tab or line break is refused even when logging is disabled, since it would still
    // be stored. The trailing true sets informationIcon.
    if ((fields.enabled && IsBlankText(fields.path)) || UnstorablePath(fields.path))
        return OkayProblem{texts_.General(GeneralText::ErrorOccurred),
                           texts_.Program(ProgramText::InvalidFilePath), kPathField, true};
    // While logging is disabled, any interval, including zero or a negative one, is stored as
    // parsed.
    if (fields.enabled && interval < 1)
        return OkayProblem{texts_.General(GeneralText::InvalidValue),
                           texts_.Program(ProgramText::ZeroInterval), kIntervalField};
    AutoLogSettings& log = settings_.AutoLog;
    log.NoLogBadIP = fields.noLogBadIP;
    log.FilePath = fields.path;
    log.LogEntryParameters = fields.entryTemplate;
    log.UpdateInterval = interval;
    log.Enabled = fields.enabled;
    // The hooks run only after every field is stored, apply before save.
    if (hooks_.apply) hooks_.apply();
    if (hooks_.save) hooks_.save();
    return std::nullopt;
}

DataLogSettingsDlg::DataLogSettingsDlg(Settings& settings, EnginePreferences& preferences,
                                       const TextCatalog& texts, PathContext paths,
                                       LogSettingsHooks hooks)
    : settings_(settings),
      preferences_(preferences),
      texts_(texts),
      paths_(std::move(paths)),
      hooks_(std::move(hooks)) {}

DataLogSettingsDlg::Fields DataLogSettingsDlg::Initial() const {
    return {preferences_.DataLogEnabled, settings_.DataLogFolderPath,
            settings_.DataLogFilenameParameters, preferences_.DataLogCombineData};
}

Text DataLogSettingsDlg::ChooserFolder(const Fields& fields) const {
    return ExpandPortablePath(fields.folder, paths_);
}

// Only converts; nothing reaches the settings until Okay.
Text DataLogSettingsDlg::FolderChosen(TextView absolutePath) const {
    return MakePortablePath(absolutePath, paths_);
}

Text DataLogSettingsDlg::DefaultTemplate() const {
    return texts_.Program(ProgramText::CaptureFileNameTemplate);
}

std::optional<OkayProblem> DataLogSettingsDlg::Okay(const Fields& fields) {
    // The template must be non-blank only while logging is enabled; it is checked before the
    // folder, so a blank template with a bad folder reports the template.
    if (fields.enabled && IsBlankText(fields.fileTemplate))
        return OkayProblem{texts_.General(GeneralText::ErrorOccurred),
                           texts_.Program(ProgramText::CaptureTemplateMissing), kTemplateField};
    if (UnstorablePath(fields.folder))
        return OkayProblem{texts_.General(GeneralText::ErrorOccurred),
                           texts_.Program(ProgramText::InvalidFilePath), kFolderField, true};
    // Sessions set up meanwhile capture nothing rather than half of the new settings.
    preferences_.DataLogEnabled = false;
    settings_.DataLogFolderPath = fields.folder;
    settings_.DataLogFilenameParameters = fields.fileTemplate;
    preferences_.DataLogCombineData = fields.combine;
    if (hooks_.apply) hooks_.apply();
    // Restored only after apply has run, so apply sees logging disabled while the new folder,
    // template and combine values take effect.
    preferences_.DataLogEnabled = fields.enabled;
    if (hooks_.save) hooks_.save();
    return std::nullopt;
}

}  // namespace qf
