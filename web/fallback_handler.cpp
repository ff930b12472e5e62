/*
 * Answers "/Style.css" with the style sheet and every other path with a not-found page, whose
 * frame gets the browser version read from the User-Agent.
 */
#include "web/fallback_handler.h"

#include "web/builtin_content.h"
#include "web/html.h"

namespace qf {

void AnswerNotFound(WebResponse& response, double browserVersion) {
    response.status = u"404 Not Found";
    PageFrameParts page;
    page.title = u"404 Not Found";
    page.browserVersion = browserVersion;
    page.body =
        u"<p>The requested entity was not found. Its URL may have changed.</p><p>Click <a "
        u"href=\"/\">here</a> to return home.</p>";
    response.body = PageFrame(page);
}

// The path must match exactly, case included, so "/style.css" gets the 404 page.
void FallbackHandler::Handle(const WebRequest& request, WebResponse& response) {
    if (request.path == u"/Style.css") {
        response.contentType = u"text/css";
        response.body = Utf8ToText(StyleSheet());
        return;
    }
    AnswerNotFound(response, BrowserVersion(request.userAgent));
}

}  // namespace qf
