/*
 * Builds one admin help page per entry of a fixed topic table and registers a route for each.
 * AddHelpRoutes walks the table and binds a handler per entry. The handler looks up the entry's
 * caption and text in the request's text catalog and renders them inside the common page frame.
 * The handlers keep references to table entries, which live for the whole program.
 */
#include "web/help_pages.h"

#include "base/text_tools.h"
#include "config/product.h"
#include "web/html.h"

namespace qf {
namespace {

// Ties a route path to the catalog ids of its caption and of its help text.
struct HelpTopic {
    TextView path;
    ProgramText caption;
    ProgramText text;
};

constexpr HelpTopic kTopics[] = {
    {u"/Help/DTFIPF", ProgramText::HelpDTFIPFCaption, ProgramText::HelpDTFIPF},
    {u"/Help/Bounce", ProgramText::HelpBounceCaption, ProgramText::HelpBounce},
    {u"/Help/MaxSessions", ProgramText::HelpMaxSessionsCaption, ProgramText::HelpMaxSessions},
    {u"/Help/UDPTimeout", ProgramText::HelpUDPTimeoutCaption, ProgramText::HelpUDPTimeout},
    {u"/Help/BindOutboundConnections", ProgramText::HelpOutboundBindCaption,
     ProgramText::HelpOutboundBind},
    {u"/Help/BindUDPDestinationPort", ProgramText::HelpUDPPortBindCaption,
     ProgramText::HelpUDPPortBind},
    {u"/Help/LocalAddressReuse", ProgramText::HelpAddressReUseCaption,
     ProgramText::HelpAddressReUse},
    {u"/Help/IPAcceptanceList", ProgramText::HelpAcceptListCaption, ProgramText::HelpAcceptList},
    {u"/Help/IPRejectionList", ProgramText::HelpRejectListCaption, ProgramText::HelpRejectList},
    {u"/Help/DisableTCPNagle", ProgramText::HelpNoDelayCaption, ProgramText::HelpNoDelay},
    {u"/Help/EnableTCPKeepAlive", ProgramText::HelpKeepAliveCaption, ProgramText::HelpKeepAlive},
};

// The text is escaped before the breaks go in, so the inserted "<br />" tags stay markup while
// anything in the text shows literally. "\r\n" must be replaced before the lone "\n"; in the other
// order each CRLF would leave a stray "\r" in front of its break.
Text WithLineBreaks(const Text& text) {
    Text html = EscapeHtml(text);
    ReplaceAll(html, u"\r\n", u"<br />");
    ReplaceAll(html, u"\n", u"<br />");
    return html;
}

// No navigation is set, so the body spans the navigation column, and the browser version picks the
// header image format.
void HelpPage(const HelpTopic& topic, const AdminContext& context, const WebRequest& request,
              WebResponse& response) {
    PageFrameParts page;
    page.title = Text(kProductName);
    page.browserVersion = BrowserVersion(request.userAgent);
    page.body = u"<h1 class=\"PriTitle\">" +
                EscapeHtml(context.texts.General(GeneralText::HelpMenu)) + u"</h1>" +
                InfoBox(EscapeHtml(context.texts.Program(topic.caption)),
                        WithLineBreaks(context.texts.Program(topic.text)));
    response.body = PageFrame(page);
}

}  // namespace

void AddHelpRoutes(AdminPages& pages) {
    // Each lambda captures its table entry by reference; kTopics has static storage duration, so
    // the reference stays valid for every later request.
    for (const HelpTopic& topic : kTopics)
        pages.Add(topic.path, RouteMatch::Folder,
                  [&topic](const AdminContext& context, const WebRequest& request,
                           WebResponse& response) { HelpPage(topic, context, request, response); });
}

}  // namespace qf
