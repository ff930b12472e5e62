// Any bytes a raw ICMP socket may deliver are parsed without reading out of bounds. An error
// that is accepted becomes a message for the client with valid checksums, and that message,
// delivered in its turn, reads back as the same error about the client's own datagram.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/icmp_message.h"

namespace {

constexpr qf::IPv4Bytes kClient{10, 1, 1, 7};
constexpr qf::IPv4Bytes kLocal{10, 1, 1, 1};
constexpr uint16_t kClientPort = 5555;
constexpr uint16_t kLocalPort = 8053;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The client's message as its own raw socket would deliver it: behind a plain IPv4 header.
std::vector<uint8_t> Delivered(std::span<const uint8_t> message) {
    std::vector<uint8_t> packet(20 + message.size(), 0);
    packet[0] = 0x45;
    packet[3] = static_cast<uint8_t>(packet.size());
    packet[9] = 1;
    std::copy(message.begin(), message.end(), packet.begin() + 20);
    return packet;
}

void CheckClientMessage(const qf::ICMPError& error) {
    const auto message = qf::BuildClientICMPError(error, kClient, kClientPort, kLocal, kLocalPort);
    Check(qf::InternetChecksum(message) == 0);
    Check(qf::InternetChecksum(std::span(message).subspan(8, 20)) == 0);
    const auto again = qf::ParseICMPError(Delivered(message));
    Check(again.has_value());
    Check(again->type == error.type && again->code == error.code);
    Check(again->headerRest == error.headerRest && again->udpLength == error.udpLength);
    Check(again->embeddedSource == kClient && again->embeddedDestination == kLocal);
    Check(again->sourcePort == kClientPort && again->destinationPort == kLocalPort);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the received length, so that a read past it is caught.
    const std::vector<uint8_t> packet(data, data + size);
    const auto error = qf::ParseICMPError(packet);
    if (!error) return 0;
    Check(error->type == 3 || error->type == 4 || error->type == 11);
    Check(error->embeddedHeader[0] == 0x45 && error->embeddedHeader[9] == 17);
    // The datagram in question held at least its own header and a UDP header.
    Check((error->embeddedHeader[2] << 8 | error->embeddedHeader[3]) >= 28);
    CheckClientMessage(*error);
    return 0;
}
