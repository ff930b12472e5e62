/*
 * Converts between UTF-8 bytes and the program's UTF-16 text, and writes text as little-endian
 * UTF-16 bytes. Utf8ToText calls DecodeOne once per sequence and hands each result to
 * AppendCodePoint. TextToUtf8 joins surrogate pairs back into code points, and AppendUtf8 encodes
 * each one in one to four bytes.
 */
#include "base/text.h"

#include <cstdint>

namespace qf {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(Text& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // Example: U+1F600 gives 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit
    // is 0xDC00 + 0x200 = 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Decodes one sequence at `i`; returns the code point or U+FFFD and advances past the
// longest valid prefix (at least one byte), as the Unicode "maximal subpart" rule asks.
char32_t DecodeOne(std::string_view s, size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    int length;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2, cp = lead & 0x0F;
        // These narrowed bounds apply to the first continuation byte only. E0 must be followed by
        // A0 or above, which rejects overlong forms, and ED by 9F or below, which rejects
        // surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3, cp = lead & 0x07;
        // F0 needs 90 or above to reject overlong forms, and F4 needs 8F or below to keep results
        // at or under U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray continuation bytes and the leads C0, C1 and F5–FF each become one U+FFFD.
        return kReplacement;
    }
    for (int k = 0; k < length; ++k) {
        if (i >= s.size()) return kReplacement;
        const auto c = static_cast<unsigned char>(s[i]);
        // The offending byte is not consumed, so it starts the next sequence. For example, "E2 82
        // 41" yields U+FFFD and then 'A'.
        if (c < low || c > high) return kReplacement;
        low = 0x80, high = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

Text Utf8ToText(std::string_view utf8) {
    Text out;
    // A sequence of n bytes never yields more than n units, so the byte count is enough.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) AppendCodePoint(out, DecodeOne(utf8, i));
    return out;
}

std::string TextToUtf8(TextView text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. `++i` skips the low
            // unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Either half of a surrogate pair standing alone ends up here.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string TextToUtf16LE(TextView text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        // Low byte first, to match the "\xFF\xFE" byte order mark.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace qf
