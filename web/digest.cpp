/*
 * Computes and checks digest credentials for a single shared password. CheckDigest reads the
 * Authorization parameters with ReadDigestParameter, recomputes the expected response from the
 * stored hash, and then tests the nonce. MakeNonce builds each nonce from its issue time and an
 * MD5 check value over that time, the client's address and the instance's secret. A refusal is
 * answered by UnauthorizedResponse with a fresh nonce and the opaque value, and an acceptance
 * yields Authentication-Info text with the next nonce; every result depends only on the arguments
 * passed in.
 */
#include "web/digest.h"

#include <nettle/md5.h>

#include "web/codecs.h"
#include "web/html.h"
#include "web/request_head.h"

namespace qf {
namespace {

constexpr std::string_view kUnauthorizedText =
    "<h1>401 Unauthorised</h1><br /><br />This server could not verify that you are authorised "
    "to access. Either the wrong credentials were supplied (e.g., bad password), or the "
    "browser knows not how to supply the credentials required.";

std::string_view AsBytes(const std::array<uint8_t, 16>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The check value is MD5 of "time:address:secret in hex", so a nonce made for another address or
// under another instance's secret fails the comparison in NonceIsFresh.
std::string NonceCheckValue(std::string_view timeDigits, std::string_view clientAddress,
                            const DigestSecrets& secrets) {
    return Md5Hex(std::string(timeDigits) + ":" + std::string(clientAddress) + ":" +
                  HexEncode(AsBytes(secrets.nonceSecret), true));
}

bool IsBlankHeader(std::string_view value) {
    return value.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view BeforeQuestionMark(std::string_view text) {
    return text.substr(0, text.find('?'));
}

// A nonce is 8 hex digits of the issue time, low byte first, then the 32-digit check value. The
// time is rebuilt from the last byte down, so digits "04030201" give issued 0x01020304. With
// issued 1000 the nonce is fresh up to now 1300 and stale from 1301; the sum is taken in 64 bits.
// Both check values are compared decoded, so digit case does not matter.
bool NonceIsFresh(std::string_view nonce, std::string_view clientAddress, uint32_t now,
                  const DigestSecrets& secrets) {
    if (nonce.size() != 40) return false;
    const std::string timeBytes = HexDecode(nonce.substr(0, 8));
    if (timeBytes.size() != 4) return false;
    uint32_t issued = 0;
    for (int i = 3; i >= 0; --i) issued = issued << 8 | static_cast<uint8_t>(timeBytes[i]);
    if (uint64_t(issued) + kNonceLifetimeSeconds < now) return false;
    return HexDecode(NonceCheckValue(nonce.substr(0, 8), clientAddress, secrets)) ==
           HexDecode(nonce.substr(8));
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, sizeof digest, digest);
    return HexEncode({reinterpret_cast<const char*>(digest), sizeof digest}, false);
}

// The user name is empty, so the hashed text starts with ":" and the realm; the digits are stored
// in uppercase, and CheckDigest lowers them again before use.
Text AccessPasswordHashOf(TextView password) {
    if (password.empty()) return {};
    std::string hash = Md5Hex(":" + std::string(kRealm) + ":" + TextToUtf8(password));
    for (char& c : hash)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return Utf8ToText(hash);
}

// The time's bytes go to HexEncode4 low byte first, the order NonceIsFresh reads them back in.
std::string MakeNonce(uint32_t now, std::string_view clientAddress, const DigestSecrets& secrets) {
    const std::string time =
        HexEncode4({uint8_t(now), uint8_t(now >> 8), uint8_t(now >> 16), uint8_t(now >> 24)});
    return time + NonceCheckValue(time, clientAddress, secrets);
}

std::string OpaqueText(const DigestSecrets& secrets) {
    return HexEncode(AsBytes(secrets.opaqueValue), true);
}

// The search runs on a lowercased copy, while the value is cut from the original header at the
// same offset, so it keeps its case. With Digest cnonce="ab", nonce="xy" and name "nonce", the hit
// inside "cnonce" follows a 'c' and is skipped; the next follows a space and gives "xy". A quoted
// value runs to the next quote, and an unquoted one to a space, tab or comma.
std::string ReadDigestParameter(std::string_view header, std::string_view name) {
    const std::string lower = AsciiLowerBytes(header);
    const std::string key = AsciiLowerBytes(name);
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
        const bool startsParameter =
            at == 0 || std::string_view(" \t,").find(lower[at - 1]) != std::string_view::npos;
        size_t equals = lower.find_first_not_of(" \t", at + key.size());
        if (!startsParameter || equals == std::string::npos || lower[equals] != '=') continue;
        std::string_view value = header.substr(equals + 1);
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            return std::string(value.substr(0, value.find('"')));
        }
        return std::string(value.substr(0, value.find_first_of(" \t,")));
    }
    return {};
}

// A blank header keeps the default outcome, NoCredentials. The response is checked before the
// nonce, so a correct answer to an expired nonce gives StaleNonce, not BadChecksum. The uri
// parameter must name the request's path, with any query ignored. For rspauth the method is empty,
// so its second hash covers ":" and the uri.
DigestCheck CheckDigest(const DigestRequest& request, std::string_view passwordHash,
                        const DigestSecrets& secrets) {
    DigestCheck check;
    const std::string_view header = request.authorization;
    if (IsBlankHeader(header)) return check;
    const std::string nonce = ReadDigestParameter(header, "nonce");
    const std::string uri = ReadDigestParameter(header, "uri");
    const std::string nc = ReadDigestParameter(header, "nc");
    const std::string cnonce = ReadDigestParameter(header, "cnonce");
    const std::string qop = ReadDigestParameter(header, "qop");
    const std::string ha1 = AsciiLowerBytes(passwordHash);
    const auto responseFor = [&](std::string_view method) {
        const std::string ha2 = Md5Hex(std::string(method) + ":" + uri);
        return Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
    };
    if (ReadDigestParameter(header, "response") != responseFor(request.method) ||
        BeforeQuestionMark(request.rawTarget) != BeforeQuestionMark(uri)) {
        check.outcome = DigestOutcome::BadChecksum;
        return check;
    }
    if (!NonceIsFresh(nonce, request.clientAddress, request.now, secrets)) {
        check.outcome = DigestOutcome::StaleNonce;
        return check;
    }
    check.outcome = DigestOutcome::Accepted;
    check.authenticationInfo =
        "nextnonce=\"" + MakeNonce(request.now, request.clientAddress, secrets) + "\", qop=" + qop +
        ", rspauth=\"" + responseFor("") + "\", cnonce=\"" + cnonce + "\", nc=" + nc;
    return check;
}

std::string_view RefusalStatusText(DigestOutcome outcome) {
    switch (outcome) {
        case DigestOutcome::BadChecksum: return "401 Unauthorised (Bad Checksum)";
        case DigestOutcome::StaleNonce: return "401 Unauthorised (Stale Nonce)";
        default: return "401 Unauthorised (Original)";
    }
}

// Content-Length gives the body's size even when withBody is false. Only BadChecksum uses the
// status spelling "Unauthorised"; every other outcome uses "Unauthorized".
std::string UnauthorizedResponse(DigestOutcome outcome, std::string_view date,
                                 std::string_view nonce, const DigestSecrets& secrets,
                                 bool withBody) {
    const bool badChecksum = outcome == DigestOutcome::BadChecksum;
    std::string response =
        badChecksum ? "HTTP/1.1 401 Unauthorised\r\n" : "HTTP/1.1 401 Unauthorized\r\n";
    response += "Date: " + std::string(date) + "\r\n";
    response += "WWW-Authenticate: Digest realm=\"" + std::string(kRealm) + "\", nonce=\"" +
                std::string(nonce) + "\", opaque=\"" + OpaqueText(secrets) +
                "\", algorithm=\"MD5\", qop=\"auth\"";
    if (outcome == DigestOutcome::StaleNonce) response += ", stale=\"true\"";
    response += "\r\nServer: " + std::string(kRealm) +
                "\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Type: text/html\r\n";
    const std::string body = MessagePage("401 Unauthorised", kUnauthorizedText, true);
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (withBody) response += body;
    return response;
}

}  // namespace qf
