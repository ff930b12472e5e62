/*
 * Builds, once, the ordered table of lines that the settings file is written from and read by:
 * section banners, blank lines, the place of the PFO records, and keyed settings. Each key is made
 * from a value form and a locate function that turns a scope into a pointer to its field in the
 * record, the engine's preferences or the defaults of new PFOs. Three closures share that locate:
 * format writes the field's text, read takes a stored value through the form's reader and an
 * optional rule, and copy moves a field between two scopes. Key literals are padded as they are
 * added, to the width of their group.
 */
#include "config/settings_keys.h"

#include <atomic>
#include <initializer_list>

#include "base/text_tools.h"
#include "config/language_codes.h"
#include "config/pfo_record.h"
#include "config/product.h"
#include "config/settings_rules.h"
#include "config/value_codecs.h"

namespace qf {
namespace {

using Scope = SettingsScope;
using Context = SettingsReadContext;

// Plain fields are read by dereferencing; for a std::atomic field the more specialized overload
// below is chosen, so a locate may return either kind of pointer and MakeKey needs no case for it.
template <class T>
T LoadValue(const T* place) {
    return *place;
}
template <class T>
T LoadValue(const std::atomic<T>* place) {
    return place->load();
}
// The value is cast to the field's own type before it is stored; the atomic overload stores it
// with a single atomic store.
template <class T, class V>
void StoreValue(T* place, const V& value) {
    *place = static_cast<T>(value);
}
template <class T, class V>
void StoreValue(std::atomic<T>* place, const V& value) {
    place->store(static_cast<T>(value));
}

// Reads the key as text, then splits it with ParseDestinationList on "|"; a missing key returns
// false and leaves `target` as it was.
bool ReadDestinationsSetting(const SettingsText& file, TextView key,
                             std::vector<RemoteDestination>& target) {
    Text list;
    if (!ReadTextSetting(file, key, list)) return false;
    target = ParseDestinationList(list, u"|");
    return true;
}

// The external language index is written as the word "Other"; every other index is written as its
// language code in upper case.
Text FormatLanguage(int32_t index) {
    if (index == kExternalLanguageIndex) return u"Other";
    return AsciiUpperText(LanguageCode(index));
}

// Each destination is preceded by ", " and the first two characters are then cut off: for A and B
// the loop builds ", A, B" and returns "A, B"; an empty list yields empty text, because min(0, 2)
// cuts nothing.
Text FormatDestinationList(std::vector<RemoteDestination> destinations) {
    Text list;
    for (const RemoteDestination& destination : destinations)
        list += u", " + FormatDestination({}, destination);
    return list.substr(std::min<size_t>(list.size(), 2));
}

// The value forms of the file: how a value of the form is written and which reader reads it.
template <class T, Text (*FormatFunction)(T),
          bool (*ReadFunction)(const SettingsText&, TextView, T&)>
struct Form {
    using Value = T;
    // Both members only forward to the functions given as template arguments, so a form is a type
    // without state that MakeKey's closures use with no captured object.
    static Text Format(T value) { return FormatFunction(value); }
    static bool Read(const SettingsText& file, TextView key, T& value) {
        return ReadFunction(file, key, value);
    }
};

Text FormatText(Text value) { return value; }
Text FormatReal(double value) { return FormatDoubleText(value, -1); }
// Whole numbers keep every digit, where the general form would round from a million on.
template <class T>
Text FormatWhole(T value) {
    return FormatIntegerText(value);
}

using YesNoForm = Form<bool, FormatYesNo, ReadBoolSetting>;
using IntForm = Form<int32_t, FormatWhole<int32_t>, ReadInt32Setting>;
using UIntForm = Form<uint32_t, FormatWhole<uint32_t>, ReadUInt32Setting>;
using UInt16Form = Form<uint16_t, FormatWhole<uint16_t>, ReadUInt16Setting>;
using RealForm = Form<double, FormatReal, ReadDoubleSetting>;
using TextForm = Form<Text, FormatText, ReadTextSetting>;
using ColourForm = Form<Colour, FormatColourText, ReadColourSetting>;
using DestinationsForm =
    Form<std::vector<RemoteDestination>, FormatDestinationList, ReadDestinationsSetting>;

// A rule is applied only after a successful read, with the read context (the file's settings and
// program versions); a null rule stores the value as read.
template <class T>
using Rule = T (*)(T value, const Context& context);

// The locate is copied into each of the three closures and outlives this call inside the static
// table, so the locates passed here capture only values such as a column number or a member
// pointer.
template <class KeyForm, class Locate>
SettingKey MakeKey(TextView literal, Locate locate, Rule<typename KeyForm::Value> rule) {
    using Value = typename KeyForm::Value;
    SettingKey key;
    key.literal = literal;
    key.format = [locate](const Scope& scope) {
        // The field's value is cast to the form's type before formatting, so a field whose type
        // differs from the form's (an atomic, for example) is still formatted by that form.
        return KeyForm::Format(static_cast<Value>(LoadValue(locate(scope))));
    };
    key.read = [locate, rule](const Scope& scope, const SettingsText& file, TextView literal,
                              const Context& context) {
        const auto place = locate(scope);
        // The reader is given the field's present value, and the field is stored only when the
        // reader returns true, so a missing or unreadable key keeps the default already in place.
        auto value = static_cast<Value>(LoadValue(place));
        if (KeyForm::Read(file, literal, value))
            StoreValue(place, rule ? rule(value, context) : value);
    };
    // Copy moves the raw field value from one scope to the other; it does not go through the text
    // form or the rule.
    key.copy = [locate](const Scope& from, const Scope& to) {
        StoreValue(locate(to), LoadValue(locate(from)));
    };
    return key;
}

// Lets the table call Int(literal, locate) or Int(literal, locate, rule); the rule defaults to
// none.
template <class KeyForm>
struct KeyMaker {
    template <class Locate>
    SettingKey operator()(TextView literal, Locate locate,
                          Rule<typename KeyForm::Value> rule = nullptr) const {
        return MakeKey<KeyForm>(literal, locate, rule);
    }
};

// One maker per form used with a short name; the destination-list form has none and is made inline
// in AddPFOOptionsDialog.
constexpr KeyMaker<YesNoForm> YesNo;
constexpr KeyMaker<IntForm> Int;
constexpr KeyMaker<UIntForm> UInt;
constexpr KeyMaker<UInt16Form> UInt16;
constexpr KeyMaker<RealForm> Real;
constexpr KeyMaker<TextForm> TextKey;
constexpr KeyMaker<ColourForm> ColourKey;

// A text key that also keeps its locate in storedPath, which marks the field as a stored path in
// the built key.
template <class Locate>
SettingKey PathKey(TextView literal, Locate locate) {
    SettingKey key = TextKey(literal, locate);
    key.storedPath = locate;
    return key;
}

// Sets only format, no read or copy, so these values are written on every save and nothing read
// from a file changes them.
SettingKey Constant(TextView literal, Text value) {
    SettingKey key;
    key.literal = literal;
    key.format = [value](const Scope&) { return value; };
    return key;
}

// Takes the key by value, sets the flag and returns it, so it can wrap any maker call inline in a
// table entry.
SettingKey AtLoadTime(SettingKey key) {
    key.loadTimeDefault = true;
    return key;
}

// Marks a key as a language key; per the load options, these keys are not read when the command
// line chose the language.
SettingKey ForLanguage(SettingKey key) {
    key.languageKey = true;
    return key;
}

// Pads with spaces up to `width`; a name already that long or longer, or a width of 0, is left
// unchanged. "ProgramName" (11 characters) at width 15 gets 4 spaces.
Text Padded(TextView name, size_t width) {
    Text padded(name);
    if (padded.size() < width) padded.append(width - padded.size(), u' ');
    return padded;
}

// Builds the table; keys are padded to the width of the group being added.
class TableBuilder {
  public:
    // A banner line, then a new padding width for the keys added after it until the next Section
    // or Width.
    void Section(TextView title, size_t width) {
        lines_.emplace_back(SettingsBanner{title});
        width_ = width;
    }
    void Width(size_t width) { width_ = width; }
    // Each key is copied out of the list and padded to the current width before it is stored.
    void Add(std::initializer_list<SettingKey> keys) {
        for (SettingKey key : keys) {
            key.literal = Padded(key.literal, width_);
            lines_.emplace_back(std::move(key));
        }
    }
    // Lines other than keys are stored as they are, with no padding.
    void Add(SettingsLine line) { lines_.push_back(std::move(line)); }
    // Moves the lines out; the builder is used once, by BuildSettingsTable.
    std::vector<SettingsLine> Take() { return std::move(lines_); }

  private:
    std::vector<SettingsLine> lines_;
    // Starts at 0, so keys added before any Section or Width call are not padded.
    size_t width_ = 0;
};

// How an index was stored decides its meaning, so this key reads its own text.
SettingKey LanguageChoiceKey() {
    SettingKey key;
    key.literal = u"Language.Choice";
    key.format = [](const Scope& s) { return FormatLanguage(s.record.LanguageChoice); };
    key.read = [](const Scope& s, const SettingsText& file, TextView literal,
                  const Context& context) {
        // A missing or blank stored value leaves the choice as it was; otherwise
        // ReadLanguageChoice interprets the text together with the program version the file was
        // written by.
        const auto stored = FindSettingValue(file, literal);
        if (stored && !IsBlankText(*stored))
            s.record.LanguageChoice = ReadLanguageChoice(*stored, context.programVersion);
    };
    // Copies the choice field directly, as the generic keys do.
    key.copy = [](const Scope& from, const Scope& to) {
        to.record.LanguageChoice = from.record.LanguageChoice;
    };
    return ForLanguage(std::move(key));
}

// Rules beyond the typed readers.
Text DateTemplateRule(Text stored, const Context& context) {
    // The stored template is converted according to the settings version of the file it came from.
    return ConvertDateTemplate(stored, context.settingsVersion);
}
Text LogTemplateRule(Text stored, const Context& context) {
    return ConvertLogEntryTemplate(stored, context.settingsVersion);
}
Text PercentRule(Text stored, const Context&) { return PercentTokensToHashes(stored); }
int32_t FontSizeRule(int32_t stored, const Context&) { return LimitFontSize(stored); }
// Files from before MAC binding could be turned off had it on.
bool MACBindingRule(bool stored, const Context& context) {
    // Any file below the current settings version yields true even when it stores No; a file at
    // the current version or above keeps what it stores.
    return context.settingsVersion < kSettingsVersion || stored;
}

// "ProgramName" and "ProgramVersion" are 11 and 14 characters long, so width 15 leaves at least
// one space before each value; a blank line follows the header.
void AddHeader(TableBuilder& table) {
    table.Width(15);
    table.Add({
        Constant(u"ProgramName", Text(kProductName)),
        Constant(u"ProgramVersion", Text(kProductVersion)),
        Constant(u"SettingsVersion", FormatDoubleText(kSettingsVersion, -1)),
    });
    table.Add(SettingsBlankLine{});
}

void AddLanguage(TableBuilder& table) {
    // Width 24 fits "Language.StringsFilePath", the longer of the two literals.
    table.Section(u"Language settings", 24);
    table.Add({
        LanguageChoiceKey(),
        ForLanguage(PathKey(u"Language.StringsFilePath",
                            [](const Scope& s) { return &s.record.LanguageStringsFilePath; })),
    });
}

// Column keys come from 31-character literals holding "%ld", so the number changes the width.
void AddColumns(TableBuilder& table) {
    // A member pointer into PFOListColumn, so one entry serves every column.
    struct ColumnKey {
        TextView name;
        int32_t PFOListColumn::*field;
    };
    constexpr ColumnKey kColumnKeys[] = {
        {u"PFOListColumn%ld.Width", &PFOListColumn::Width},
        {u"PFOListColumn%ld.Width.Expanded", &PFOListColumn::WidthExpanded},
        {u"PFOListColumn%ld.Order", &PFOListColumn::Order},
    };
    // Width 0 stops Add from padding again, since these literals are padded here before the number
    // is put in.
    table.Width(0);
    for (size_t column = 0; column < kPFOListColumns; ++column) {
        for (const ColumnKey& key : kColumnKeys) {
            // "%ld" is three characters and the number takes its place after padding, so
            // "PFOListColumn%ld.Width" (22 characters) padded to 31 becomes 29 characters for
            // column 3, and 30 for a two-digit column.
            Text literal = Padded(key.name, 31);
            ReplaceAll(literal, u"%ld", FormatIntegerText(static_cast<int64_t>(column)));
            // Three load-time keys per column, each locating one field of record.Columns[column];
            // column and field pointer are captured by value.
            table.Add({AtLoadTime(Int(literal, [column, field = key.field](const Scope& s) {
                return &(s.record.Columns[column].*field);
            }))});
        }
    }
}

void AddWindow(TableBuilder& table) {
    // Width 22 fits "WindowPosition.Bottom" and "PFOList.SortFromColumn", the longest literals of
    // the first group.
    table.Section(u"Window settings", 22);
    table.Add({
        Int(u"WindowPosition.Left", [](const Scope& s) { return &s.record.WindowPosition.Left; }),
        Int(u"WindowPosition.Right", [](const Scope& s) { return &s.record.WindowPosition.Right; }),
        Int(u"WindowPosition.Top", [](const Scope& s) { return &s.record.WindowPosition.Top; }),
        Int(u"WindowPosition.Bottom",
            [](const Scope& s) { return &s.record.WindowPosition.Bottom; }),
        UInt(u"WindowState", [](const Scope& s) { return &s.record.WindowState; }),
        AtLoadTime(Int(u"PFOList.SortFromColumn",
                       [](const Scope& s) { return &s.record.SortFromColumn; })),
        AtLoadTime(
            Int(u"PFOList.SortDirection", [](const Scope& s) { return &s.record.SortDirection; })),
    });
    // 33 is exactly the length of "PFOList.ScrollPosition.Horizontal".
    table.Width(33);
    table.Add({
        Real(u"PFOList.ScrollPosition.Horizontal",
             [](const Scope& s) { return &s.record.ScrollPositionHorizontal; }),
        Real(u"PFOList.ScrollPosition.Vertical",
             [](const Scope& s) { return &s.record.ScrollPositionVertical; }),
    });
    // The column keys follow the window keys and leave the width at 0; the next Section sets it
    // again.
    AddColumns(table);
}

void AddMinimizationPreferences(TableBuilder& table) {
    // These four groups share the width 52 set once by AddPreferences, and their order is the
    // order the keys are written in.
    table.Add({
        YesNo(u"Preferences.Minimization.SystemTrayIconEnabled",
              [](const Scope& s) { return &s.record.Minimization.SystemTrayIconEnabled; }),
        YesNo(u"Preferences.Minimization.SystemTrayOnlyWhenMinimized",
              [](const Scope& s) { return &s.record.Minimization.SystemTrayOnlyWhenMinimized; }),
        YesNo(u"Preferences.Minimization.HideWindowWhenMinimized",
              [](const Scope& s) { return &s.record.Minimization.HideWindowWhenMinimized; }),
        YesNo(u"Preferences.Minimization.MinimizeOnStartup",
              [](const Scope& s) { return &s.record.Minimization.MinimizeOnStartup; }),
        YesNo(u"Preferences.Minimization.MinimizeOnClose",
              [](const Scope& s) { return &s.record.Minimization.MinimizeOnClose; }),
        YesNo(u"Preferences.Minimization.HasBeforeMinimized",
              [](const Scope& s) { return &s.record.Minimization.HasBeforeMinimized; }),
        YesNo(u"Preferences.Minimization.HasBeforeClosed",
              [](const Scope& s) { return &s.record.Minimization.HasBeforeClosed; }),
        YesNo(u"Preferences.Minimization.HasBeforeEscd",
              [](const Scope& s) { return &s.record.Minimization.HasBeforeEscd; }),
    });
}

void AddDisplayPreferences(TableBuilder& table) {
    table.Add({
        YesNo(u"Preferences.NoAskAboutInstall",
              [](const Scope& s) { return &s.record.NoAskAboutInstall; }),
        YesNo(u"Preferences.UseWindowsColours",
              [](const Scope& s) { return &s.record.UseWindowsColours; }),
        YesNo(u"Preferences.ShowListInGridStyle",
              [](const Scope& s) { return &s.record.ShowListInGridStyle; }),
        AtLoadTime(TextKey(
            u"Preferences.DateAndTimeParameters",
            [](const Scope& s) { return &s.record.DateAndTimeParameters; }, DateTemplateRule)),
        YesNo(u"Preferences.LockWindowToScreenEdges",
              [](const Scope& s) { return &s.record.LockWindowToScreenEdges; }),
        AtLoadTime(YesNo(u"Preferences.DataFormat.BitsPerSecond",
                         [](const Scope& s) { return &s.record.DataFormatBitsPerSecond; })),
        YesNo(u"Preferences.CheckForUpdatesOnStartup",
              [](const Scope& s) { return &s.record.CheckForUpdatesOnStartup; }),
    });
}

void AddEnginePreferences(TableBuilder& table) {
    // These keys mostly point into the engine's preferences and the defaults of new PFOs rather
    // than the record; the MAC binding rule depends on the file's version.
    table.Add({
        YesNo(
            u"Preferences.EnableMACBasedBinding",
            [](const Scope& s) { return &s.preferences.EnableMACBasedBinding; }, MACBindingRule),
        Int(u"Preferences.ResolveCache.MaximumTime",
            [](const Scope& s) { return &s.preferences.resolve.cacheMaximumTimeMs; }),
        Int(u"Preferences.ResolveCache.RetryDelay",
            [](const Scope& s) { return &s.preferences.resolve.cacheRetryDelayMs; }),
        Int(u"Preferences.StartStopInterval",
            [](const Scope& s) { return &s.preferences.StartStopInterval; }),
        YesNo(u"Preferences.EnableInterfaceChecker",
              [](const Scope& s) { return &s.preferences.EnableInterfaceChecker; }),
        Int(u"Preferences.InterfaceCheckerInterval",
            [](const Scope& s) { return &s.preferences.InterfaceCheckerInterval; }),
        AtLoadTime(
            YesNo(u"Preferences.AutoApplyLatestAdvancedOptions",
                  [](const Scope& s) { return &s.pfoDefaults.AutoApplyLatestAdvancedOptions; })),
        YesNo(u"Preferences.ResetPFOStatisticsOnPFOStart",
              [](const Scope& s) { return &s.preferences.ResetPFOStatisticsOnPFOStart; }),
    });
}

void AddProgramPreferences(TableBuilder& table) {
    table.Add({
        YesNo(u"Preferences.ProgramHasRunBefore",
              [](const Scope& s) { return &s.record.ProgramHasRunBefore; }),
        AtLoadTime(YesNo(u"Preferences.ShowUncommonColumns",
                         [](const Scope& s) { return &s.record.ShowUncommonColumns; })),
        AtLoadTime(YesNo(u"Preferences.ShowWelcomeScreen",
                         [](const Scope& s) { return &s.record.ShowWelcomeScreen; })),
        Int(
            u"Preferences.FontSize", [](const Scope& s) { return &s.record.FontSize; },
            FontSizeRule),
        Int(u"Preferences.MaximumThreads",
            [](const Scope& s) { return &s.preferences.MaximumThreads; }),
        YesNo(u"Preferences.BindPortsOnlyWhileUp",
              [](const Scope& s) { return &s.preferences.BindPortsOnlyWhileUp; }),
        YesNo(u"Preferences.UseIPv4LocalhostResolve",
              [](const Scope& s) { return &s.preferences.resolve.useIPv4LocalhostResolve; }),
        UInt(u"Preferences.TCPKeepAliveInterval",
             [](const Scope& s) { return &s.preferences.TCPKeepAliveInterval; }),
        // Written as well, so that a value set by hand survives the next save.
        Int(u"Preferences.MACBasedResolveTimeout",
            [](const Scope& s) { return &s.record.MACBasedResolveTimeout; }),
    });
}

void AddPreferences(TableBuilder& table) {
    // 52 is the length of "Preferences.Minimization.SystemTrayOnlyWhenMinimized", the longest
    // literal of the four groups.
    table.Section(u"Preferences", 52);
    AddMinimizationPreferences(table);
    AddDisplayPreferences(table);
    AddEnginePreferences(table);
    AddProgramPreferences(table);
}

void AddLogging(TableBuilder& table) {
    // Two sections, each with its own width; the data-logging filename template goes through
    // PercentRule when read.
    table.Section(u"Automatic-logging options dialog", 35);
    table.Add({
        AtLoadTime(
            YesNo(u"AutoLog.Enabled", [](const Scope& s) { return &s.record.AutoLog.Enabled; })),
        PathKey(u"AutoLog.FilePath", [](const Scope& s) { return &s.record.AutoLog.FilePath; }),
        PathKey(u"AutoLog.DefaultFolder",
                [](const Scope& s) { return &s.record.AutoLog.DefaultFolder; }),
        AtLoadTime(TextKey(
            u"AutoLog.LogEntryParameters",
            [](const Scope& s) { return &s.record.AutoLog.LogEntryParameters; }, LogTemplateRule)),
        AtLoadTime(Int(u"AutoLog.UpdateInterval",
                       [](const Scope& s) { return &s.record.AutoLog.UpdateInterval; })),
        AtLoadTime(YesNo(u"AutoLog.NoLogBadIP",
                         [](const Scope& s) { return &s.record.AutoLog.NoLogBadIP; })),
        Int(u"AutoLog.PerSubscriberMaximumBacklog",
            [](const Scope& s) { return &s.record.AutoLog.PerSubscriberMaximumBacklog; }),
    });
    table.Section(u"Data logging options dialog", 26);
    table.Add({
        AtLoadTime(YesNo(u"DataLog.Enabled",
                         [](const Scope& s) { return &s.preferences.DataLogEnabled; })),
        PathKey(u"DataLog.FolderPath", [](const Scope& s) { return &s.record.DataLogFolderPath; }),
        AtLoadTime(YesNo(u"DataLog.CombineData",
                         [](const Scope& s) { return &s.preferences.DataLogCombineData; })),
        AtLoadTime(TextKey(
            u"DataLog.FilenameParameters",
            [](const Scope& s) { return &s.record.DataLogFilenameParameters; }, PercentRule)),
    });
}

void AddPFOOptionsDialog(TableBuilder& table) {
    table.Section(u"PFO options dialog", 40);
    // Every key of this dialog is a load-time key on the defaults of new PFOs; the extra
    // destinations use the destination-list form through an explicit KeyMaker.
    table.Add({
        AtLoadTime(TextKey(u"PFOOptionsDialog.LocalIP",
                           [](const Scope& s) { return &s.pfoDefaults.LocalIP; })),
        AtLoadTime(UInt16(u"PFOOptionsDialog.LocalPort",
                          [](const Scope& s) { return &s.pfoDefaults.LocalPort; })),
        AtLoadTime(TextKey(u"PFOOptionsDialog.OLAddress",
                           [](const Scope& s) { return &s.pfoDefaults.OLAddress; })),
        AtLoadTime(UInt16(u"PFOOptionsDialog.OLPort",
                          [](const Scope& s) { return &s.pfoDefaults.OLPort; })),
        AtLoadTime(TextKey(u"PFOOptionsDialog.RemoteHost",
                           [](const Scope& s) { return &s.pfoDefaults.RemoteHost; })),
        AtLoadTime(UInt16(u"PFOOptionsDialog.RemotePort",
                          [](const Scope& s) { return &s.pfoDefaults.RemotePort; })),
        AtLoadTime(KeyMaker<DestinationsForm>{}(
            u"PFOOptionsDialog.ExtraRemoteDestinations",
            [](const Scope& s) { return &s.pfoDefaults.ExtraRemoteDestinations; })),
        AtLoadTime(YesNo(u"PFOOptionsDialog.CheckBounce",
                         [](const Scope& s) { return &s.pfoDefaults.CheckBounce; })),
        AtLoadTime(YesNo(u"PFOOptionsDialog.CheckUDP",
                         [](const Scope& s) { return &s.pfoDefaults.CheckUDP; })),
        AtLoadTime(YesNo(u"PFOOptionsDialog.CheckTCP",
                         [](const Scope& s) { return &s.pfoDefaults.CheckTCP; })),
        AtLoadTime(Int(u"PFOOptionsDialog.MaxSessions",
                       [](const Scope& s) { return &s.pfoDefaults.MaxSessions; })),
        AtLoadTime(Int(u"PFOOptionsDialog.UDPSessionTimeout",
                       [](const Scope& s) { return &s.pfoDefaults.UDPSessionTimeout; })),
        AtLoadTime(YesNo(u"PFOOptionsDialog.ForwardICMPForUDP",
                         [](const Scope& s) { return &s.pfoDefaults.ForwardICMPForUDP; })),
    });
}

void AddAdvancedOptionsDialog(TableBuilder& table) {
    using Options = AdvancedOptions;
    // A member pointer to one bool of AdvancedOptions, so a single locate shape serves all five
    // flags.
    struct AdvancedKey {
        TextView name;
        bool Options::*flag;
    };
    constexpr AdvancedKey kKeys[] = {
        {u"PFOAdvancedOptionsDialog.BindOutboundConnectionsToLocalInterface",
         &Options::Outbound_Bind},
        {u"PFOAdvancedOptionsDialog.BindUDPOutboundConnectionsToRemotePort",
         &Options::UDP_Port_Bind},
        {u"PFOAdvancedOptionsDialog.AllowLocalInterfaceAddressesToBeReUsed",
         &Options::Address_ReUse},
        {u"PFOAdvancedOptionsDialog.DisableTCPNagle", &Options::TCP_NoDelay},
        {u"PFOAdvancedOptionsDialog.EnableTCPKeepAlive", &Options::TCP_KeepAlive},
    };
    // 64 is the length of "PFOAdvancedOptionsDialog.BindOutboundConnectionsToLocalInterface".
    table.Section(u"PFO advanced options dialog", 64);
    for (const AdvancedKey& key : kKeys) {
        // One load-time key per flag, in kKeys order, each on pfoDefaults.latestAdvancedOptions;
        // the member pointer is captured by value.
        table.Add({AtLoadTime(YesNo(key.name, [flag = key.flag](const Scope& s) {
            return &(s.pfoDefaults.latestAdvancedOptions.*flag);
        }))});
    }
}

void AddFilterDialogs(TableBuilder& table) {
    // 44 is the length of "PFOFilterOptionsDialog.SourceIPMustNotBeFrom"; the DTFIP section below
    // uses 38 for its own longest literal.
    table.Section(u"PFO filter options dialog", 44);
    table.Add({
        TextKey(u"PFOFilterOptionsDialog.HostName",
                [](const Scope& s) { return &s.record.PFOFilterDialog.HostName; }),
        TextKey(u"PFOFilterOptionsDialog.SourceIPMustBeFrom",
                [](const Scope& s) { return &s.record.PFOFilterDialog.SourceIPMustBeFrom; }),
        TextKey(u"PFOFilterOptionsDialog.SourceIPMustNotBeFrom",
                [](const Scope& s) { return &s.record.PFOFilterDialog.SourceIPMustNotBeFrom; }),
        TextKey(u"PFOFilterOptionsDialog.SourceIPMustBeTo",
                [](const Scope& s) { return &s.record.PFOFilterDialog.SourceIPMustBeTo; }),
        TextKey(u"PFOFilterOptionsDialog.SourceIPMustNotBeTo",
                [](const Scope& s) { return &s.record.PFOFilterDialog.SourceIPMustNotBeTo; }),
        PathKey(u"PFOFilterOptionsDialog.DefaultFolder",
                [](const Scope& s) { return &s.record.PFOFilterDialog.DefaultFolder; }),
        TextKey(u"PFOFilterOptionsDialog.LastFilename",
                [](const Scope& s) { return &s.record.PFOFilterDialog.LastFilename; }),
    });
    table.Section(u"DTFIP filter options dialog", 38);
    table.Add({
        PathKey(u"DTFIPFilterOptionsDialog.DefaultFolder",
                [](const Scope& s) { return &s.record.DTFIPFilterDefaultFolder; }),
        TextKey(u"DTFIPFilterOptionsDialog.LastFilename",
                [](const Scope& s) { return &s.record.DTFIPFilterLastFilename; }),
    });
}

void AddRangeCreatorAndComments(TableBuilder& table) {
    // Width 0 writes these two keys unpadded.
    table.Section(u"PFO range creator dialog", 0);
    table.Add({
        TextKey(u"RangeCreatorDialog.PFOText",
                [](const Scope& s) { return &s.record.RangeCreatorPFOText; }),
        Int(u"RangeCreatorDialog.PortCount",
            [](const Scope& s) { return &s.record.RangeCreatorPortCount; }),
    });
    table.Section(u"Request for Comments", 35);
    // 35 is the length of "RequestForComments.UserHasCommented"; the server section below uses 24
    // for "MakerServer.UpdatesPage".
    table.Add({
        AtLoadTime(YesNo(u"RequestForComments.ShowOnExit",
                         [](const Scope& s) { return &s.record.RequestForCommentsShowOnExit; })),
        AtLoadTime(
            YesNo(u"RequestForComments.UserHasCommented",
                  [](const Scope& s) { return &s.record.RequestForCommentsUserHasCommented; })),
    });
    table.Section(u"Maker's server", 24);
    table.Add({
        TextKey(u"MakerServer.Host", [](const Scope& s) { return &s.record.MakerServer.Host; }),
        UInt16(u"MakerServer.Port", [](const Scope& s) { return &s.record.MakerServer.Port; }),
        TextKey(u"MakerServer.UpdatesPage",
                [](const Scope& s) { return &s.record.MakerServer.UpdatesPage; }),
    });
}

void AddColours(TableBuilder& table) {
    // A member pointer into ColourProfile, so each entry needs only its name and field.
    struct ColourEntry {
        TextView name;
        Colour ColourProfile::*colour;
    };
    using P = ColourProfile;
    constexpr ColourEntry kKeys[] = {
        {u"Colours.WindowForeground", &P::WindowForeground},
        {u"Colours.WindowBackground", &P::WindowBackground},
        {u"Colours.TextBoxForeground", &P::TextBoxForeground},
        {u"Colours.TextBoxBackground", &P::TextBoxBackground},
        {u"Colours.ListBoxForeground", &P::ListBoxForeground},
        {u"Colours.ListBoxBackground", &P::ListBoxBackground},
        {u"Colours.ListBoxTextBackground", &P::ListBoxTextBackground},
        {u"Colours.ButtonFocusedForeground", &P::ButtonFocusedForeground},
        {u"Colours.ButtonFocusedBackground", &P::ButtonFocusedBackground},
        {u"Colours.ButtonDisabledForeground", &P::ButtonDisabledForeground},
        {u"Colours.ButtonDisabledBackground", &P::ButtonDisabledBackground},
        {u"Colours.ButtonNormalForeground", &P::ButtonNormalForeground},
        {u"Colours.ButtonNormalBackground", &P::ButtonNormalBackground},
    };
    // 32 is the length of the longest colour literal, such as "Colours.ButtonDisabledBackground".
    table.Section(u"Colours", 32);
    for (const ColourEntry& key : kKeys) {
        table.Add({ColourKey(key.name, [colour = key.colour](const Scope& s) {
            return &(s.record.Colours.*colour);
        })});
    }
}

// One block of web interface keys: the prefix, then the suffix padded to 33 characters.
void AddWebInterfaceBlock(TableBuilder& table, TextView prefix,
                          WebInterfaceSettings Settings::*block) {
    using W = WebInterfaceSettings;
    // Builds a locate from a field pointer: s.record.*block selects the web interface block, then
    // .*field selects the field inside it.
    const auto in = [block](auto W::*field) {
        return [block, field](const Scope& s) { return &(s.record.*block.*field); };
    };
    // Only the suffix is padded, and Width(0) keeps Add from padding again, so the value column
    // depends on the prefix: 12 + 33 = 45 for "WebInterface" and 19 + 33 = 52 for
    // "WebInterfaceDynamic".
    const auto key = [prefix](TextView suffix) { return Text(prefix) + Padded(suffix, 33); };
    table.Width(0);
    table.Add({
        YesNo(key(u".Enabled"), in(&W::Enabled)),
        TextKey(key(u".ListeningAddress"), in(&W::ListeningAddress)),
        UInt16(key(u".ListeningPort"), in(&W::ListeningPort)),
        UInt16(key(u".ListeningPortDynamic"), in(&W::ListeningPortDynamic)),
        TextKey(key(u".AccessPasswordHash"), in(&W::AccessPasswordHash)),
        Int(key(u".MaxConnectionsPerIP"), in(&W::MaxConnectionsPerIP)),
        Int(key(u".MaxSimultaneousClients"), in(&W::MaxSimultaneousClients)),
        TextKey(key(u".AllowedHostNames"), in(&W::AllowedHostNames)),
        YesNo(key(u".LoopbackMetricsWithoutPassword"), in(&W::LoopbackMetricsWithoutPassword)),
    });
}

void AddWebInterfaceAndLogTail(TableBuilder& table) {
    // Two blocks with the same suffixes, separated by a blank line; then the Log Tail keys at
    // width 29, the length of "LogTail.WindowPosition.Bottom".
    table.Section(u"HTTP Web Interface", 0);
    AddWebInterfaceBlock(table, u"WebInterface", &Settings::WebInterface);
    table.Add(SettingsBlankLine{});
    AddWebInterfaceBlock(table, u"WebInterfaceDynamic", &Settings::WebInterfaceDynamic);
    table.Section(u"Log Tail dialog", 29);
    table.Add({
        Int(u"LogTail.WindowPosition.Left",
            [](const Scope& s) { return &s.record.LogTailWindowPosition.Left; }),
        Int(u"LogTail.WindowPosition.Right",
            [](const Scope& s) { return &s.record.LogTailWindowPosition.Right; }),
        Int(u"LogTail.WindowPosition.Top",
            [](const Scope& s) { return &s.record.LogTailWindowPosition.Top; }),
        Int(u"LogTail.WindowPosition.Bottom",
            [](const Scope& s) { return &s.record.LogTailWindowPosition.Bottom; }),
        UInt(u"LogTail.WindowState", [](const Scope& s) { return &s.record.LogTailWindowState; }),
        YesNo(u"LogTail.WindowIsVisible",
              [](const Scope& s) { return &s.record.LogTailWindowIsVisible; }),
    });
}

// The order of these calls is the order of lines in a saved file; the PFO records take their place
// under their own banner, between the logging sections and the PFO options dialog.
std::vector<SettingsLine> BuildSettingsTable() {
    TableBuilder table;
    AddHeader(table);
    AddLanguage(table);
    AddWindow(table);
    AddPreferences(table);
    AddLogging(table);
    table.Section(u"Port Forwarding Operations (PFOs)", 0);
    table.Add(SettingsPFORecords{});
    AddPFOOptionsDialog(table);
    AddAdvancedOptionsDialog(table);
    AddFilterDialogs(table);
    AddRangeCreatorAndComments(table);
    AddColours(table);
    AddWebInterfaceAndLogTail(table);
    return table.Take();
}

}  // namespace

const std::vector<SettingsLine>& SettingsTable() {
    // A function-local static, built on the first call with initialization that C++ makes
    // thread-safe; every caller shares the same table for the rest of the program.
    static const std::vector<SettingsLine> table = BuildSettingsTable();
    return table;
}

}  // namespace qf
