/*
 * Implements the byte codecs as loops that each build a new string from the input. The two private
 * helpers turn one "%XX" escape or one Base64 character into a number, or -1 when it is not one,
 * and the public functions read -1 as "copy or skip this". No decoder fails: malformed input is
 * passed through or ignored.
 */
#include "web/codecs.h"

namespace qf {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The byte of the escape at `at` ("%XX"), or -1.
int EscapedByte(std::string_view text, size_t at) {
    // Both digits must lie inside the text: for "%4" at the end, at + 2 equals the size and the
    // escape is refused.
    if (at + 2 >= text.size() || text[at] != '%') return -1;
    const int high = HexDigitValue(text[at + 1]);
    const int low = HexDigitValue(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

int Base64Value(char c) {
    const size_t at = kBase64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentEncode(std::string_view bytes, std::string_view keep) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("-._~").find(c) != std::string_view::npos ||
                           keep.find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (const int byte = EscapedByte(text, i); byte >= 0) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            // A stray "%" is copied and the loop moves on by one character, so "%zz" stays "%zz".
            out += '%';
        }
    }
    return out;
}

std::string FoldLatin1Escapes(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(text);
    // Each match shrinks six characters to three; `at` then steps past the new escape so the
    // folded result is not examined again.
    for (size_t at = 0; at + 6 <= out.size();) {
        const bool lead = out.compare(at, 4, "%C3%") == 0 || out.compare(at, 4, "%c3%") == 0;
        const int byte = lead ? EscapedByte(out, at + 3) : -1;
        if (byte < 0) {
            ++at;
            continue;
        }
        // Example: "%C3%A9" gives 0xA9 + 64 = 0xE9, so "%E9"; the modulo keeps a second byte above
        // 0xBF within one byte, 0xFF becoming 0x3F.
        const int folded = (byte + 64) % 256;
        out.replace(at, 6, {'%', kDigits[folded / 16], kDigits[folded % 16]});
        at += 3;
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // n counts the real bytes of this group; the missing ones are shifted in as zeros.
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int value = Base64Value(c);
        if (value < 0) continue;
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        // Every eight accumulated bits give one byte; the leftover bits stay at the low end, the
        // mask drops older ones, and 2 or 4 spare bits at the end never make a byte.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string HexEncode(std::string_view bytes, bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::string HexEncode4(const std::array<uint8_t, 4>& bytes) {
    return HexEncode({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, true);
}

std::string HexDecode(std::string_view text) {
    std::string out;
    int high = -1;
    for (char c : text) {
        const int value = HexDigitValue(c);
        if (value < 0) continue;
        // Digits pair up across skipped characters, so "A-B" decodes to the single byte 0xAB.
        if (high < 0) {
            high = value;
        } else {
            out += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    if (high >= 0) out += static_cast<char>(high * 16);
    return out;
}

}  // namespace qf
