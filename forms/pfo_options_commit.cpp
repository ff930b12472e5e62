/*
 * Turns a confirmed options edit into new defaults and changes to running PFOs. CommitOptionsEdit
 * writes the values into an editing copy of the live PFO and records that copy's configuration and
 * the advanced options as the engine's defaults under PFOListLock. ApplyEditToPFOs then gives each
 * target its own fresh copy through ApplyEditedCopy. The defaults are recorded before any worker
 * starts, so they stand even when applying fails.
 */
#include "forms/pfo_options_commit.h"

#include "engine/lifecycle.h"

namespace qf {

void RememberAsDefaults(EngineState& engine, const PFOConfig& config) {
    std::lock_guard lock(engine.pfos.PFOListLock);
    PFODefaults& defaults = engine.defaults;
    defaults.LocalIP = config.LocalIP;
    defaults.LocalPort = config.LocalPort;
    defaults.OLAddress = config.OLAddress;
    defaults.OLPort = config.OLPort;
    defaults.RemoteHost = config.RemoteHost;
    defaults.RemotePort = config.RemotePort;
    defaults.ExtraRemoteDestinations = config.ExtraRemoteDestinations;
    defaults.CheckBounce = config.Bounce;
    // The protocol is stored as two flags: a TCP configuration sets only CheckTCP, a UDP one only
    // CheckUDP.
    defaults.CheckTCP = config.protocol == Protocol::TCP;
    defaults.CheckUDP = config.protocol == Protocol::UDP;
    defaults.MaxSessions = config.MaxSessions;
    defaults.UDPSessionTimeout = config.UDPSessionTimeout;
    defaults.ForwardICMPForUDP = config.ForwardICMPForUDP;
}

void RememberAdvancedOptions(EngineState& engine, const AdvancedOptions& options) {
    std::lock_guard lock(engine.pfos.PFOListLock);
    engine.defaults.latestAdvancedOptions = options;
}

bool ApplyEditToPFOs(const PFO& edited, const std::vector<PFOPtr>& targets, PFODisplay& display) {
    for (const PFOPtr& target : targets) {
        // Each target gets a fresh copy, so no copy a worker takes is shared with another target.
        PFOPtr copy = CopyPFOForEditing(edited);
        // A note written while the dialog or page was open (from the other side) is kept.
        Text note;
        {
            std::lock_guard lock(target->ConfigLock);
            note = target->config.Note;
        }
        copy->config.Note = std::move(note);
        // Stopping at the first failure leaves the earlier targets edited and the later ones
        // untouched.
        if (!ApplyEditedCopy(target, copy, display)) return false;
    }
    return true;
}

bool CommitOptionsEdit(const PFOPtr& live, const PFOOptionsValues& values, PFODisplay& display) {
    PFOPtr copy = CopyPFOForEditing(*live);
    WriteOptionsValues(values, copy->config);
    RememberAsDefaults(live->engine, copy->config);
    RememberAdvancedOptions(live->engine, values.advanced);
    return ApplyEditToPFOs(*copy, {live}, display);
}

}  // namespace qf
