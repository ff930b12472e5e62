/*
 * Picks a session's outbound destination and local binding. A destination either goes back to the
 * client or resolves its host, waiting or not. Only the main destination updates the display
 * texts.
 */
#include "engine/destinations.h"

#include "base/text_tools.h"
#include "engine/engine_state.h"
#include "engine/engine_threads.h"
#include "net/address.h"

namespace qf {

bool SendsToClient(const PFO& pfo, TextView host) { return pfo.config.Bounce || IsBlankText(host); }

namespace {

void ShowResolution(PFO& pfo, const Text& resolved, const Text& detail) {
    std::lock_guard lock(pfo.ResolvedLock);
    // Both texts are cut to kResolutionTextLimit, the same cap the listener resolution applies.
    pfo.resolved.RemoteResolvedText = resolved.substr(0, kResolutionTextLimit);
    pfo.resolved.RemoteResolveDetail = detail.substr(0, kResolutionTextLimit);
}

std::optional<SocketAddress> AddressOf(const Text& resolved, uint16_t port) {
    // A blank resolution means the host named nothing, so no address is made.
    if (resolved.empty()) return std::nullopt;
    SocketAddress address = ParseAddress(resolved, true);
    address.setPort(port);
    return address;
}

// Always has a value; it is optional only to match AddressOf's return type.
std::optional<SocketAddress> ClientAddressAt(const SocketAddress& client, uint16_t port) {
    SocketAddress address = client;
    address.setPort(port);
    return address;
}

}  // namespace

Text ResolveDestinationHost(PFO& pfo, TextView host, bool mainDestination) {
    Text detail;
    const Text resolved = pfo.engine.resolver.ResolveHostSpec(
        host, false, pfo.engine.preferences.EnableMACBasedBinding, &detail);
    if (mainDestination) ShowResolution(pfo, resolved, detail);
    return resolved;
}

std::optional<SocketAddress> DestinationAddress(PFO& pfo, const RemoteDestination& destination,
                                                const SocketAddress& client, bool mainDestination) {
    if (SendsToClient(pfo, destination.host)) return ClientAddressAt(client, destination.port);
    const Text resolved = ResolveDestinationHost(pfo, destination.host, mainDestination);
    return AddressOf(resolved, destination.port);
}

bool DestinationAddressAtOnce(PFO& pfo, const RemoteDestination& destination,
                              const SocketAddress& client, bool mainDestination,
                              std::optional<SocketAddress>& address) {
    if (SendsToClient(pfo, destination.host)) {
        address = ClientAddressAt(client, destination.port);
        return true;
    }
    Text detail;
    const auto resolved = pfo.engine.resolver.ResolveHostSpecAtOnce(
        destination.host, false, pfo.engine.preferences.EnableMACBasedBinding, &detail);
    // Only a lookup could answer, so `address` is left untouched and the display is not updated.
    if (!resolved) return false;
    if (mainDestination) ShowResolution(pfo, *resolved, detail);
    address = AddressOf(*resolved, destination.port);
    return true;
}

bool BindOutbound(PFO& pfo, Socket& socket, const SocketAddress& destination, uint16_t fixedPort,
                  SocketAddress& bindAddress) {
    // Starts as the placeholder, so a PFO that binds nothing still reports an address.
    bindAddress = pfo.PlaceholderOLAddress;
    bool bindWanted = true;
    if (pfo.config.Outbound_Bind) {
        bindAddress = pfo.LocalAddress;
    } else if (IsBlankText(pfo.config.OLAddress)) {
        bindWanted = false;
    } else if (!ResolveOutboundLocal(pfo, bindAddress)) {
        return false;
    }
    if (fixedPort != 0) {
        socket.SetReuseAddress(true);
        if (!bindWanted) {
            // Example: with no OLAddress and fixedPort 5000, the socket binds port 5000 on the
            // interface that routes to the destination; with no route, it binds the unspecified
            // address.
            auto routed = LocalAddressToward(destination);
            bindAddress = routed ? *routed : SocketAddress();
        }
        bindAddress.setPort(fixedPort);
        socket.Bind(bindAddress);
    } else if (bindWanted) {
        // Port 0 lets the system choose the source port on the chosen address.
        bindAddress.setPort(0);
        socket.Bind(bindAddress);
    }
    return true;
}

}  // namespace qf
