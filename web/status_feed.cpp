#include "web/status_feed.h"

#include "display/traffic_texts.h"
#include "web/html.h"
#include "web/pfo_id.h"
#include "web/pfo_state_html.h"

namespace qf {

// Built on the window's thread, which owns the rates and the title; the list lock is held only
// for the copy of the list, so starters and stoppers wait for no formatting.
void StatusFeed(const AdminContext& context, const WebRequest&, WebResponse& response) {
    response.headers.emplace_back(u"Cache-Control", u"no-cache");
    const std::vector<PFOPtr> pfos = context.engine.pfos.Snapshot();
    Text body;
    const bool built = context.window.OnWindowThread([&] {
        body = u"PageTitle=" + EscapeHtml(context.window.Title()) + u"\r\n";
        const bool inBits = context.settings.DataFormatBitsPerSecond;
        for (const PFOPtr& pfo : pfos) {
            const Text sessions = FormatTraffic(*pfo, inBits).sessions;
            body += FormatPFOID(pfo->ID) + u"=" + OnOffHtml(context.texts, pfo->Enabled) + u"|" +
                    StatusHtml(context.texts, *pfo, u" -- " + EscapeHtml(sessions)) + u"<br />\r\n";
        }
    });
    if (!built) {
        // The window has closed: the program is ending.
        response.status = u"503 Service Unavailable";
        return;
    }
    response.body = std::move(body);
}

}  // namespace qf
