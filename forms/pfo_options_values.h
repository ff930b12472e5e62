#pragma once
// The standard options of a PFO as the options dialog and the options page show and read
// them, and the rules both apply to them: reading typed texts, the extra destination rows, the
// checks with their messages, which fields are usable, and the mapping from and to the
// PFO's configuration.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "base/text_catalog.h"
#include "engine/pfo_config.h"

namespace qf {

struct DestinationRow {
    Text host;
    int32_t port = 0;
};

struct PFOOptionsValues {
    Text localIP;
    int32_t localPort = 0;
    Text olAddress;
    int32_t olPort = 0;
    Text remoteHost;
    int32_t remotePort = 0;
    std::vector<DestinationRow> destinations;  // the extra UDP destinations, in row order
    bool bounce = false;
    Protocol protocol = Protocol::TCP;
    int32_t maxSessions = 0;
    int32_t udpSessionTimeout = 0;
    bool forwardICMPForUDP = false;
    AdvancedOptions advanced;
    bool enableIPFilter = false;
    bool enableDTFIPFilter = false;
};

// At most this many extra destination rows exist.
inline constexpr size_t kMaxDestinationRows = 1000;
// The shortest UDP session inactivity time-out accepted, in milliseconds.
inline constexpr int32_t kMinUDPSessionTimeout = 1000;

// What a number field holding anything but digits with blanks around them reads as: a value
// that every number field's check refuses with that field's range message.
inline constexpr int32_t kUnreadableNumber = -1;
// A number field: digits with blanks around them, or blank for 0; else kUnreadableNumber.
int32_t ReadNumberField(TextView text);
// An address field loses the characters that could break out of a record, a page or a shell
// quote; the remote address also loses a scheme typed in front ("http://" and the like).
Text CleanAddressField(TextView text);
Text CleanRemoteAddressField(TextView text);

PFOOptionsValues OptionsValuesOf(const PFOConfig& config);
// Writes the values into the configuration, cleaning the address texts and leaving out the
// empty destination rows (blank host and port 0). The values must have passed CheckOptionsValues.
void WriteOptionsValues(const PFOOptionsValues& values, PFOConfig& config);

// Appends an empty row; false when kMaxDestinationRows rows exist already.
bool AddDestinationRow(PFOOptionsValues& values);
// Removes row `row` (the ones after it move up); false when there is no such row.
bool RemoveDestinationRow(PFOOptionsValues& values, size_t row);

enum class OptionsField {
    LocalPort,
    LocalIP,
    OLPort,
    OLAddress,
    RemotePort,
    RemoteHost,
    DestinationPort,  // `row` says which
    DestinationHost,
    MaxSessions,
    UDPSessionTimeout,
};

struct FieldRef {
    OptionsField field;
    size_t row = 0;
    bool operator==(const FieldRef&) const = default;
};

struct FieldProblem {
    FieldRef field;
    Text message;
};

// The checks in the order the user is told about them: the numbers' ranges, then the address
// fields (no control character in any, a remote host for TCP without bounce); the first failing
// one with its message (titled by InvalidValueTitle), nothing when every value passes. Empty
// destination rows are not checked: they are left out when the values are written.
std::optional<FieldProblem> CheckOptionsValues(const PFOOptionsValues& values,
                                               const TextCatalog& texts);
Text InvalidValueTitle(const TextCatalog& texts);

// Which fields the user can change, from the protocol and bounce.
struct OptionsEnabling {
    bool remoteHost = true;
    bool udpSessionTimeout = false;
    bool forwardICMPForUDP = false;
    bool addDestination = false;  // the "+" is shown only for UDP
    bool destinationPorts = false;
    bool destinationHosts = false;
    bool operator==(const OptionsEnabling&) const = default;
};
OptionsEnabling EnablingOf(const PFOOptionsValues& values);

// The ICMP forwarding option is offered once the local interface text is one of these
// phrases, in any case.
bool IsICMPRevealPhrase(TextView localIPText);

int CountAdvancedOptions(const AdvancedOptions& options);
// "Advanced options (2)".
Text AdvancedOptionsCaption(const AdvancedOptions& options, const TextCatalog& texts);

}  // namespace qf
