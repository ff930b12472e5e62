#pragma once
// The advanced options dialog without widgets: the five socket options of the PFO being edited,
// the warning about address re-use together with UDP port binding, and what Okay keeps.

#include <optional>

#include "base/text_catalog.h"
#include "engine/engine_state.h"

namespace qf {

enum class AdvancedOption {
    Outbound_Bind,
    UDP_Port_Bind,
    Address_ReUse,
    TCP_NoDelay,
    TCP_KeepAlive
};

bool& OptionFlag(AdvancedOptions& options, AdvancedOption option);

class AdvancedOptionsForm {
  public:
    AdvancedOptionsForm(const AdvancedOptions& options, const TextCatalog& texts)
        : values(options), texts_(texts) {}

    AdvancedOptions values;

    // A box was (un)checked; the warning to show, when checking one of the two options that do
    // not go well together while the other is checked (both stay checked).
    std::optional<Text> Toggle(AdvancedOption option, bool checked);
    // Okay: the values also become the advanced options last used.
    const AdvancedOptions& Okay(EngineState& engine) const;

  private:
    const TextCatalog& texts_;
};

}  // namespace qf
