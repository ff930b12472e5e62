/*
 * Reloads the settings file into a running program. ReloadSettingsFile parses the file into fresh
 * objects, refusing control characters and, through RefusalPrompts, a foreign or newer file. On
 * success it copies the settings and hands both PFO lists to PFOReconciler. The reconciler pairs
 * PFOs by protocol, lowercased local IP and local port, then edits, starts or stops the paired
 * ones, deletes unpaired live ones and pastes the new ones. DescribeReload turns the counts or the
 * refusal into one log line.
 */
#include "app/settings_reload.h"

#include <fmt/format.h>

#include "base/text_tools.h"
#include "config/pfo_record.h"
#include "config/text_files.h"
#include "engine/lifecycle.h"
#include "platform/files.h"

namespace qf {
namespace {

// Headless the loader's messages only say why the file was refused. The foreign-file message
// promises the defaults, which is what a start does; a reload keeps what runs.
class RefusalPrompts : public SettingsPrompts {
  public:
    void ShowForeignFile(TextView, TextView) override {
        refusal = u"not from this program, or not a settings file";
    }
    bool AskLoadNewerFile(TextView, TextView text) override {
        refusal = Text(text);
        return false;
    }
    Text refusal;
};

struct MatchKey {
    Protocol protocol;
    Text localIP;
    uint16_t localPort;
    bool operator==(const MatchKey&) const = default;
};

MatchKey KeyOf(const PFO& pfo) {
    std::lock_guard lock(pfo.ConfigLock);
    // Read under the PFO's ConfigLock. The IP is lowercased, so a difference in case alone does
    // not break a pairing.
    return {pfo.config.protocol, AsciiLowerText(pfo.config.LocalIP), pfo.config.LocalPort};
}

// The record without its on/off field: what an edit changes.
Text ConfigurationRecord(const PFO& pfo) {
    Text record = WritePFORecord(pfo);
    // The state is the third tab-separated field; only its text is erased and its tabs stay.
    // Example: "A\tB\t1\tC" becomes "A\tB\t\tC".
    const size_t stateStart = record.find(u'\t', record.find(u'\t') + 1) + 1;
    record.erase(stateStart, record.find(u'\t', stateStart) - stateStart);
    return record;
}

class PFOReconciler {
  public:
    PFOReconciler(EngineState& engine, MainWindowController& window, PFODisplay& workers,
                  ReloadOutcome& outcome)
        : engine_(engine), window_(window), workers_(workers), outcome_(outcome) {}

    // Compared with what earlier edits and reloads asked for, even where their workers have
    // not yet changed the PFO; a PFO whose deletion was asked is gone already.
    void Apply(const std::vector<PFOPtr>& all, const std::vector<PFOPtr>& wanted) {
        std::vector<PFOPtr> live;
        std::vector<std::shared_ptr<const PFO>> asked;
        for (const PFOPtr& pfo : all) {
            // Skipped PFOs can neither be paired nor be deleted a second time.
            if (pfo->DeletionAsked) continue;
            live.push_back(pfo);
            // Pairing and comparing use the last asked configuration, not the configuration the
            // PFO currently has.
            asked.push_back(LastAskedConfiguration(pfo));
        }
        std::vector<bool> paired(live.size(), false);
        Text added;
        for (const PFOPtr& want : wanted) {
            const MatchKey key = KeyOf(*want);
            size_t i = 0;
            while (i < live.size() && (paired[i] || KeyOf(*asked[i]) != key)) ++i;
            if (i == live.size()) {
                // New PFOs are gathered as records, each led by CRLF, and pasted in one call after
                // the deletions.
                added += u"\r\n" + WritePFORecord(*want);
                ++outcome_.added;
                continue;
            }
            paired[i] = true;
            Update(live[i], *asked[i], *want);
        }
        for (size_t i = 0; i < live.size(); ++i) {
            if (paired[i]) continue;
            DeletePFO(live[i], window_);
            ++outcome_.removed;
        }
        if (!added.empty()) window_.PastePFOText(added);
    }

  private:
    void Update(const PFOPtr& live, const PFO& asked, const PFO& want) {
        // A configuration difference, ignoring on/off, goes through an edited copy. A difference
        // only in on/off just asks for a start or stop, and anything else counts as unchanged.
        if (ConfigurationRecord(asked) != ConfigurationRecord(want)) {
            PFOPtr copy = CreatePFO(engine_);
            CopyPFOConfiguration(*copy, want);
            // The edit worker follows the wish it finds when it ends.
            live->Enabled = want.Enabled.load();
            ApplyEditedCopy(live, copy, workers_);
            ++outcome_.changed;
        } else if (live->Enabled != want.Enabled) {
            want.Enabled ? RequestStart(*live, workers_) : RequestStop(*live, workers_);
            ++outcome_.changed;
        } else {
            ++outcome_.unchanged;
        }
    }

    EngineState& engine_;
    MainWindowController& window_;
    PFODisplay& workers_;
    ReloadOutcome& outcome_;
};

}  // namespace

ReloadOutcome ReloadSettingsFile(TextView path, const SettingsLoadOptions& options,
                                 Settings& settings, EngineState& engine, const TextCatalog& texts,
                                 MainWindowController& window, PFODisplay& workers) {
    ReloadOutcome outcome;
    // The read is limited to kMaxTextFileBytes. On failure nothing running changes, and the file's
    // read result is reported.
    const auto bytes = ReadRegularFile(TextToUtf8(path), kMaxTextFileBytes);
    if (!bytes) {
        outcome.file = ResultOfUnreadFile(path);
        outcome.why = u"cannot read " + Text(path);
        return outcome;
    }
    Settings fresh;
    EngineState read;
    // Defaults go into separate objects, so nothing running changes until the file has been
    // accepted.
    ApplyLoadTimeDefaults(fresh, read, texts);
    RefusalPrompts prompts;
    SettingsLoadOptions refusing = options;
    // Control characters are refused on every reload, whatever the caller's options say.
    refusing.refuseControlCharacters = true;
    outcome.file = LoadSettingsContent(*bytes, fresh, read, texts, refusing, prompts);
    if (outcome.file == SettingsLoadResult::ControlCharacters)
        prompts.refusal = u"a line holds a control character other than a tab";
    if (!TookIn(outcome.file)) {
        outcome.why = Text(path) + u": " +
                      (prompts.refusal.empty() ? Text(u"no settings in it") : prompts.refusal);
        // Line breaks in the reason become spaces, so the log stays one line.
        ReplaceAll(outcome.why, u"\r\n", u" ");
        return outcome;
    }
    CopySettings(fresh, read, settings, engine);
    PFOReconciler(engine, window, workers, outcome)
        .Apply(engine.pfos.Snapshot(), read.pfos.Snapshot());
    // The parsed PFOs are removed from the scratch state. Additions travel as pasted text, and
    // edits as copies made with CreatePFO.
    read.pfos.RemoveAll();
    outcome.applied = true;
    return outcome;
}

std::string DescribeReload(const ReloadOutcome& outcome) {
    // Example: "Settings not reloaded: /x: no settings in it; the running settings are kept".
    if (!outcome.applied)
        return "Settings not reloaded: " + TextToUtf8(outcome.why) +
               "; the running settings are kept";
    return fmt::format("Settings reloaded: {} PFOs changed, {} added, {} removed, {} unchanged",
                       outcome.changed, outcome.added, outcome.removed, outcome.unchanged);
}

}  // namespace qf
