/*
 * Converts between a PFO's configuration and the option values the dialog and page edit, and
 * decides whether those values may be written. OptionsValuesOf copies the configuration out as it
 * is. CheckOptionsValues runs the range checks, then the address checks, and reports only the
 * first problem. WriteOptionsValues cleans the address texts, clamps the ports and drops empty
 * destination rows on the way back in. The remaining helpers answer the view's questions: field
 * enabling, the ICMP reveal phrases and the advanced-options caption.
 */
#include "forms/pfo_options_values.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/text_tools.h"
#include "config/value_codecs.h"

namespace qf {
namespace {

constexpr int32_t kHighestPort = 65535;

// 0 is excluded because local, remote and destination ports must name a real port; only the
// outbound port accepts 0, and it is checked separately.
bool IsPort(int32_t value) { return value >= 1 && value <= kHighestPort; }

bool IsEmptyRow(const DestinationRow& row) { return IsBlankText(row.host) && row.port == 0; }

// Clamping keeps the cast from wrapping: -1 becomes 0, and 70000 becomes 65535 rather than 4464.
uint16_t AsPort(int32_t value) { return static_cast<uint16_t>(std::clamp(value, 0, kHighestPort)); }

struct ProblemMaker {
    const TextCatalog& texts;
    // `row` matters only for destination fields; every other field takes the default 0.
    FieldProblem operator()(OptionsField field, ProgramText message, size_t row = 0) const {
        return FieldProblem{{field, row}, texts.Program(message)};
    }
};

}  // namespace

int32_t ReadNumberField(TextView text) {
    const TextView digits = TrimCharacters(text, kBlankCharacters);
    // A blank field reads as 0, which IsPort refuses for the required ports and the MaxSessions
    // check refuses as well.
    if (digits.empty()) return 0;
    // Signs and inner blanks count as unreadable, so "-5" and "1 000" both read as
    // kUnreadableNumber.
    if (digits.find_first_not_of(u"0123456789") != TextView::npos) return kUnreadableNumber;
    return ParseIntegerText(digits, 0, 0, std::numeric_limits<int32_t>::max());
}

Text CleanAddressField(TextView text) { return RemoveCharacters(text, u"<>\\\"'?"); }

Text CleanRemoteAddressField(TextView text) {
    Text cleaned = CleanAddressField(text);
    for (TextView scheme : {u"ftp://", u"http://", u"https://"}) ReplaceAll(cleaned, scheme, u"");
    return cleaned;
}

PFOOptionsValues OptionsValuesOf(const PFOConfig& config) {
    PFOOptionsValues values;
    values.localIP = config.LocalIP;
    values.localPort = config.LocalPort;
    values.olAddress = config.OLAddress;
    values.olPort = config.OLPort;
    values.remoteHost = config.RemoteHost;
    values.remotePort = config.RemotePort;
    for (const RemoteDestination& destination : config.ExtraRemoteDestinations)
        values.destinations.push_back({destination.host, destination.port});
    values.bounce = config.Bounce;
    values.protocol = config.protocol;
    values.maxSessions = config.MaxSessions;
    values.udpSessionTimeout = config.UDPSessionTimeout;
    values.forwardICMPForUDP = config.ForwardICMPForUDP;
    values.advanced = config.advancedOptions();
    values.enableIPFilter = config.EnableIPFilter;
    values.enableDTFIPFilter = config.EnableDTFIPFilter;
    return values;
}

void WriteOptionsValues(const PFOOptionsValues& values, PFOConfig& config) {
    config.LocalIP = CleanAddressField(values.localIP);
    config.LocalPort = AsPort(values.localPort);
    config.OLAddress = CleanAddressField(values.olAddress);
    config.OLPort = AsPort(values.olPort);
    config.RemoteHost = CleanRemoteAddressField(values.remoteHost);
    config.RemotePort = AsPort(values.remotePort);
    // Cleared first so that rows removed in the dialog disappear from the configuration instead of
    // lingering.
    config.ExtraRemoteDestinations.clear();
    for (const DestinationRow& row : values.destinations)
        if (!IsEmptyRow(row))
            config.ExtraRemoteDestinations.push_back(
                {CleanRemoteAddressField(row.host), AsPort(row.port)});
    config.protocol = values.protocol;
    config.MaxSessions = values.maxSessions;
    config.Bounce = values.bounce;
    config.UDPSessionTimeout = values.udpSessionTimeout;
    config.ForwardICMPForUDP = values.forwardICMPForUDP;
    config.setAdvancedOptions(values.advanced);
    config.EnableIPFilter = values.enableIPFilter;
    config.EnableDTFIPFilter = values.enableDTFIPFilter;
}

bool AddDestinationRow(PFOOptionsValues& values) {
    // The limit is checked before appending, so the list never grows past kMaxDestinationRows.
    if (values.destinations.size() >= kMaxDestinationRows) return false;
    values.destinations.emplace_back();
    return true;
}

bool RemoveDestinationRow(PFOOptionsValues& values, size_t row) {
    if (row >= values.destinations.size()) return false;
    // The cast is needed because iterator arithmetic takes a signed difference; `row` is already
    // known to be in range.
    values.destinations.erase(values.destinations.begin() + static_cast<ptrdiff_t>(row));
    return true;
}

namespace {

std::optional<FieldProblem> CheckRanges(const PFOOptionsValues& values, const TextCatalog& texts) {
    const ProblemMaker problem{texts};
    if (values.maxSessions <= 0)
        return problem(OptionsField::MaxSessions, ProgramText::MaxSessionsZero);
    // Only a UDP PFO uses the time-out, yet text that is no number is refused for any.
    if ((values.protocol == Protocol::UDP && values.udpSessionTimeout < kMinUDPSessionTimeout) ||
        values.udpSessionTimeout < 0)
        return problem(OptionsField::UDPSessionTimeout, ProgramText::UDPTimeoutTooShort);
    if (!IsPort(values.localPort))
        return problem(OptionsField::LocalPort, ProgramText::LocalPortRange);
    // 0 lets the system choose the outbound port.
    if (values.olPort < 0 || values.olPort > kHighestPort)
        return problem(OptionsField::OLPort, ProgramText::OLPortRange);
    if (!IsPort(values.remotePort))
        return problem(OptionsField::RemotePort, ProgramText::RemotePortRange);
    // A row left empty is refused too: it may stand for a destination the user meant to type.
    for (size_t row = 0; row < values.destinations.size(); ++row) {
        const DestinationRow& destination = values.destinations[row];
        if (!IsPort(destination.port))
            return problem(OptionsField::DestinationPort, ProgramText::RemotePortRange, row);
    }
    return std::nullopt;
}

// Every address field is written into the settings file and shown on pages and in the log.
std::optional<FieldProblem> CheckAddresses(const PFOOptionsValues& values,
                                           const TextCatalog& texts) {
    const ProblemMaker problem{texts};
    const std::pair<OptionsField, const Text*> fields[] = {
        {OptionsField::LocalIP, &values.localIP},
        {OptionsField::OLAddress, &values.olAddress},
        {OptionsField::RemoteHost, &values.remoteHost}};
    for (const auto& [field, text] : fields)
        if (HoldsControlCharacter(*text))
            return problem(field, ProgramText::ControlCharacterRefused);
    for (size_t row = 0; row < values.destinations.size(); ++row)
        if (HoldsControlCharacter(values.destinations[row].host))
            return problem(OptionsField::DestinationHost, ProgramText::ControlCharacterRefused,
                           row);
    // Only TCP without bounce needs a remote host here; a blank one for UDP passes this check.
    if (values.protocol == Protocol::TCP && !values.bounce && IsBlankText(values.remoteHost))
        return problem(OptionsField::RemoteHost, ProgramText::RemoteHostMissing);
    return std::nullopt;
}

}  // namespace

std::optional<FieldProblem> CheckOptionsValues(const PFOOptionsValues& values,
                                               const TextCatalog& texts) {
    // Ranges are reported before addresses, so a bad port hides a control character in a host
    // until the port is corrected.
    if (auto problem = CheckRanges(values, texts)) return problem;
    return CheckAddresses(values, texts);
}

Text InvalidValueTitle(const TextCatalog& texts) {
    return texts.General(GeneralText::InvalidValue);
}

OptionsEnabling EnablingOf(const PFOOptionsValues& values) {
    const bool udp = values.protocol == Protocol::UDP;
    // With bounce, the remote host is off for both protocols; extra destination hosts need UDP
    // without bounce, while their ports stay usable with bounce on.
    return {.remoteHost = !values.bounce,
            .udpSessionTimeout = udp,
            .forwardICMPForUDP = udp,
            .addDestination = udp,
            .destinationPorts = udp,
            .destinationHosts = udp && !values.bounce};
}

bool IsICMPRevealPhrase(TextView localIPText) {
    static constexpr std::array<TextView, 6> kPhrases = {
        u"show icmp option", u"icmp please", u"let me relay icmp",
        u"icmpforudp",       u"expert mode", u"i know what i'm doing"};
    // The whole text must match with only ASCII case ignored, so a phrase with blanks around it is
    // not recognised.
    return std::any_of(kPhrases.begin(), kPhrases.end(), [&](TextView phrase) {
        return EqualsIgnoringAsciiCase(localIPText, phrase);
    });
}

int CountAdvancedOptions(const AdvancedOptions& options) {
    // Each set flag adds 1, so the count runs from 0 to 5.
    return int(options.Outbound_Bind) + int(options.UDP_Port_Bind) + int(options.Address_ReUse) +
           int(options.TCP_NoDelay) + int(options.TCP_KeepAlive);
}

Text AdvancedOptionsCaption(const AdvancedOptions& options, const TextCatalog& texts) {
    return texts.Program(ProgramText::ColumnAdvancedOptions) + u" (" +
           FormatIntegerText(CountAdvancedOptions(options)) + u")";
}

}  // namespace qf
