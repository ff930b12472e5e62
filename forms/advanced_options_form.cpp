/*
 * Keeps the advanced options dialog's five flags. OptionFlag maps each option to its field, Toggle
 * writes the checked state through it and returns the warning for address re-use with UDP port
 * binding, and Okay records the values as the last used.
 */
#include "forms/advanced_options_form.h"

#include "forms/pfo_options_commit.h"

namespace qf {

bool& OptionFlag(AdvancedOptions& options, AdvancedOption option) {
    switch (option) {
        case AdvancedOption::Outbound_Bind: return options.Outbound_Bind;
        case AdvancedOption::UDP_Port_Bind: return options.UDP_Port_Bind;
        case AdvancedOption::Address_ReUse: return options.Address_ReUse;
        case AdvancedOption::TCP_NoDelay: return options.TCP_NoDelay;
        // The last case breaks out to the return below, so every path yields a reference.
        case AdvancedOption::TCP_KeepAlive: break;
    }
    return options.TCP_KeepAlive;
}

std::optional<Text> AdvancedOptionsForm::Toggle(AdvancedOption option, bool checked) {
    OptionFlag(values, option) = checked;
    const bool clashing = (option == AdvancedOption::Address_ReUse && values.UDP_Port_Bind) ||
                          (option == AdvancedOption::UDP_Port_Bind && values.Address_ReUse);
    if (checked && clashing) return texts_.Program(ProgramText::ReuseWithPortBind);
    return std::nullopt;
}

const AdvancedOptions& AdvancedOptionsForm::Okay(EngineState& engine) const {
    RememberAdvancedOptions(engine, values);
    return values;
}

}  // namespace qf
