/*
 * Holds the answers shared by the administration pages. FormData picks where a request's fields
 * are. FromThisServer and MayChangeState decide whether a page may change anything. The Answer
 * functions set the status and any Location header, then build a framed body through PageFrame
 * with the browser version from the User-Agent. ScrollPosition reduces a posted scroll value to
 * digits.
 */
#include "web/page_answers.h"

#include "base/text_tools.h"
#include "config/product.h"
#include "web/codecs.h"
#include "web/html.h"

namespace qf {

const Text& FormData(const WebRequest& request) {
    // Any method other than POST reads the query. The reference points into the request and stays
    // valid as long as the request does.
    return request.method == u"POST" ? request.body : request.query;
}

bool FromThisServer(const WebRequest& request) {
    // Without a Host header nothing can match, so nothing may change state.
    if (request.hostHeader.empty()) return false;
    const Text own = u"http://" + AsciiLowerText(request.hostHeader);
    // When an Origin is present it alone decides and must match exactly. The Referer is then not
    // consulted.
    if (!request.origin.empty()) return AsciiLowerText(request.origin) == own;
    const Text referer = AsciiLowerText(request.referer);
    return referer.size() > own.size() && referer.starts_with(own) && referer[own.size()] == u'/';
}

bool MayChangeState(const WebRequest& request) {
    return request.method == u"POST" && FromThisServer(request);
}

void AnswerCrossSiteRefusal(const WebRequest& request, WebResponse& response) {
    response.status = u"403 Forbidden";
    PageFrameParts page;
    page.title = u"Request refused";
    page.browserVersion = BrowserVersion(request.userAgent);
    page.body =
        u"<h1 class=\"PriTitle\">Request refused</h1><p>This form was sent to the server from "
        u"another web site, so nothing was changed. Use the buttons of the administration "
        u"pages themselves.</p><p>Click <a href=\"/\">here</a> to return home.</p>";
    response.body = PageFrame(page);
}

void AnswerNotFound(const WebRequest& request, WebResponse& response) {
    response.status = u"404 Not Found";
    PageFrameParts page;
    page.title = u"404 Not Found";
    page.browserVersion = BrowserVersion(request.userAgent);
    page.body =
        u"<p>The requested entity was not found. Its URL may have changed.</p><p>Click <a "
        u"href=\"/\">here</a> to return home.</p>";
    response.body = PageFrame(page);
}

void AnswerRedirect(const WebRequest& request, WebResponse& response, TextView status,
                    TextView title, TextView location, TextView linkText) {
    response.status = Text(status);
    // The location is sent as given, a relative path, so the browser keeps the host and port it
    // used.
    response.headers.emplace_back(u"Location", Text(location));
    PageFrameParts page;
    page.title = Text(title);
    page.browserVersion = BrowserVersion(request.userAgent);
    // The location is escaped for the href. linkText is inserted as raw HTML.
    page.body =
        u"<p>Click <a href=\"" + EscapeHtml(location) + u"\">here</a> " + Text(linkText) + u"</p>";
    response.body = PageFrame(page);
}

void AnswerReturnHome(const WebRequest& request, WebResponse& response) {
    AnswerRedirect(request, response, u"303 See Other", u"Return Home", u"/", u"to return home.");
}

void AnswerUnknownPFO(const WebRequest& request, WebResponse& response, TextView heading,
                      TextView idAsEntered) {
    PageFrameParts page;
    page.title = Text(kProductName);
    page.browserVersion = BrowserVersion(request.userAgent);
    page.body = Text(heading) + u"<p>The specified PFO ID, " + EscapeHtml(idAsEntered) +
                u", was not found.</p><p>The PFO may have been deleted, or the program may have "
                u"restarted.</p><p>Click <a href=\"/\">here</a> to return home.</p>";
    response.body = PageFrame(page);
}

void AnswerTrailingSlash(const WebRequest& request, WebResponse& response) {
    // The path and the form data arrived decoded: encoded again, a CR LF in them stays text.
    Text location = Utf8ToText(PercentEncode(TextToUtf8(request.path), "/")) + u"/";
    const Text& form = FormData(request);
    // A query is added only when there is form data, and a POST's body becomes the query. '=', '&'
    // and '+' are left unencoded, so the fields keep their separators.
    if (!form.empty()) location += u"?" + Utf8ToText(PercentEncode(TextToUtf8(form), "=&+"));
    AnswerRedirect(request, response, u"301 Moved Permanently", u"This page has moved", location,
                   u"to continue.");
}

Text ScrollPosition(TextView value) {
    Text digits;
    // Only ASCII digits count, and at most nine, so the value stays below 10^9. For example, "
    // 12a34 " gives "1234", "-5" gives "5", and no digits give "0".
    for (const char16_t c : TrimCharacters(value, u" \t"))
        if (c >= u'0' && c <= u'9' && digits.size() < 9) digits += c;
    return digits.empty() ? u"0" : digits;
}

}  // namespace qf
