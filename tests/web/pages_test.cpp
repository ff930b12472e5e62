// The HTML pieces, the HTTP date, the built-in content and the composed responses.

#include <gtest/gtest.h>

#include "logging/english.h"
#include "web/builtin_content.h"
#include "web/html.h"
#include "web/http_date.h"
#include "web/log_tail.h"
#include "web/responses.h"

namespace qf {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// The same escaper serves text and attribute values: it escapes <, >, double and single quotes and
// &, and turns NUL into U+FFFD.
TEST(PagesTest, OneEscaperForTextAndAttributes) {
    EXPECT_EQ(EscapeHtml(u"<a href=\"x\">'&'</a>"),
              u"&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(EscapeHtml(Text(u"a\0b", 3)), u"a\uFFFDb");
    // The UTF-8 overload leaves multibyte bytes as they are.
    EXPECT_EQ(EscapeHtml(std::string_view("\xc3\xa9<")), "\xc3\xa9&lt;");
}

TEST(PagesTest, HttpDateIsUtcWithEnglishNames) {
    const auto moment = sys_days(std::chrono::year(2026) / 3 / 2) + 9h + 5min + 7s + 900ms;
    // The 900 ms are dropped, not rounded, so 09:05:07.9 is shown as 09:05:07.
    EXPECT_EQ(HttpDate(moment), "Mon, 02 Mar 2026 09:05:07 GMT");
    EXPECT_EQ(HttpDate(sys_days(std::chrono::year(1999) / 12 / 31) + 23h + 59min + 59s),
              "Fri, 31 Dec 1999 23:59:59 GMT");
}

// The version comes from the number after "MSIE " when present, otherwise from after the first
// slash; an empty agent counts as 5.
TEST(PagesTest, BrowserVersionChoosesThePlugImage) {
    const struct {
        std::u16string agent;
        double version;
    } cases[] = {
        {u"Mozilla/5.0 (X11; Linux x86_64)", 5},
        {u"Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)", 4.01},
        {u"curl/7.88.1", 7.881},  // the digits and dots that remain read as far as they go
        {u"", 5},
    };
    for (const auto& c : cases) EXPECT_NEAR(BrowserVersion(c.agent), c.version, 0.01);
    // A version of 4.01 gets the GIF plug image and 5 gets the PNG.
    PageFrameParts page;
    page.browserVersion = 4.01;
    EXPECT_NE(PageFrame(page).find(u"/Ethernet_Plug.gif"), Text::npos);
    page.browserVersion = 5;
    EXPECT_NE(PageFrame(page).find(u"/Ethernet_Plug.png"), Text::npos);
}

// A complete page ends with </body></html>, and a trailing script sits inside an HTML comment
// within its script tag, with CRLF line ends.
TEST(PagesTest, PageFrameWrapsScriptsAndEndsIncompletePagesAfterTheBody) {
    PageFrameParts page;
    page.title = u"T";
    page.body = u"<p>B</p>";
    page.trailingScript = u"go();";
    const Text complete = PageFrame(page);
    EXPECT_NE(complete.find(u"<title>T</title>"), Text::npos);
    EXPECT_NE(complete.find(u"<COL WIDTH=616>"), Text::npos);
    EXPECT_NE(complete.find(u"<script type=\"text/javascript\">\r\n<!--\r\ngo();\r\n//-->"),
              Text::npos);
    EXPECT_EQ(complete.substr(complete.size() - 14), u"</body></html>");
    // With no navigation parts set, the header uses the MainHeadTDNoNav class.
    EXPECT_NE(complete.find(u"MainHeadTDNoNav"), Text::npos);
    // An incomplete page ends right after the body text.
    page.complete = false;
    const Text open = PageFrame(page);
    EXPECT_EQ(open.substr(open.size() - 8), u"<p>B</p>");
}

TEST(PagesTest, FormWidgetsEscapeValues) {
    // The title span's id is the field name plus "Title", the width is given in em, and the value
    // is escaped.
    EXPECT_EQ(TextField(u"Name:", u"N", u"a\"b", 10),
              u"<span id=\"NTitle\">Name:<br /></span><input type=\"text\" name=\"N\" id=\"N\" "
              u"value=\"a&quot;b\" style=\"width: 10em;\">");
    // The label's final full stop is written as U+3002.
    EXPECT_EQ(CheckBox(u"Keep alive.", u"K", u"1", true),
              u"<input type=\"checkbox\" name=\"K\" id=\"K\" value=\"1\" checked=\"checked\">"
              u"Keep alive\u3002");
    // A radio button that is not chosen has no checked attribute, and every radio button is named
    // Protocol.
    EXPECT_EQ(ProtocolRadio(u"UDP", u"UDP", false),
              u"<input type=\"radio\" name=\"Protocol\" id=\"UDP\" value=\"UDP\">UDP");
}

// The interface whose address matches the value is selected and Other is not; interface
// descriptions are escaped.
TEST(PagesTest, InterfaceChoiceSelectsOtherWhenNothingMatches) {
    InterfaceList interfaces(1);
    interfaces[0].address = SocketAddress::IPv4({192, 0, 2, 5});
    interfaces[0].description = u"00-00-00-00-00-00-00 / 192.0.2.5 / \"eth<0>\"";
    const Text known = InterfaceChoice(u"Local IP", u"LocalIP", u"192.0.2.5", interfaces, u"Other");
    EXPECT_NE(known.find(u"value=\"192.0.2.5\" selected=\"selected\""), Text::npos);
    EXPECT_EQ(known.find(u"value=\"Other\" selected"), Text::npos);
    EXPECT_NE(known.find(u"&quot;eth&lt;0&gt;&quot;"), Text::npos);
    // A value that matches no interface selects Other.
    const Text other =
        InterfaceChoice(u"Local IP", u"LocalIP", u"host.example", interfaces, u"Other");
    EXPECT_NE(other.find(u"value=\"Other\" selected=\"selected\""), Text::npos);
    // The list has a line of 50 dashes ahead of " IPv6 ".
    EXPECT_NE(other.find(Text(50, u'-') + u" IPv6 "), Text::npos);
}

TEST(PagesTest, BuiltinImagesByNameOnly) {
    // A lookup ignores one leading "/", "//" or "\" but needs the exact, case-sensitive name.
    for (const char* path : {"/Plus.gif", "//Plus.gif", "\\Plus.gif"}) {
        const auto image = FindBuiltinImage(path);
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->type, "gif");
        EXPECT_EQ(image->bytes.substr(0, 6), "GIF89a");
    }
    EXPECT_FALSE(FindBuiltinImage("/images/Plus.gif"));
    EXPECT_FALSE(FindBuiltinImage("/plus.gif"));
    // A long run of slashes is refused.
    EXPECT_FALSE(FindBuiltinImage("//////////////////////Plus.gif"));  // 30 characters
    EXPECT_EQ(FindBuiltinImage("/Ethernet_Plug.png")->bytes.substr(1, 3), "PNG");
    EXPECT_EQ(FindBuiltinImage("/favicon.ico")->type, "ico");
    EXPECT_NE(StyleSheet().find(".MainBodyTD_Dark"), std::string_view::npos);
}

// CR and LF are dropped from the status and every header value, which joins the text instead of
// starting a new header.
TEST(PagesTest, ResponsesStripLineBreaksFromEveryHeaderValue) {
    WebResponse response;
    response.status = u"303 See Other\r\nSet-Cookie: a=b";
    response.headers.push_back({u"Location", u"/x\r\n\r\n<script>"});
    response.body = u"\u00e9";
    const std::string bytes = HandlerResponse(response, "D", true);
    EXPECT_EQ(bytes.rfind("HTTP/1.1 303 See OtherSet-Cookie: a=b\r\nDate: D\r\n", 0), 0u);
    // Content-Length counts UTF-8 bytes: "é" is two.
    EXPECT_NE(bytes.find("\r\nLocation: /x<script>\r\nContent-Length: 2\r\n\r\n\xc3\xa9"),
              std::string::npos);
    // With false, only the head is sent, ending at the blank line.
    const std::string head = HandlerResponse(response, "D", false);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
}

TEST(PagesTest, ClientInformationEscapesWhatTheBrowserSent) {
    // The raw request is shown in lower case with each CRLF as <br />, and its quotes and angle
    // brackets are escaped.
    const std::string page = ClientInfoResponse(
        {"<h>", "192.0.2.1", "name", "GET /'\"<x> HTTP/1.1\r\nHost: <h>\r\n"}, "D", true);
    EXPECT_EQ(page.find("<h>"), std::string::npos);
    EXPECT_EQ(page.find("<x>"), std::string::npos);
    EXPECT_NE(page.find("get /&#39;&quot;&lt;x&gt; http/1.1<br />host: &lt;h&gt;<br />"),
              std::string::npos);
}

TEST(PagesTest, ErrorAnswers) {
    const std::string badRequest = ErrorResponse(kBadRequest, "D");
    // Headers come in a fixed order, and the Content-Length follows the HTML body.
    EXPECT_EQ(badRequest.rfind("HTTP/1.1 400 Bad Request\r\nDate: D\r\nServer: "
                               "Quillmark-Ferrox\r\nAccept-Ranges: bytes\r\nConnection: "
                               "keep-alive\r\nContent-Type: text/html\r\nContent-Length: ",
                               0),
              0u);
    EXPECT_NE(badRequest.find("<title>400 Bad Request</title>"), std::string::npos);
    EXPECT_NE(ErrorResponse(kNotImplemented, "D").find("The method is not implemented."),
              std::string::npos);
    // The too-large answer closes the connection, and with false it has no body.
    const std::string tooLarge = TooLargeResponse("D", false);
    EXPECT_NE(tooLarge.find("Connection: close"), std::string::npos);
    EXPECT_EQ(tooLarge.substr(tooLarge.size() - 4), "\r\n\r\n");
}

// Session starts are Accept; ends and "None (no request made)" are End; 2xx and 3xx answers are
// Okay; 4xx answers are Error.
TEST(PagesTest, LogTailLinesAreEscapedAndClassedByTheirEvent) {
    TextCatalog texts;
    testing::LoadEnglish(texts);
    const struct {
        std::u16string entry;
        const char* cssClass;
    } cases[] = {
        {u"12:00 Session accepted 127.0.0.1", "Accept"},
        {u"12:00 Session ended", "End"},
        {u"None (no request made) [ ]", "End"},
        {u"200 OK [GET /]", "Okay"},
        {u"303 See Other [POST /]", "Okay"},
        {u"404 Not Found [GET /<x>]", "Error"},
    };
    for (const auto& c : cases) {
        const std::string line = LogTailLine(c.entry + u"\r\n", texts);
        EXPECT_EQ(line.rfind(std::string("<div class=\"") + c.cssClass + "\">", 0), 0u) << line;
        EXPECT_EQ(line.find("<x>"), std::string::npos);
        // Each line is followed by a script that calls SSP().
        EXPECT_NE(line.find("</div>\r\n<script type=\"text/javascript\">\r\n<!--\r\nSSP();"),
                  std::string::npos);
    }
    // The cache buster is placed into the connection-test URL, and the page is left open with no
    // closing </html>.
    const std::string page = LogTailPage(texts, "0123456789ABCDEF0123456789ABCDEF", 5);
    EXPECT_NE(page.find("/ConnectionTest.html?CacheBuster=0123456789ABCDEF0123456789ABCDEF"),
              std::string::npos);
    EXPECT_NE(page.find("<title>Log Tail - Quillmark Ferrox</title>"), std::string::npos);
    EXPECT_EQ(page.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace qf
