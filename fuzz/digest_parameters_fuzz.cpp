// Any Authorization header must read and check without reading or writing out of bounds, and
// must never be accepted without the password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/digest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qf;
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"username", "realm", "nonce", "uri", "response", "algorithm",
                                  "cnonce", "opaque", "qop", "nc"})
        ReadDigestParameter(header, name);
    const DigestSecrets secrets{};
    const DigestCheck check = CheckDigest({"GET", "/", header, "127.0.0.1", 1'800'000'000},
                                          "CA86AC08753A9452230E2067D39DF161", secrets);
    // A correct response needs the password's hash and a nonce keyed by the secret: an input
    // that passes without them points at a broken check.
    if (check.outcome == DigestOutcome::Accepted) std::abort();
    return 0;
}
