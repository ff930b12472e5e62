#pragma once
// HTTP digest authentication (MD5, qop "auth") with one password and an empty user name, and
// stateless nonces: each nonce carries its issue time and a check value keyed by the server's
// secret and the client's address, so nothing is remembered between requests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace qf {

inline constexpr std::string_view kRealm = "Quillmark-Ferrox";
inline constexpr uint32_t kNonceLifetimeSeconds = 300;

// MD5 (RFC 1321) of `bytes` as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);

// The stored form of a password: MD5 of ":" realm ":" password (UTF-8), uppercase hexadecimal.
// An empty password gives an empty hash, which turns authentication off.
Text AccessPasswordHashOf(TextView password);

// One instance's keys, made once from the system's random source.
struct DigestSecrets {
    std::array<uint8_t, 16> nonceSecret{};
    std::array<uint8_t, 16> opaqueValue{};
};

// A 40-character nonce issued at `now` (seconds since 1970) for the client's address text.
std::string MakeNonce(uint32_t now, std::string_view clientAddress, const DigestSecrets& secrets);
std::string OpaqueText(const DigestSecrets& secrets);

// A parameter of an Authorization header value, its quotes removed; empty when absent. The
// name matches without regard to case where a parameter starts (after the scheme, a comma,
// space or tab), so "nonce" is never read from "cnonce".
std::string ReadDigestParameter(std::string_view header, std::string_view name);

enum class DigestOutcome { Accepted, NoCredentials, BadChecksum, StaleNonce };

struct DigestRequest {
    std::string_view method;         // as received: "GET", "HEAD", "POST"
    std::string_view rawTarget;      // before percent-decoding
    std::string_view authorization;  // the header value; empty when absent
    std::string_view clientAddress;  // the text form nonces are bound to
    uint32_t now = 0;                // seconds since 1970
};

struct DigestCheck {
    DigestOutcome outcome = DigestOutcome::NoCredentials;
    // For an accepted check: the Authentication-Info header value for this request.
    std::string authenticationInfo;
};

// Checks credentials against `passwordHash` (the stored uppercase form).
DigestCheck CheckDigest(const DigestRequest& request, std::string_view passwordHash,
                        const DigestSecrets& secrets);

// The complete 401 response for a refusal (outcome other than Accepted), with a fresh nonce.
// `withBody` is false for HEAD requests.
std::string UnauthorizedResponse(DigestOutcome outcome, std::string_view date,
                                 std::string_view nonce, const DigestSecrets& secrets,
                                 bool withBody);

// The status text the event report shows for a refusal.
std::string_view RefusalStatusText(DigestOutcome outcome);

}  // namespace qf
