/*
 * Text helpers for the server's answers and requests: one pulls a span's text out by its id, one
 * percent-encodes a comment for a URL path, and one strips markers from a status text.
 */
#include "setup/server_answer.h"

#include <string>

#include "base/text_tools.h"

namespace qf {

Text ExtractSpanText(TextView answer, TextView id) {
    const Text attribute = u"id=\"" + Text(id) + u"\"";
    const size_t at = answer.find(attribute);
    if (at == TextView::npos) return {};
    // For <span id="StatusText">a<br />b</span>, the text between > and </span> is a<br />b, which
    // is returned as a, \r\n, b.
    const size_t open = answer.find(u'>', at + attribute.size());
    if (open == TextView::npos) return {};
    const size_t close = answer.find(u"</span>", open + 1);
    if (close == TextView::npos) return {};
    Text text(answer.substr(open + 1, close - open - 1));
    ReplaceAll(text, u"<br />", u"\r\n");
    return text;
}

Text PercentEncodeUtf8(TextView text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text encoded;
    for (unsigned char byte : TextToUtf8(text)) {
        // Every other byte is encoded, spaces and punctuation included: "a b" becomes a%20b, and é
        // (UTF-8 C3 A9) becomes %C3%A9.
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z');
        if (plain) {
            encoded += char16_t(byte);
        } else {
            encoded += u'%';
            encoded += char16_t(kHex[byte >> 4]);
            encoded += char16_t(kHex[byte & 15]);
        }
    }
    return encoded;
}

Text StatusTextForDisplay(TextView statusText, TextView marker) {
    Text text(statusText);
    ReplaceAll(text, marker, u"");
    ReplaceAll(text, u"<!---->", u"");
    return text;
}

}  // namespace qf
