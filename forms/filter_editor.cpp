/*
 * Fills the IP filter editor's fields from a PFO and the remembered dialog values, loads and saves
 * filter profiles and the dynamic filter file, and writes edited values back to the PFO.
 * FilterEditorFieldsOf copies the config under ConfigLock and the range lists under FilterLock,
 * one lock at a time, each held only for its copy. CommitAll runs every check that can refuse
 * before anything is written, then commits the dynamic settings, the enable flag and finally the
 * built range lists. Each file action remembers the folder or name it used in recent_, which
 * StoreRecentFilterValues hands back to Settings.
 */
#include "forms/filter_editor.h"

#include <algorithm>

#include "base/text_tools.h"
#include "config/display_formats.h"
#include "config/pfo_limits.h"
#include "config/portable_path.h"
#include "config/product.h"
#include "config/value_codecs.h"
#include "engine/ip_admission.h"
#include "net/address.h"
#include "platform/files.h"

namespace qf {
namespace {

// The extension after the last dot, blanks removed, compared without regard to ASCII case.
bool HasExtension(TextView name, TextView extension) {
    // rfind takes the last dot, so for "a.b.txt" the extension is "txt"; a name without any dot
    // has no extension and never matches.
    const size_t dot = name.rfind(u'.');
    if (dot == TextView::npos) return false;
    Text found;
    // Blanks anywhere in the extension are dropped before comparing, so "list. T XT" matches
    // "txt".
    for (char16_t c : name.substr(dot + 1))
        if (c != u' ' && c != u'\t') found += c;
    return EqualsIgnoringAsciiCase(found, extension);
}

std::vector<Text> FilesWithExtensions(TextView folder, const PathContext& paths,
                                      std::initializer_list<TextView> extensions) {
    std::vector<Text> names;
    // The folder may be a portable path, so it is expanded first; the listed names come back in
    // UTF-8 and are converted to Text before matching.
    for (const std::string& name :
         ListRegularFiles(TextToUtf8(ExpandPortablePath(folder, paths)))) {
        const Text text = Utf8ToText(name);
        if (std::any_of(extensions.begin(), extensions.end(),
                        [&](TextView e) { return HasExtension(text, e); }))
            names.push_back(text);
    }
    return names;
}

// The folder part of a path, without its last separator; empty for a bare name.
Text FolderOf(TextView path) {
    // Either separator counts: "lists\sub/a.txt" gives "lists\sub", and a bare "a.txt" gives an
    // empty folder.
    const size_t slash = path.find_last_of(u"/\\");
    return slash == TextView::npos ? Text() : Text(path.substr(0, slash));
}

}  // namespace

RecentFilterValues RecentFilterValuesOf(const Settings& settings) {
    return {settings.PFOFilterDialog, settings.DTFIPFilterDefaultFolder,
            settings.DTFIPFilterLastFilename};
}

void StoreRecentFilterValues(Settings& settings, const RecentFilterValues& recent) {
    settings.PFOFilterDialog = recent.staticFilter;
    settings.DTFIPFilterDefaultFolder = recent.dynamicFolder;
    settings.DTFIPFilterLastFilename = recent.dynamicFilename;
}

FilterFields StaticFilterFieldsOf(const FilterRanges& lists,
                                  const PFOFilterDialogSettings& recent) {
    FilterFields fields;
    fields.hostName = recent.HostName;
    fields.accept = {recent.SourceIPMustBeFrom, recent.SourceIPMustBeTo, {}};
    fields.reject = {recent.SourceIPMustNotBeFrom, recent.SourceIPMustNotBeTo, {}};
    // A side that has no list keeps an empty ranges vector.
    if (lists.AcceptRanges) fields.accept.ranges = RangeTexts(*lists.AcceptRanges);
    if (lists.RejectRanges) fields.reject.ranges = RangeTexts(*lists.RejectRanges);
    return fields;
}

DynamicFilterFields DynamicFilterFieldsOf(const PFOConfig& config) {
    return {config.EnableDTFIPFilter, config.DTFIPFilePath, FormatIntegerText(config.DTFIPInterval),
            config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate};
}

FilterEditorFields FilterEditorFieldsOf(const PFO& pfo, const RecentFilterValues& recent) {
    FilterEditorFields fields;
    {
        // The config and the filter lists are guarded by separate locks, which are never held
        // together here.
        std::lock_guard lock(pfo.ConfigLock);
        fields.enabled = pfo.config.EnableIPFilter;
        fields.dynamic = DynamicFilterFieldsOf(pfo.config);
    }
    FilterRanges lists;
    {
        std::lock_guard lock(pfo.FilterLock);
        lists = pfo.filters;
    }
    fields.ranges = StaticFilterFieldsOf(lists, recent.staticFilter);
    return fields;
}

int32_t DynamicFilterInterval(TextView typed) {
    // The typed text is read with the default and bounds from the PFO limits, then truncated
    // toward zero by the cast.
    return static_cast<int32_t>(
        ParseDoubleText(typed, kDefaultDTFIPInterval, kMinDTFIPInterval, kMaxDTFIPInterval));
}

void RemoveRange(RangeSide& side, TextView rangeText) {
    // Parsing and formatting again turns the typed text into the stored form, so a range typed
    // differently still finds its entry; only the first equal entry is removed.
    const Text text = FormatRangeText(ParseRangeText(rangeText));
    const auto found = std::find(side.ranges.begin(), side.ranges.end(), text);
    if (found != side.ranges.end()) side.ranges.erase(found);
}

void SelectRange(RangeSide& side, TextView rangeText) {
    const AddressRange range = ParseRangeText(rangeText);
    side.from = FormatAddress(range.low);
    side.to = FormatAddress(range.high);
}

ProfileHeader ProfileHeaderNow(TextView dateTemplate) {
    return {ProductNameAndVersion(), FormatDateTime(dateTemplate)};
}

Text CompleteProfileName(TextView typed, const LocalDateTime& now) {
    // Surrounding blanks and tabs are trimmed; an empty name becomes the current local time in the
    // yyyy-MM-dd_HH.mm.ss.fff pattern.
    Text name = Text(TrimCharacters(typed, u" \t"));
    if (name.empty()) name = FormatDateTime(u"yyyy-MM-dd_HH.mm.ss.fff", now);
    // A name ending in neither QMFP nor txt, in any ASCII case, gets ".QMFP" appended: "lan"
    // becomes "lan.QMFP", while "lan.TXT" is kept.
    if (!HasExtension(name, u"QMFP") && !HasExtension(name, u"txt")) name += u".QMFP";
    return name;
}

bool IsProfileName(TextView name) {
    // Refuses names that could reach outside the profile folder, such as any "..", a lone "." or
    // either separator, as well as characters below 0x20.
    if (name.empty() || name == u"." || name.find(u"..") != TextView::npos) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char16_t c) { return c < 0x20 || c == u'/' || c == u'\\'; });
}

FilterEditor::FilterEditor(EngineState& engine, const TextCatalog& texts, MessageBoxes& boxes,
                           PathContext paths, RecentFilterValues recent)
    : texts_(texts),
      boxes_(boxes),
      paths_(std::move(paths)),
      recent_(std::move(recent)),
      tools_(engine, texts, boxes) {}

Text FilterEditor::ProfileFolder() const {
    // A blank remembered folder falls back to the base folder.
    return IsBlankText(recent_.staticFilter.DefaultFolder) ? paths_.baseFolder
                                                           : recent_.staticFilter.DefaultFolder;
}

std::vector<Text> FilterEditor::ProfileFiles() const {
    return FilesWithExtensions(ProfileFolder(), paths_, {u"QMFP", u"txt"});
}

Text FilterEditor::DynamicFolder() const {
    return IsBlankText(recent_.dynamicFolder) ? paths_.baseFolder : recent_.dynamicFolder;
}

std::vector<Text> FilterEditor::DynamicFiles() const {
    return FilesWithExtensions(DynamicFolder(), paths_, {u"txt"});
}

void FilterEditor::RememberProfileFile(TextView path) {
    recent_.staticFilter.DefaultFolder = FolderOf(path);
    // The whole path, not only the file name, is kept as the last filename.
    recent_.staticFilter.LastFilename = Text(path);
}

void FilterEditor::LoadProfileFile(TextView path) {
    tools_.LoadProfile(fields.ranges, path, paths_);
    RememberProfileFile(path);
}

void FilterEditor::SaveProfileFile(TextView path, const ProfileHeader& header) {
    tools_.SaveProfile(fields.ranges, path, paths_, header);
    RememberProfileFile(path);
}

void FilterEditor::ShowFileResult(bool done, GeneralText failure, TextView name) {
    if (done)
        boxes_.Show({u"+++ " + texts_.General(GeneralText::OperationCompleted) + u" +++",
                     {},
                     MessageTone::Good});
    else
        boxes_.Show({u"--- " + texts_.General(failure) + u": " + Text(name) + u" ---",
                     {},
                     MessageTone::Bad});
}

void FilterEditor::LoadProfileNamed(TextView typedName) {
    const Text name = CompleteProfileName(typedName, LocalNow());
    // A refused name is not read at all, so it reports the same failure as a file that could not
    // be opened.
    const FilterFileReading reading = IsProfileName(name)
                                          ? ReadFilterFileInFolder(ProfileFolder(), name, paths_)
                                          : FilterFileReading{};
    // Only a successful read replaces both range lists and the remembered name; the from and to
    // boxes keep what was typed.
    if (reading.lists) {
        fields.ranges.accept.ranges = RangeTexts(*reading.lists->accept);
        fields.ranges.reject.ranges = RangeTexts(*reading.lists->reject);
        recent_.staticFilter.LastFilename = name;
    }
    ShowFileResult(reading.lists.has_value(), GeneralText::UnableToOpenForReading, name);
}

void FilterEditor::SaveProfileNamed(TextView typedName, const ProfileHeader& header) {
    const Text name = CompleteProfileName(typedName, LocalNow());
    // The check comes first and short-circuits, so a refused name never reaches the writer and is
    // not remembered.
    const bool saved =
        IsProfileName(name) &&
        WriteFilterProfileInFolder(ProfileFolder(), name, paths_,
                                   BuildRangeList(fields.ranges.accept.ranges).get(),
                                   BuildRangeList(fields.ranges.reject.ranges).get(), header);
    if (saved) recent_.staticFilter.LastFilename = name;
    ShowFileResult(saved, GeneralText::UnableToOpenForWriting, name);
}

void FilterEditor::TrialLoadDynamicFile() {
    const Text path = CompletedDynamicPath();
    const FilterFileReading reading = ReadFilterFile(path, paths_);
    if (!reading.lists) return ShowFileResult(false, GeneralText::UnableToOpenForReading, path);
    // Reports how many accept and reject entries the file holds, without installing them.
    boxes_.Show({FormatIntegerText(reading.lists->acceptEntries) + u" " +
                     texts_.Program(ProgramText::PositiveEntriesLoaded) + u"\n" +
                     FormatIntegerText(reading.lists->rejectEntries) + u" " +
                     texts_.Program(ProgramText::NegativeEntriesLoaded),
                 {},
                 MessageTone::Good});
}

Text FilterEditor::CompletedDynamicPath() const {
    Text path = Text(TrimCharacters(fields.dynamic.file, u" \t"));
    if (path.empty()) return path;
    // A bare name is placed in the dynamic folder: "block.txt" with folder "lists" becomes
    // "lists/block.txt".
    if (FolderOf(path).empty()) path = DynamicFolder() + u"/" + path;
    // One trailing dot is dropped, so "lists/block." becomes "lists/block".
    if (path.back() == u'.') path.pop_back();
    return path;
}

bool FilterEditor::RefuseControlCharacters(std::initializer_list<const Text*> texts) {
    // Every given text is checked, and one message covers the whole set.
    const bool refused = std::any_of(texts.begin(), texts.end(),
                                     [](const Text* text) { return HoldsControlCharacter(*text); });
    if (refused)
        boxes_.Show({texts_.Program(ProgramText::ControlCharacterRefused),
                     texts_.General(GeneralText::InvalidValue)});
    return refused;
}

bool FilterEditor::MayCommitStatic() {
    const FilterFields& ranges = fields.ranges;
    return !RefuseControlCharacters({&ranges.hostName, &ranges.accept.from, &ranges.accept.to,
                                     &ranges.reject.from, &ranges.reject.to});
}

FilterRanges FilterEditor::CommitStatic() {
    // Only the host name and the from and to boxes are remembered; the range texts go into the
    // built lists instead.
    PFOFilterDialogSettings& recent = recent_.staticFilter;
    recent.HostName = fields.ranges.hostName;
    recent.SourceIPMustBeFrom = fields.ranges.accept.from;
    recent.SourceIPMustBeTo = fields.ranges.accept.to;
    recent.SourceIPMustNotBeFrom = fields.ranges.reject.from;
    recent.SourceIPMustNotBeTo = fields.ranges.reject.to;
    return {BuildRangeList(fields.ranges.accept.ranges),
            BuildRangeList(fields.ranges.reject.ranges)};
}

bool FilterEditor::CommitDynamic(PFO& pfo) {
    if (RefuseControlCharacters({&fields.dynamic.file})) return false;
    const Text path = CompletedDynamicPath();
    // A missing file is accepted; a path that exists but is not a regular file, such as a folder,
    // is refused before the config changes.
    const PathKind kind = QueryPath(TextToUtf8(ExpandPortablePath(path, paths_))).kind;
    if (!path.empty() && kind != PathKind::Missing && kind != PathKind::RegularFile) {
        ShowFileResult(false, GeneralText::UnableToOpenForReading, path);
        return false;
    }
    {
        std::lock_guard lock(pfo.ConfigLock);
        pfo.config.EnableDTFIPFilter = fields.dynamic.enabled;
        pfo.config.DTFIPFilePath = path;
        pfo.config.DTFIPInterval = DynamicFilterInterval(fields.dynamic.interval);
        pfo.config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate = fields.dynamic.applyToExisting;
    }
    // An empty path leaves the remembered folder and name unchanged.
    if (!path.empty()) {
        recent_.dynamicFolder = FolderOf(path);
        // CompletedDynamicPath gives every non-empty path a folder, so the skipped separator
        // exists: "lists/block.txt" is remembered as folder "lists" and name "block.txt".
        recent_.dynamicFilename = path.substr(recent_.dynamicFolder.size() + 1);
    }
    return true;
}

bool FilterEditor::CommitAll(PFO& pfo) {
    // Both refusals happen before anything is written; if CommitDynamic refuses, the enable flag
    // and the static lists stay as they were.
    if (!MayCommitStatic() || !CommitDynamic(pfo)) return false;
    {
        std::lock_guard lock(pfo.ConfigLock);
        pfo.config.EnableIPFilter = fields.enabled;
    }
    InstallStaticFilters(pfo, CommitStatic());
    return true;
}

void InstallStaticFilters(PFO& pfo, FilterRanges lists) {
    {
        // IndexFilterLists is called only once this lock has been released.
        std::lock_guard lock(pfo.FilterLock);
        std::swap(pfo.filters, lists);
    }
    // `lists` now holds the old lists, released here, outside the lock.
    IndexFilterLists(pfo);
}

}  // namespace qf
