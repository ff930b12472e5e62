/*
 * Carries an address range list through a form field as Base64 of the raw SocketAddress bytes, low
 * then high for each pair, in list order. Decoding refuses anything that is not whole pairs. Each
 * address is rebuilt from its parsed family, bytes, port and IPv6 extras, and kept only when the
 * rebuilt value equals what arrived. The pair with an empty low address must come exactly at the
 * end.
 */
#include "web/range_list_field.h"

#include <cstring>

#include "web/codecs.h"

namespace qf {
namespace {

// One pair is two address images back to back, low first.
constexpr size_t kPairBytes = 2 * SocketAddress::kSize;

}  // namespace

Text EncodeRangeListField(const RangeList& list) {
    std::string bytes(list.size() * kPairBytes, '\0');
    for (size_t k = 0; k < list.size(); ++k) {
        std::memcpy(bytes.data() + k * kPairBytes, list[k].low.data(), SocketAddress::kSize);
        std::memcpy(bytes.data() + k * kPairBytes + SocketAddress::kSize, list[k].high.data(),
                    SocketAddress::kSize);
    }
    return AsciiText(Base64Encode(bytes));
}

std::optional<RangeList> DecodeRangeListField(TextView field) {
    const std::string bytes = Base64Decode(TextToUtf8(field));
    // Empty bytes are refused too, because a valid list always holds at least its terminator pair.
    if (bytes.empty() || bytes.size() % kPairBytes != 0) return std::nullopt;
    // Only an address as this program writes it: a known family and nothing in the bytes
    // that family leaves unused.
    const auto read = [&](size_t offset) -> std::optional<SocketAddress> {
        SocketAddress raw;
        std::memcpy(raw.data(), bytes.data() + offset, SocketAddress::kSize);
        SocketAddress clean;
        if (raw.isIPv4())
            clean = SocketAddress::IPv4(raw.ipv4Bytes(), raw.port());
        else if (raw.isIPv6())
            clean = SocketAddress::IPv6(raw.ipv6Bytes(), raw.port(), raw.scopeId(), raw.flowInfo());
        else
            return std::nullopt;
        // The received bytes must already be what the constructor produces, or the whole field is
        // refused.
        return clean == raw ? std::optional(clean) : std::nullopt;
    };
    RangeList list;
    for (size_t offset = 0; offset < bytes.size(); offset += kPairBytes) {
        const auto low = read(offset), high = read(offset + SocketAddress::kSize);
        if (!low || !high) return std::nullopt;
        const bool terminator = low->isEmpty();
        const bool last = offset + kPairBytes == bytes.size();
        // For example, three pairs with the empty-low pair in the second slot fail, since that
        // pair is empty but not last. A single terminator pair with an empty high decodes to a
        // one-element list.
        if (terminator != last || (terminator && !high->isEmpty())) return std::nullopt;
        list.push_back({*low, *high});
    }
    return list;
}

}  // namespace qf
