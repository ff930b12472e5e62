/*
 * Turns the template PFO into a series of records. Each copy gets every port raised by its index,
 * the records are joined and handed to the paste callback, and then the template's own
 * configuration is put back. Close writes the count and the template's record text to the
 * settings, and the constructor reads them back.
 */
#include "ui/range_creator.h"

#include <algorithm>

#include "base/string_ids.h"
#include "base/text_tools.h"
#include "config/pfo_record.h"
#include "config/value_codecs.h"

namespace qf {
namespace {

constexpr int32_t kHighestPort = 65535;

Text PortRange(int32_t first, int32_t count) {
    return FormatIntegerText(first) + u" -- " + FormatIntegerText(first + count - 1);
}

// The ports a record of the series gets: all of the template's, `step` higher.
void ShiftPorts(PFOConfig& config, int32_t step) {
    config.LocalPort = uint16_t(config.LocalPort + step);
    config.RemotePort = uint16_t(config.RemotePort + step);
    // Extra destination ports of zero stay zero. The uint16_t casts would wrap past 65535, which
    // CreatePFOs avoids by shortening the series.
    for (RemoteDestination& destination : config.ExtraRemoteDestinations)
        if (destination.port != 0) destination.port = uint16_t(destination.port + step);
}

// The largest port in the configuration, extra destinations included; it bounds how far the series
// can count up.
int32_t HighestPort(const PFOConfig& config) {
    int32_t highest = std::max(config.LocalPort, config.RemotePort);
    for (const RemoteDestination& destination : config.ExtraRemoteDestinations)
        highest = std::max<int32_t>(highest, destination.port);
    return highest;
}

}  // namespace

RangeCreatorDlg::RangeCreatorDlg(EngineState& engine, Settings& settings, const TextCatalog& texts,
                                 UserPrompts& prompts, Paste paste)
    : engine_(engine),
      settings_(settings),
      texts_(texts),
      prompts_(prompts),
      paste_(std::move(paste)),
      template_(CreatePFO(engine)),
      count_(std::clamp(settings.RangeCreatorPortCount, kMinCount, kMaxCount)),
      configured_(!IsBlankText(settings.RangeCreatorPFOText)) {
    // Without a saved record the template stays the new PFO from CreatePFO, and Configured() is
    // false.
    if (configured_)
        ParsePFORecord(*template_, settings.RangeCreatorPFOText, kCurrentRecordVersion);
}

Text RangeCreatorDlg::TemplateText() const { return WritePFORecord(*template_); }

void RangeCreatorDlg::SetCount(int32_t count) { count_ = std::clamp(count, kMinCount, kMaxCount); }

Text RangeCreatorDlg::LocalRange() const {
    std::lock_guard lock(template_->ConfigLock);
    // PortRange gives the last port as first + count - 1, so local port 8000 and a count of 5 read
    // "8000 -- 8004".
    return PortRange(template_->config.LocalPort, count_);
}

Text RangeCreatorDlg::RemoteRange() const {
    std::lock_guard lock(template_->ConfigLock);
    return PortRange(template_->config.RemotePort, count_);
}

int RangeCreatorDlg::CreatePFOs() {
    PFOConfig original;
    {
        std::lock_guard lock(template_->ConfigLock);
        original = template_->config;
    }
    // A port past 65535 would wrap to a low port nobody asked for.
    const int32_t count = std::min(count_, kHighestPort - HighestPort(original) + 1);
    Text records;
    for (int32_t i = 0; i < count; ++i) {
        {
            std::lock_guard lock(template_->ConfigLock);
            // Each record starts again from the saved original, so the shifts do not add up.
            template_->config = original;
            ShiftPorts(template_->config, i);
        }
        records += u"\r\n" + WritePFORecord(*template_);
    }
    {
        std::lock_guard lock(template_->ConfigLock);
        // Restores the template's own ports after the last record.
        template_->config = original;
    }
    const int added = count > 0 ? paste_(records) : 0;
    // A paste that adds nothing reports the general error.
    if (added > 0)
        prompts_.ShowMessage(texts_.General(GeneralText::Success),
                             texts_.Program(ProgramText::PFOsCreated), MessageIcon::Information);
    else
        prompts_.ShowMessage(texts_.General(GeneralText::Failure),
                             texts_.General(GeneralText::ErrorOccurred), MessageIcon::Error);
    return added;
}

void RangeCreatorDlg::Close() {
    settings_.RangeCreatorPortCount = count_;
    settings_.RangeCreatorPFOText = TemplateText();
}

}  // namespace qf
