#pragma once
// Secrets from the system's random source.

#include <array>
#include <cstdint>

namespace qf {

// 16 bytes from the kernel's random source. It blocks only before the system's pool is ready
// at boot and aborts the program when the source is missing, since a predictable secret would
// let a client forge what it protects.
std::array<uint8_t, 16> RandomBytes16();

}  // namespace qf
