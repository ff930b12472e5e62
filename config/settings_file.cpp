/*
 * Loads, saves and copies the settings, and renames aside a file that was not applied in full.
 * SettingsTable drives all of it: writing walks every table line in order, while reading, copying,
 * load-time defaults and path conversion visit only its keys, each reaching its value through a
 * SettingsScope. LoadSettingsFile applies the load-time defaults before SettingsLoader reads, so
 * the file's values override them. Each outcome is a SettingsLoadResult, which MustKeepAside and
 * KeepSettingsFileAside act upon.
 */
#include "config/settings_file.h"

#include <fmt/format.h>

#include <variant>

#include "base/text_tools.h"
#include "config/legacy_settings.h"
#include "config/pfo_limits.h"
#include "config/pfo_record.h"
#include "config/product.h"
#include "config/settings_keys.h"
#include "config/settings_rules.h"
#include "config/text_files.h"
#include "config/value_codecs.h"
#include "platform/files.h"

namespace qf {
namespace {

// General strings.
// Program strings.

template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// ReadKeys, FormatSettingsFile, ApplyLoadTimeDefaults and CopySettings hold PFOListLock while they
// use the scope returned here.
SettingsScope ScopeOf(Settings& settings, EngineState& engine) {
    return {settings, engine.preferences, engine.defaults};
}

// Banners, blank lines and the PFO-records entry are skipped, and keys come in table order.
template <class Visit>
void ForEachKey(Visit visit) {
    for (const SettingsLine& line : SettingsTable()) {
        if (const auto* key = std::get_if<SettingKey>(&line)) visit(*key);
    }
}

Text FileHeader() {
    return u"\r\n### This is a settings file for " + Text(kProductName) + u" " +
           Text(kProductVersion) + u" ###\r\n";
}

// One table line's text, so the file's layout follows the table's order. The PFO-records entry
// expands to every PFO record, each after CR LF.
Text FormatLine(const SettingsLine& line, const SettingsScope& scope, PFOList& list) {
    return std::visit(Overloaded{
                          [&](const SettingKey& key) {
                              return FormatSettingLine(key.literal, key.format(scope));
                          },
                          [](const SettingsBanner& banner) {
                              return u"\r\n\r\n# " + Text(banner.title) + u":\r\n";
                          },
                          [](const SettingsBlankLine&) { return Text(u"\r\n"); },
                          [&](const SettingsPFORecords&) { return WritePFORecords(list); },
                      },
                      line);
}

double ProgramVersion() { return ParseDoubleText(kProductVersion, 0, 0, 0); }

// Starts at 0, which stays the result unless ReadDoubleSetting sets it.
double ReadVersion(const SettingsText& file, TextView key) {
    double version = 0;
    ReadDoubleSetting(file, key, version);
    return version;
}

// The chooser runs only when no language was given and a chooser is set, and it comes before the
// message that follows it.
void OfferLanguageChoice(const SettingsLoadOptions& options) {
    if (!options.languageGiven && options.chooseLanguage) options.chooseLanguage();
}

// Only white space and NULs after a byte-order mark: nothing that a save could lose.
bool HoldsNothing(std::string_view bytes) {
    for (std::string_view mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"})
        if (bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
    // The explicit length 5 keeps the NUL in the set, since a plain literal would end before it.
    // An empty input holds nothing.
    return bytes.find_first_not_of(std::string_view(" \t\r\n\0", 5)) == std::string_view::npos;
}

// Loading an opened file, from its first 16 bytes to the portable form of its paths.
class SettingsLoader {
  public:
    SettingsLoader(Settings& settings, EngineState& engine, const TextCatalog& texts,
                   const SettingsLoadOptions& options, SettingsPrompts& prompts)
        : settings_(settings),
          engine_(engine),
          texts_(texts),
          options_(options),
          prompts_(prompts) {}

    // Fewer than 16 bytes are never read as settings. Paths are made portable whatever the
    // outcome, and a file that holds nothing turns any outcome into Empty. A short file of blanks
    // still shows the foreign-file message before it ends as Empty.
    SettingsLoadResult Load(std::string_view bytes) {
        SettingsLoadResult result;
        if (bytes.size() < 16)
            result = ShowForeignFile();
        else if (IsLegacySettingsFile(bytes))
            result = ReadLegacy(bytes);
        else
            result = ReadText(NormalizeLineEnds(DecodeTextFileBytes(bytes)));
        MakeStoredPathsPortable();
        return HoldsNothing(bytes) ? SettingsLoadResult::Empty : result;
    }

  private:
    SettingsLoadResult ShowForeignFile() {
        OfferLanguageChoice(options_);
        prompts_.ShowForeignFile(texts_.General(GeneralText::AbnormalCondition),
                                 texts_.General(GeneralText::ForeignSettingsFile));
        return SettingsLoadResult::Foreign;
    }

    bool AskNewerFile() {
        OfferLanguageChoice(options_);
        return prompts_.AskLoadNewerFile(texts_.General(GeneralText::AbnormalCondition),
                                         texts_.General(GeneralText::NewerSettingsFile));
    }

    // A legacy file's version is accepted without asking when it is not above the program's, or
    // when the path was given explicitly; otherwise the user is asked. Windows are fitted to the
    // screen for each outcome that took values in.
    SettingsLoadResult ReadLegacy(std::string_view bytes) {
        const auto acceptVersion = [this](double version) {
            return version <= ProgramVersion() || options_.explicitPath || AskNewerFile();
        };
        switch (
            ReadLegacySettings(bytes, settings_, engine_, options_.languageGiven, acceptVersion)) {
            case LegacyLoadResult::Applied:
                FitStoredWindows(settings_, options_.screen);
                return SettingsLoadResult::Applied;
            case LegacyLoadResult::Incomplete:
                FitStoredWindows(settings_, options_.screen);
                return SettingsLoadResult::Damaged;
            case LegacyLoadResult::TooManyPFOs:
                FitStoredWindows(settings_, options_.screen);
                return SettingsLoadResult::TooManyPFOs;
            case LegacyLoadResult::Foreign: return ShowForeignFile();
            case LegacyLoadResult::Declined: return SettingsLoadResult::NewerDeclined;
        }
        return SettingsLoadResult::Foreign;
    }

    // The checks run in this order: blank text, program name ignoring ASCII case, control
    // characters other than tab, CR and LF, and a newer program version. The newer version is
    // asked about here even for an explicit path. Only then are keys read, windows fitted and the
    // PFO list replaced.
    SettingsLoadResult ReadText(const Text& text) {
        // Read as text, a file may end at its first NUL: quietly not applied, yet kept.
        if (IsBlankText(text)) return SettingsLoadResult::Foreign;
        const SettingsText file(text);
        const auto name = FindSettingValue(file, u"ProgramName");
        if (!name || !EqualsIgnoringAsciiCase(*name, kProductName)) return ShowForeignFile();
        // The program version only gates the newer-file question. The settings version tells the
        // key readers and the PFO parser which record form to read.
        const SettingsReadContext context{ReadVersion(file, u"ProgramVersion"),
                                          ReadVersion(file, u"SettingsVersion")};
        if (options_.refuseControlCharacters && HoldsControlCharacter(text, u"\t\r\n"))
            return SettingsLoadResult::ControlCharacters;
        if (context.programVersion > ProgramVersion() && !AskNewerFile())
            return SettingsLoadResult::NewerDeclined;
        ReadKeys(file, context);
        FitStoredWindows(settings_, options_.screen);
        // PFO records are read after ReadKeys has released PFOListLock, since reading may wait for
        // name lookups and takes the lock only to append. clearFirst replaces the list.
        const PFORecordsRead read =
            ParsePFORecordList(engine_, file.text(), true, context.settingsVersion);
        return read.leftOut > 0 ? SettingsLoadResult::TooManyPFOs : SettingsLoadResult::Applied;
    }

    void ReadKeys(const SettingsText& file, const SettingsReadContext& context) {
        std::lock_guard lock(engine_.pfos.PFOListLock);
        const SettingsScope scope = ScopeOf(settings_, engine_);
        ForEachKey([&](const SettingKey& key) {
            // Language keys are skipped when a language was given, so the file does not replace
            // it. Keys without a reader are skipped.
            if (key.read && !(key.languageKey && options_.languageGiven))
                key.read(scope, file, key.literal, context);
        });
    }

    void MakeStoredPathsPortable() {
        const SettingsScope scope = ScopeOf(settings_, engine_);
        ForEachKey([&](const SettingKey& key) {
            if (!key.storedPath) return;
            // Rewritten in place through the reference the key gives: with base "/opt/app",
            // "/opt/app/logs/a.txt" becomes "logs/a.txt".
            Text& path = *key.storedPath(scope);
            path = MakePortablePath(path, options_.paths);
        });
    }

    Settings& settings_;
    EngineState& engine_;
    const TextCatalog& texts_;
    const SettingsLoadOptions& options_;
    SettingsPrompts& prompts_;
};

}  // namespace

bool HeadlessSettingsPrompts::AskLoadNewerFile(TextView caption, TextView text) {
    // Logs the question and declines, so a newer text file ends as NewerDeclined.
    log_(caption, text);
    return false;
}

Text FormatSettingsFile(Settings& settings, EngineState& engine) {
    // The whole file is built under PFOListLock, so the keys and PFO records come from one state
    // of the list. The file ends with CR LF.
    std::lock_guard lock(engine.pfos.PFOListLock);
    const SettingsScope scope = ScopeOf(settings, engine);
    Text text = FileHeader();
    for (const SettingsLine& line : SettingsTable()) text += FormatLine(line, scope, engine.pfos);
    return text + u"\r\n";
}

Status SaveSettingsFile(Settings& settings, EngineState& engine, TextView path) {
    return ReplaceFileAtomically(TextToUtf8(path),
                                 EncodeTextFileBytes(FormatSettingsFile(settings, engine)));
}

void ApplyLoadTimeDefaults(Settings& settings, EngineState& engine, const TextCatalog& texts) {
    // A fresh record holds the defaults, with the three template texts taken from the catalog.
    // Only keys marked loadTimeDefault are copied from it; the others keep their values.
    Settings record;
    record.DateAndTimeParameters = texts.General(GeneralText::DateTemplate);
    record.AutoLog.LogEntryParameters = texts.Program(ProgramText::LogEntryTemplate);
    record.DataLogFilenameParameters = texts.Program(ProgramText::CaptureFileNameTemplate);
    EnginePreferences preferences;
    PFODefaults pfoDefaults;
    const SettingsScope defaults{record, preferences, pfoDefaults};
    std::lock_guard lock(engine.pfos.PFOListLock);
    const SettingsScope scope = ScopeOf(settings, engine);
    ForEachKey([&](const SettingKey& key) {
        if (key.loadTimeDefault) key.copy(defaults, scope);
    });
}

SettingsLoadResult LoadSettingsContent(std::string_view bytes, Settings& settings,
                                       EngineState& engine, const TextCatalog& texts,
                                       const SettingsLoadOptions& options,
                                       SettingsPrompts& prompts) {
    // Unlike LoadSettingsFile, this applies no load-time defaults. A fresh loader serves each
    // call.
    return SettingsLoader(settings, engine, texts, options, prompts).Load(bytes);
}

void CopySettings(Settings& fromSettings, EngineState& fromEngine, Settings& toSettings,
                  EngineState& toEngine) {
    // scoped_lock takes both locks without deadlock in whatever order other callers use. The
    // PFO-records entry is not visited.
    std::scoped_lock locks(fromEngine.pfos.PFOListLock, toEngine.pfos.PFOListLock);
    const SettingsScope from = ScopeOf(fromSettings, fromEngine);
    const SettingsScope to = ScopeOf(toSettings, toEngine);
    ForEachKey([&](const SettingKey& key) {
        if (key.copy) key.copy(from, to);
    });
}

SettingsLoadResult LoadSettingsFile(Settings& settings, EngineState& engine,
                                    const TextCatalog& texts, TextView path,
                                    const SettingsLoadOptions& options, SettingsPrompts& prompts) {
    // Reads at most kMaxTextFileBytes. When reading fails, the language choice is still offered
    // and the defaults are still applied.
    const auto bytes = ReadRegularFile(TextToUtf8(path), kMaxTextFileBytes);
    if (!bytes) OfferLanguageChoice(options);
    ApplyLoadTimeDefaults(settings, engine, texts);
    if (bytes) return LoadSettingsContent(*bytes, settings, engine, texts, options, prompts);
    return ResultOfUnreadFile(path);
}

// A folder or a device in the file's place cannot be lost by a save, which fails on it.
SettingsLoadResult ResultOfUnreadFile(TextView path) {
    // A regular file that could not be read is Unreadable and is kept aside. Any other kind of
    // path gives Empty, which MustKeepAside lets pass.
    return QueryPath(TextToUtf8(path)).kind == PathKind::RegularFile
               ? SettingsLoadResult::Unreadable
               : SettingsLoadResult::Empty;
}

bool TookIn(SettingsLoadResult result) {
    return result == SettingsLoadResult::Applied || result == SettingsLoadResult::Damaged ||
           result == SettingsLoadResult::TooManyPFOs;
}

bool MustKeepAside(SettingsLoadResult result) {
    // Damaged and TooManyPFOs count as well, though they were partly applied.
    return result != SettingsLoadResult::Applied && result != SettingsLoadResult::Empty;
}

namespace {

// Each kind of file that must be kept: the word its new name holds, and what became of it.
struct UnappliedFile {
    SettingsLoadResult result;
    // Part of the new file name; every entry is lower case joined by hyphens.
    TextView word;
    TextView fate;
};

UnappliedFile DescribeUnapplied(SettingsLoadResult result) {
    static const Text kTooMany = u"holds more than " + FormatIntegerText(kMaxPFOs) +
                                 u" PFOs, the most a list can hold: only the first ones were read";
    static const UnappliedFile kFiles[] = {
        {SettingsLoadResult::Damaged, u"damaged", u"is damaged: only its beginning was read"},
        {SettingsLoadResult::TooManyPFOs, u"too-many-pfos", kTooMany},
        {SettingsLoadResult::Foreign, u"foreign", u"is not a settings file of this program"},
        {SettingsLoadResult::NewerDeclined, u"newer",
         u"was written by a newer version and was not read"},
        {SettingsLoadResult::Unreadable, u"unreadable", u"could not be read"},
        {SettingsLoadResult::ControlCharacters, u"control-characters",
         u"holds control characters and was not read"},
    };
    for (const UnappliedFile& file : kFiles)
        if (file.result == result) return file;
    return {result, u"unread", u"was not read"};
}

}  // namespace

Text DescribeUnappliedFile(TextView path, SettingsLoadResult result) {
    return u"The settings file " + Text(path) + u" " + Text(DescribeUnapplied(result).fate);
}

Result<Text> KeepSettingsFileAside(TextView path, SettingsLoadResult why,
                                   const LocalDateTime& when) {
    // The path, a dot, the word, a hyphen, then the four-digit year and two-digit month and day, a
    // hyphen, and two-digit hour, minute and second.
    const Text stem =
        Text(path) + u"." + Text(DescribeUnapplied(why).word) + u"-" +
        Utf8ToText(fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", when.year, when.month, when.day,
                               when.hour, when.minute, when.second));
    constexpr int kAttempts = 100;
    // The first attempt uses the bare name, and later ones add "-2", "-3" and so on up to "-100".
    for (int attempt = 1;; ++attempt) {
        const Text aside = attempt == 1 ? stem : stem + u"-" + Utf8ToText(std::to_string(attempt));
        const Status moved = RenameWithoutReplacing(TextToUtf8(path), TextToUtf8(aside));
        if (moved) return aside;
        // Only an existing target moves on to the next number. Any other error, or a taken
        // hundredth name, is returned.
        if (moved.error().kind() != ErrorKind::AlreadyExists || attempt == kAttempts)
            return moved.error();
    }
}

}  // namespace qf
