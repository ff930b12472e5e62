/*
 * Backs the options dialog without its widgets. The constructor snapshots the target's
 * configuration into `values` and its static lists into `workingFilters`; the view edits these,
 * and Okay checks them, asks its questions through OptionsPrompts, then writes them into the
 * target. For an edit, the target is a working copy from CopyPFOForEditing, which ApplyEdit later
 * hands to the selected PFOs. For a new PFO, target and edited are the same object. ResolverCheck
 * supplies the interactive address test that Okay runs after the value checks.
 */
#include "forms/pfo_options_form.h"

#include "base/text_tools.h"
#include "engine/lifecycle.h"
#include "forms/filter_editor.h"
#include "forms/pfo_options_commit.h"

namespace qf {

SpecificationCheck ResolverCheck(EngineState& engine) {
    return [&engine](TextView specification) {
        // A reporter makes the resolver look the name up afresh instead of trusting its cache;
        // the question that follows says all there is to say.
        const NameErrorReporter quiet{{}, {}, [](const Text&) {}};
        // An empty result from ResolveHostSpec counts as unresolvable.
        return !engine.resolver
                    .ResolveHostSpec(specification, false,
                                     engine.preferences.EnableMACBasedBinding.load(), nullptr,
                                     &quiet)
                    .empty();
    };
}

PFOOptionsForm::PFOOptionsForm(PFOPtr edited, PFOPtr target, bool isNew, const TextCatalog& texts)
    : edited_(std::move(edited)), target_(std::move(target)), isNew_(isNew), texts_(texts) {
    {
        // The two snapshots take their locks one after the other, so ConfigLock is never held
        // while FilterLock is taken.
        std::lock_guard lock(target_->ConfigLock);
        values = OptionsValuesOf(target_->config);
    }
    std::lock_guard lock(target_->FilterLock);
    workingFilters = target_->filters;
}

PFOOptionsForm PFOOptionsForm::ForNewPFO(PFOPtr pfo, const TextCatalog& texts) {
    return PFOOptionsForm(pfo, pfo, true, texts);
}

PFOOptionsForm PFOOptionsForm::ForEdit(PFOPtr edited, const TextCatalog& texts) {
    PFOPtr copy = CopyPFOForEditing(*edited);
    return PFOOptionsForm(std::move(edited), std::move(copy), false, texts);
}

bool PFOOptionsForm::LocalIPTyped(TextView text) {
    values.localIP = Text(text);
    // Once a reveal phrase has been typed, the flag stays set even after the text changes again.
    if (IsICMPRevealPhrase(text)) icmpShown_ = true;
    return icmpShown_;
}

bool PFOOptionsForm::ConfirmResolvable(OptionsPrompts& prompts, const SpecificationCheck& resolves,
                                       TextView specification) const {
    if (resolves(specification)) return true;
    Text question = texts_.Program(ProgramText::UnresolvableAddress);
    ReplaceAll(question, u"%s", specification);
    return prompts.AskYesNo(InvalidValueTitle(texts_), question);
}

std::optional<FieldRef> PFOOptionsForm::FirstUnconfirmedAddress(
    OptionsPrompts& prompts, const SpecificationCheck& resolves) const {
    // A blank local or outbound address means "any" and always resolves; a blank remote host
    // names no one to forward to.
    auto remoteResolves = [&](TextView host) { return !IsBlankText(host) && resolves(host); };
    // Questions follow field order, and the first one answered No ends the check, so no later
    // field is asked about.
    if (!ConfirmResolvable(prompts, resolves, values.localIP))
        return FieldRef{OptionsField::LocalIP};
    if (!ConfirmResolvable(prompts, resolves, values.olAddress))
        return FieldRef{OptionsField::OLAddress};
    // With bounce, the view disables the remote host and destination hosts, so nothing past the
    // outbound address is asked about.
    if (values.bounce) return std::nullopt;
    if (!ConfirmResolvable(prompts, remoteResolves, values.remoteHost))
        return FieldRef{OptionsField::RemoteHost};
    for (size_t row = 0; row < values.destinations.size(); ++row) {
        if (!ConfirmResolvable(prompts, remoteResolves, values.destinations[row].host))
            return FieldRef{OptionsField::DestinationHost, row};
    }
    return std::nullopt;
}

PFOOptionsForm::OkayResult PFOOptionsForm::Okay(OptionsPrompts& prompts,
                                                const SpecificationCheck& resolves) {
    if (const auto problem = CheckOptionsValues(values, texts_)) {
        prompts.ShowError(InvalidValueTitle(texts_), problem->message);
        return {false, problem->field};
    }
    if (const auto field = FirstUnconfirmedAddress(prompts, resolves)) return {false, field};
    // A new PFO has no sessions to close. A No here returns the default result, which keeps the
    // dialog open with no field to focus.
    if (!isNew_ && edited_->SessionCount > 0 &&
        !prompts.AskYesNo(texts_.Program(ProgramText::CloseSessionsTitle),
                          texts_.Program(ProgramText::CloseSessionsQuestion)))
        return {};
    PFOConfig written;
    {
        std::lock_guard lock(target_->ConfigLock);
        WriteOptionsValues(values, target_->config);
        written = target_->config;
    }
    // The working lists are installed after ConfigLock is released, and the defaults come from the
    // copy `written`, so PFOListLock is never taken under ConfigLock.
    InstallStaticFilters(*target_, workingFilters);
    RememberAsDefaults(target_->engine, written);
    return {true, std::nullopt};
}

bool PFOOptionsForm::ApplyEdit(const std::vector<PFOPtr>& targets, PFODisplay& display) const {
    return ApplyEditToPFOs(*target_, targets, display);
}

}  // namespace qf
