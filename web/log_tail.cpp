/*
 * Produces the pieces of the streamed log view: a raw HTTP response head, a page left open after
 * its body, and one HTML line per log entry. The head script defines SSP, which the script after
 * each line calls. It also starts a loop that waits for the document to finish loading, which for
 * a stream means the connection ended. It then shows a lost-connection notice and polls the server
 * every 3 seconds, reloading once it answers 200.
 */
#include "web/log_tail.h"

#include <array>

#include "base/text_tools.h"
#include "config/product.h"
#include "display/log_line_kind.h"
#include "web/html.h"
#include "web/responses.h"

namespace qf {
namespace {

constexpr std::string_view kScrollScript =
    "\r\n<script type=\"text/javascript\">\r\n<!--\r\nSSP();\r\n//-->\r\n</script>";

// A text for a single-quoted script string.
Text ScriptString(TextView text) {
    Text out;
    for (char16_t c : EscapeHtml(text)) {
        if (c == u'\\')
            out += u"\\\\";
        else
            out += c;
    }
    return out;
}

// SSP scrolls to the bottom only when the view is within one window height of it, so a reader who
// scrolled up is left in place.
Text HeadScript(const TextCatalog& texts, std::string_view cacheBuster) {
    return u"function SSP() {\r\n"
           u"  var e = document.documentElement;\r\n"
           u"  if (e.scrollHeight - (window.pageYOffset + window.innerHeight) <= "
           u"window.innerHeight)\r\n"
           u"    window.scrollTo(0, e.scrollHeight);\r\n"
           u"}\r\n"
           u"function Reconnect() {\r\n"
           u"  var r = new XMLHttpRequest();\r\n"
           u"  r.onreadystatechange = function() {\r\n"
           u"    if (r.readyState != 4) return;\r\n"
           u"    if (r.status == 200) window.location.reload(); else setTimeout(Reconnect, "
           u"3000);\r\n"
           u"  };\r\n"
           u"  r.open('GET', '/ConnectionTest.html?CacheBuster=" +
           Utf8ToText(cacheBuster) +
           u"', true);\r\n"
           u"  r.send(null);\r\n"
           u"}\r\n"
           u"function CheckLoadState() {\r\n"
           u"  if (document.readyState != 'complete') { setTimeout(CheckLoadState, 50); return; "
           u"}\r\n"
           u"  var d = document.createElement('div');\r\n"
           u"  d.className = 'Error';\r\n"
           u"  d.innerHTML = '" +
           ScriptString(texts.General(GeneralText::ConnectionLost)) +
           u"';\r\n"
           u"  document.getElementById('MainBodyTD').appendChild(d);\r\n"
           u"  document.title = '" +
           ScriptString(texts.General(GeneralText::ConnectionLostTitle)) +
           u"';\r\n"
           u"  SSP();\r\n"
           u"  Reconnect();\r\n"
           u"}\r\n"
           u"CheckLoadState();";
}

}  // namespace

// The response has no Content-Length and closes the connection, so the body runs until the
// connection ends; the page's load state completes only then.
std::string LogTailResponseHead(std::string_view date) {
    return "HTTP/1.1 200 OK\r\nDate: " + std::string(date) +
           "\r\nServer: " + std::string(kServerName) +
           "\r\nAccept-Ranges: none\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n";
}

// complete is false, so the body cell stays open for the lines that follow; the 860-pixel body is
// wider than the frame's default.
std::string LogTailPage(const TextCatalog& texts, std::string_view cacheBuster,
                        double browserVersion) {
    PageFrameParts page;
    page.title = texts.General(GeneralText::LogTail) + u" - " + Text(kProductName);
    page.headScript = HeadScript(texts, cacheBuster);
    page.browserVersion = browserVersion;
    page.width = 860;
    page.complete = false;
    return TextToUtf8(PageFrame(page));
}

// The classification result, cast to size_t, indexes the four class names, so it must be below 4.
// Each line is followed by its own SSP call, keeping the view at the bottom while the reader stays
// near it.
std::string LogTailLine(TextView entry, const TextCatalog& texts) {
    Text text(entry);
    ReplaceAll(text, u"\r\n", u"");
    static constexpr std::array<TextView, 4> kClasses = {u"Accept", u"End", u"Okay", u"Error"};
    const TextView kind = kClasses[size_t(ClassifyLogLine(text, texts))];
    return "<div class=\"" + TextToUtf8(kind) + "\">" + TextToUtf8(EscapeHtml(text)) + "</div>" +
           std::string(kScrollScript);
}

}  // namespace qf
