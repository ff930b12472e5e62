#pragma once
// The IP filter editor that the desktop's two filter dialogs and the web filter page share: the
// fields they show and where those start from, the tools beyond FilterTools (removing a range,
// profiles inside the profile folder, the dynamic filter file's trial load), the status texts
// the tools give, and what Okay commits. Nothing reaches the PFO before Okay.
//
// One editor serves one dialog or one request, on that thread; Commit takes the PFO's locks.

#include <initializer_list>
#include <optional>
#include <vector>

#include "config/filter_tools.h"
#include "config/settings.h"
#include "engine/pfo.h"
#include "platform/local_time.h"

namespace qf {

// What the editor remembers between uses: the filter dialogs' settings.
struct RecentFilterValues {
    PFOFilterDialogSettings staticFilter;  // resolver field, bound fields, profile folder
    Text dynamicFolder;                    // the folder of the last dynamic filter file
    Text dynamicFilename;
    bool operator==(const RecentFilterValues&) const = default;
};
RecentFilterValues RecentFilterValuesOf(const Settings& settings);
void StoreRecentFilterValues(Settings& settings, const RecentFilterValues& recent);

struct DynamicFilterFields {
    bool enabled = false;  // EnableDTFIPFilter
    Text file;             // DTFIPFilePath as typed
    Text interval;         // DTFIPInterval in milliseconds, as typed
    bool applyToExisting = false;
};

struct FilterEditorFields {
    bool enabled = false;  // EnableIPFilter
    FilterFields ranges;
    DynamicFilterFields dynamic;
};

// Both lists as range texts, with the resolver and bound fields last used.
FilterFields StaticFilterFieldsOf(const FilterRanges& lists, const PFOFilterDialogSettings& recent);
DynamicFilterFields DynamicFilterFieldsOf(const PFOConfig& config);
// Everything the PFO has now. Takes ConfigLock, then FilterLock.
FilterEditorFields FilterEditorFieldsOf(const PFO& pfo, const RecentFilterValues& recent);

// The interval Okay stores: kDefaultDTFIPInterval when the text reads as nothing, else the
// typed milliseconds kept within kMinDTFIPInterval to kMaxDTFIPInterval.
int32_t DynamicFilterInterval(TextView typed);

// Removes the listed range that `rangeText` stands for ("low - high", "low-high"); nothing
// when none is listed.
void RemoveRange(RangeSide& side, TextView rangeText);

// Puts the bounds of a listed range ("low - high") into the side's From and To fields.
void SelectRange(RangeSide& side, TextView rangeText);

// The header of a profile written now, the date in the user's format.
ProfileHeader ProfileHeaderNow(TextView dateTemplate);

// A profile name for the profile folder: blank becomes the time-stamped name
// "yyyy-MM-dd_HH.mm.ss.fff.QMFP"; ".QMFP" is added unless the extension is "QMFP" or "txt".
Text CompleteProfileName(TextView typed, const LocalDateTime& now);
// Only one path element names a profile: no "/", "\", "..", NUL or control character.
bool IsProfileName(TextView name);

class FilterEditor {
  public:
    FilterEditor(EngineState& engine, const TextCatalog& texts, MessageBoxes& boxes,
                 PathContext paths, RecentFilterValues recent);

    // The views write what the user typed here before each tool and draw it afterwards.
    FilterEditorFields fields;

    // The tools of FilterTools, on `fields.ranges`.
    FilterTools& Tools() { return tools_; }

    // The folder that profiles are listed, loaded and saved in: the one last used, else the
    // base folder.
    Text ProfileFolder() const;
    // The ".QMFP" and ".txt" files there.
    std::vector<Text> ProfileFiles() const;
    // The folder the dynamic filter file is completed with and its ".txt" files.
    Text DynamicFolder() const;
    std::vector<Text> DynamicFiles() const;

    // Profiles at a path the user chose in a file dialog; FilterTools reports failures. The
    // file's folder becomes the profile folder.
    void LoadProfileFile(TextView path);
    void SaveProfileFile(TextView path, const ProfileHeader& header);

    // Profiles by name inside ProfileFolder, reporting to the boxes in the status-line form:
    // "+++ done +++" or "--- unable to read/write: name ---".
    void LoadProfileNamed(TextView typedName);
    void SaveProfileNamed(TextView typedName, const ProfileHeader& header);
    // Reads the dynamic filter file as a trial and shows how many entries of each sign it
    // holds; the lists being edited and the PFO stay as they are.
    void TrialLoadDynamicFile();

    // The path Okay stores: blank stays blank; a bare name goes into the folder last used for
    // dynamic filter files, else the base folder; a trailing "." is removed.
    Text CompletedDynamicPath() const;

    // Whether Okay of the static filter dialog may commit: false, with a message, when the
    // resolver or a bound field, which are remembered, holds a control character.
    bool MayCommitStatic();
    // Okay of the static filter dialog, once MayCommitStatic agreed: the edited lists, and the
    // resolver and bound fields remembered.
    FilterRanges CommitStatic();
    // Okay of the dynamic filter dialog: the four settings go into the PFO (under ConfigLock)
    // and the file's folder and name are remembered. Refused, with a message, when the path
    // holds a control character or names something other than a regular file.
    bool CommitDynamic(PFO& pfo);
    // Okay of the filter page: both of the above; the enable switch and the lists replace the
    // PFO's own, also while it runs.
    bool CommitAll(PFO& pfo);

    const RecentFilterValues& Recent() const { return recent_; }

  private:
    void RememberProfileFile(TextView path);
    void ShowFileResult(bool done, GeneralText failure, TextView name);
    bool RefuseControlCharacters(std::initializer_list<const Text*> texts);

    const TextCatalog& texts_;
    MessageBoxes& boxes_;
    PathContext paths_;
    RecentFilterValues recent_;
    FilterTools tools_;
};

// Replaces the PFO's static lists; the old ones are released after FilterLock is.
void InstallStaticFilters(PFO& pfo, FilterRanges lists);

}  // namespace qf
