#pragma once
// The options dialog without widgets: one PFO being created or edited, the values its fields
// show, the working static filter lists, the hidden ICMP option, and Okay's checks in their
// order with the questions it asks. The view draws `values` and forwards every change.
//
// Main-window thread only. A new PFO is written directly; an edit writes a working copy, which
// ApplyEdit hands to the selected PFOs.

#include <functional>
#include <optional>
#include <vector>

#include "engine/engine_state.h"
#include "engine/pfo_display.h"
#include "forms/pfo_options_values.h"

namespace qf {

// The questions and messages of Okay; the desktop shows boxes.
class OptionsPrompts {
  public:
    virtual ~OptionsPrompts() = default;
    virtual void ShowError(TextView title, TextView text) = 0;
    virtual bool AskYesNo(TextView title, TextView text) = 0;
};

// Whether a host specification stands for an address now; the interactive dialog resolves
// afresh (tests substitute their own answers).
using SpecificationCheck = std::function<bool(TextView specification)>;
SpecificationCheck ResolverCheck(EngineState& engine);

class PFOOptionsForm {
  public:
    // `pfo` was just created and is not in the list yet: Okay writes into it.
    static PFOOptionsForm ForNewPFO(PFOPtr pfo, const TextCatalog& texts);
    // `edited` is the first selected PFO; Okay writes into a working copy of it.
    static PFOOptionsForm ForEdit(PFOPtr edited, const TextCatalog& texts);

    bool IsNew() const { return isNew_; }
    // The PFO that the advanced and text-file filter dialogs edit directly: the new PFO or the
    // working copy.
    PFO& Target() const { return *target_; }

    PFOOptionsValues values;
    FilterRanges workingFilters;  // replaced when the filter dialog is confirmed

    // The local interface field changed; true once the ICMP option is to be shown (it stays).
    bool LocalIPTyped(TextView text);
    bool ICMPOptionShown() const { return icmpShown_; }
    OptionsEnabling Enabling() const { return EnablingOf(values); }
    Text AdvancedCaption() const { return AdvancedOptionsCaption(values.advanced, texts_); }

    struct OkayResult {
        bool close = false;
        std::optional<FieldRef> focus;  // when the dialog stays open
    };
    // CheckOptionsValues, then a question for each specification that does not resolve, then,
    // for a PFO with sessions, whether to close them; on success the values (and working
    // filters) are written into the target and remembered as the defaults of new PFOs.
    OkayResult Okay(OptionsPrompts& prompts, const SpecificationCheck& resolves);

    // After an Okay that closed an edit: the working copy to every target. False when a worker
    // could not be started (the caller says "Unable to create StopperStarterThread()").
    bool ApplyEdit(const std::vector<PFOPtr>& targets, PFODisplay& display) const;

  private:
    PFOOptionsForm(PFOPtr edited, PFOPtr target, bool isNew, const TextCatalog& texts);
    bool ConfirmResolvable(OptionsPrompts& prompts, const SpecificationCheck& resolves,
                           TextView specification) const;
    std::optional<FieldRef> FirstUnconfirmedAddress(OptionsPrompts& prompts,
                                                    const SpecificationCheck& resolves) const;

    PFOPtr edited_;
    PFOPtr target_;
    bool isNew_;
    const TextCatalog& texts_;
    bool icmpShown_ = false;
};

}  // namespace qf
