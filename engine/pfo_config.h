#pragma once
// What a PFO is set up to do, as one value: everything its text record holds (but the on/off
// state and the static filter lists, which have locks of their own) and what the options,
// advanced and filter dialogs edit. Copied whole: the editing copy, the apply of an edit, the
// creation from the defaults and the record reader and writer all move the entire value.

#include <cstdint>
#include <vector>

#include "base/text.h"

namespace qf {

enum class Protocol : int32_t { TCP = 6, UDP = 17 };

// The five per-PFO socket options that the advanced dialog edits together.
struct AdvancedOptions {
    bool Outbound_Bind = false;
    bool UDP_Port_Bind = false;
    bool Address_ReUse = false;
    bool TCP_NoDelay = false;
    bool TCP_KeepAlive = false;
};

// One extra UDP destination: host specification and port.
struct RemoteDestination {
    Text host;
    uint16_t port = 0;
};

struct PFOConfig {
    Protocol protocol = Protocol::TCP;
    Text LocalIP;
    uint16_t LocalPort = 0;
    Text OLAddress;
    uint16_t OLPort = 0;
    Text RemoteHost;
    uint16_t RemotePort = 0;
    std::vector<RemoteDestination> ExtraRemoteDestinations;
    int32_t MaxSessions = 0;
    bool Bounce = false;
    int32_t UDPSessionTimeout = 0;
    bool ForwardICMPForUDP = false;
    bool Outbound_Bind = false;
    bool UDP_Port_Bind = false;
    bool Address_ReUse = false;
    bool TCP_NoDelay = false;
    bool TCP_KeepAlive = false;
    bool EnableIPFilter = false;
    bool EnableDTFIPFilter = false;
    Text DTFIPFilePath;
    int32_t DTFIPInterval = 10000;
    bool DTFIPFilter_ApplyToExistingConnectionsOnUpdate = false;
    Text Note;

    AdvancedOptions advancedOptions() const {
        return {Outbound_Bind, UDP_Port_Bind, Address_ReUse, TCP_NoDelay, TCP_KeepAlive};
    }
    void setAdvancedOptions(const AdvancedOptions& o) {
        Outbound_Bind = o.Outbound_Bind;
        UDP_Port_Bind = o.UDP_Port_Bind;
        Address_ReUse = o.Address_ReUse;
        TCP_NoDelay = o.TCP_NoDelay;
        TCP_KeepAlive = o.TCP_KeepAlive;
    }
};

}  // namespace qf
