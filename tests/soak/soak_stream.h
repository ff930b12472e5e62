#pragma once
// What the soak's peers send each other: bytes that both ends derive from a seed and a position,
// so each side checks every byte it receives without keeping a copy, and the headers that
// name a session to its backend.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace soak {

inline uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline uint8_t StreamByte(uint64_t seed, uint64_t position) {
    return static_cast<uint8_t>(Mix(seed * 0x100000001B3ull + (position >> 3)) >>
                                ((position & 7) * 8));
}

inline void FillStream(uint64_t seed, uint64_t position, uint8_t* out, size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = StreamByte(seed, position + i);
}

inline bool MatchesStream(uint64_t seed, uint64_t position, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (data[i] != StreamByte(seed, position + i)) return false;
    return true;
}

// The seeds of a session's two directions.
inline uint64_t UpSeed(uint32_t id) { return uint64_t(id) * 2 + 1; }
inline uint64_t DownSeed(uint32_t id) { return uint64_t(id) * 2 + 2; }

constexpr uint32_t kMagic = 0x4B414F53;

// The first bytes a TCP client sends: who it is and how much goes each way. With `closeFirst`
// the backend closes once both counts are done; otherwise it waits for the client's close.
struct StreamHeader {
    uint32_t magic = kMagic;
    uint32_t id = 0;
    uint64_t upBytes = 0;  // after the header
    uint64_t downBytes = 0;
    uint32_t closeFirst = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(StreamHeader) == 32);

// Leads every UDP datagram and every reply; the payload follows at `seq * kDatagramSpacing`.
struct DatagramHeader {
    uint32_t magic = kMagic;
    uint32_t id = 0;
    uint32_t seq = 0;
    uint32_t replyBytes = 0;  // of payload in the reply
};
static_assert(sizeof(DatagramHeader) == 16);
constexpr uint64_t kDatagramSpacing = 4096;
constexpr size_t kMaxDatagramPayload = 1400;

}  // namespace soak
