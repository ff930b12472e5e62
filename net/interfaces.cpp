/*
 * Turns the adapter list into one entry per adapter address, with IPv4 entries before IPv6 ones.
 * Each entry carries a zero-padded eight-byte MAC, truncated name and status texts, and a
 * description "MAC-index / address-or-status / name". The index counts the addresses already seen
 * for the same MAC, so it tells several addresses of one adapter apart. MACKeyOf builds the same
 * MAC-index form from user text, and FindInterfaceByMAC matches it against the head of each
 * description. IsAddressOnUpInterface looks up an address in a fresh list and checks its status.
 */
#include "net/interfaces.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "base/text_tools.h"
#include "net/address.h"

namespace qf {
namespace {

// These are the lengths, in UTF-16 units, at which the name, status and description are cut.
constexpr size_t kFriendlyNameUnits = 63;
constexpr size_t kStatusUnits = 15;
constexpr size_t kDescriptionUnits = 255;

std::array<uint8_t, 8> PaddedPhysicalAddress(const std::vector<uint8_t>& bytes) {
    std::array<uint8_t, 8> padded{};
    // Addresses longer than eight bytes are cut; shorter ones keep zero bytes at the end.
    std::copy_n(bytes.begin(), std::min(bytes.size(), padded.size()), padded.begin());
    return padded;
}

// Six groups, or eight when allowed and the last two bytes are not both zero.
std::string MacText(const std::array<uint8_t, 8>& bytes, bool eightGroupsAllowed) {
    // A six-byte MAC padded with zeros has zero last bytes, so it prints as six groups even when
    // eight are allowed.
    const bool eight = eightGroupsAllowed && (bytes[6] != 0 || bytes[7] != 0);
    return fmt::format("{:02X}", fmt::join(bytes.begin(), bytes.begin() + (eight ? 8 : 6), "-"));
}

InterfaceEntry MakeEntry(const NetworkAdapter& adapter, const SocketAddress& address,
                         std::map<std::string, int>& indexCounters) {
    InterfaceEntry entry;
    entry.physicalAddress = PaddedPhysicalAddress(adapter.physicalAddress);
    entry.address = address;
    entry.friendlyName = Utf8ToText(adapter.alias.empty() ? adapter.name : adapter.alias)
                             .substr(0, kFriendlyNameUnits);
    entry.statusText =
        InterfaceStatusText(adapter.operStatus, adapter.administrativelyUp, adapter.running)
            .substr(0, kStatusUnits);
    // The map spans both passes and all adapters, so the first address of a MAC gets index 00 and
    // the next 01, and that MAC's IPv6 entries are numbered after its IPv4 ones.
    const int index = indexCounters[MacText(entry.physicalAddress, true)]++;
    // The shown MAC has eight groups only for adapters that report eight bytes, unlike the counter
    // key.
    const std::string mac = MacText(entry.physicalAddress, adapter.physicalAddress.size() == 8);
    // An interface that is not "Up" shows its status in place of the address.
    const Text shown = entry.statusText == u"Up" ? FormatAddress(address) : entry.statusText;
    entry.description =
        (Utf8ToText(fmt::format("{}-{:02X} / ", mac, index)) + shown + u" / " + entry.friendlyName)
            .substr(0, kDescriptionUnits);
    return entry;
}

bool IsIPv4Loopback(const SocketAddress& address) {
    return address.isIPv4() && address.ipv4Bytes()[0] == 127;
}

const InterfaceEntry* FindEntry(const InterfaceList& list,
                                const std::function<bool(const InterfaceEntry&)>& wanted) {
    const auto found = std::find_if(list.begin(), list.end(), wanted);
    return found == list.end() ? nullptr : &*found;
}

}  // namespace

std::optional<Text> MACKeyOf(TextView spec) {
    spec = spec.substr(0, spec.find(u'/'));
    // The key comes from the leading run of hex digits, hyphens and spaces; any other character
    // ends it.
    spec = spec.substr(0, spec.find_first_not_of(u"0123456789ABCDEFabcdef- "));
    Text digits;
    for (char16_t c : spec) {
        if (c != u' ' && c != u'-') digits += AsciiUpper(c);
    }
    // Six bytes (12 digits) get index 00, and only 14 or 18 digits are accepted. For example,
    // "00-1a-2b-3c-4d-5e" becomes "00-1A-2B-3C-4D-5E-00".
    if (digits.size() == 12) digits += u"00";
    if (digits.size() != 14 && digits.size() != 18) return std::nullopt;
    Text key;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (i) key += u'-';
        key += digits.substr(i, 2);
    }
    return key;
}

Text InterfaceStatusText(OperStatus status, bool administrativelyUp, bool running) {
    switch (status) {
        case OperStatus::Up: return u"Up";
        case OperStatus::Down: return u"Down";
        case OperStatus::Testing: return u"Testing";
        case OperStatus::Unknown: return administrativelyUp && running ? u"Up" : u"Unknown";
        case OperStatus::Dormant: return u"Dormant";
        case OperStatus::NotPresent: return u"NotPresent";
        case OperStatus::LowerLayerDown: return u"LowerLayerDown";
    }
    // A status value outside the listed states is shown as its number.
    return Utf8ToText(std::to_string(static_cast<int>(status)));
}

InterfaceList BuildInterfaceList(const std::vector<NetworkAdapter>& adapters) {
    InterfaceList list;
    std::map<std::string, int> indexCounters;
    // Two passes over all adapters put every IPv4 entry before any IPv6 entry.
    for (const bool ipv6Pass : {false, true}) {
        for (const NetworkAdapter& adapter : adapters) {
            for (const SocketAddress& address : adapter.addresses) {
                if (address.isIPv6() == ipv6Pass)
                    list.push_back(MakeEntry(adapter, address, indexCounters));
            }
        }
    }
    return list;
}

InterfaceList EnumerateInterfaces() {
    auto adapters = ReadNetworkAdapters();
    return adapters ? BuildInterfaceList(*adapters) : InterfaceList{};
}

std::vector<Text> BuildInterfaceChoices(const InterfaceList& interfaces) {
    std::vector<Text> choices;
    // A duplicate text, compared ignoring ASCII case, is not added again, so the first occurrence
    // keeps its position.
    auto add = [&](const Text& text) {
        const bool known = std::any_of(choices.begin(), choices.end(), [&](const Text& c) {
            return EqualsIgnoringAsciiCase(c, text);
        });
        if (!known) choices.push_back(text);
    };
    auto heading = [](TextView name) {
        const Text rule(30, u'-');
        return rule + u' ' + Text(name) + u' ' + rule;
    };
    add(heading(u"IPv4"));
    add(u"0.0.0.0");
    for (const InterfaceEntry& entry : interfaces) {
        if (entry.address.isIPv4()) add(FormatAddress(entry.address));
    }
    add(heading(u"IPv6"));
    add(u"::");
    for (const InterfaceEntry& entry : interfaces) {
        if (entry.address.isIPv6()) add(FormatAddress(entry.address));
    }
    add(heading(u"MAC"));
    for (const InterfaceEntry& entry : interfaces) add(entry.description);
    return choices;
}

std::optional<InterfaceEntry> FindInterfaceByMAC(TextView spec, const InterfaceSource& interfaces) {
    const auto key = MACKeyOf(spec);
    if (!key) return std::nullopt;
    const InterfaceList list = interfaces();
    const InterfaceEntry* found = FindEntry(list, [&](const InterfaceEntry& entry) {
        const TextView description = entry.description;
        // Only the description's text before the first "/" is compared, so an entry still matches
        // after its address or name changes.
        const TextView head = TrimCharacters(description.substr(0, description.find(u'/')), u" \t");
        return EqualsIgnoringAsciiCase(head, *key);
    });
    return found ? std::optional(*found) : std::nullopt;
}

bool IsAddressOnUpInterface(const SocketAddress& address, const InterfaceSource& interfaces) {
    const InterfaceList list = interfaces();
    // An exact match including the scope id is preferred. Failing that, a match ignoring the scope
    // is used, and failing that, any 127/8 address falls to the first loopback entry.
    const InterfaceEntry* found = FindEntry(list, [&](const InterfaceEntry& entry) {
        return CompareAddresses(entry.address, address, true) == 0;
    });
    if (!found) {
        found = FindEntry(list, [&](const InterfaceEntry& entry) {
            return CompareAddresses(entry.address, address, false) == 0;
        });
    }
    if (!found && IsIPv4Loopback(address)) {
        found = FindEntry(
            list, [](const InterfaceEntry& entry) { return IsIPv4Loopback(entry.address); });
    }
    return found && found->statusText == u"Up";
}

}  // namespace qf
