/*
 * Builds the HTML for a PFO's on/off and status cells from catalog texts. The span class follows
 * the state, and each catalog text and start-error reason passes through EscapeHtml. Only the
 * caller's `detail` is appended unescaped, so it must already be HTML.
 */
#include "web/pfo_state_html.h"

#include "display/status_text.h"
#include "web/html.h"

namespace qf {
namespace {

// Starting and Started keep their own class; every other status shares Stopped.
TextView StateClass(PFOStatus status) {
    switch (status) {
        case PFOStatus::Starting: return u"Starting";
        case PFOStatus::Started: return u"Started";
        default: return u"Stopped";
    }
}

}  // namespace

Text OnOffHtml(const TextCatalog& texts, bool enabled) {
    return enabled ? u"<span class=\"Started\">" + EscapeHtml(texts.General(GeneralText::Enabled)) +
                         u"</span>"
                   : u"<span class=\"Stopped\">" +
                         EscapeHtml(texts.General(GeneralText::Disabled)) + u"</span>";
}

Text StatusHtml(const TextCatalog& texts, const PFO& pfo, TextView detail) {
    const PFOStatus status = pfo.Status;
    Text html = u"<span class=\"" + Text(StateClass(status)) + u"\"><b>" +
                EscapeHtml(texts.Program(ProgramText::ColumnStatus)) + u":</b> " +
                EscapeHtml(StatusText(texts, status, pfo.Enabled));
    // An empty StartErrorText adds nothing, so a PFO without a start error gets no parenthesis.
    if (const Text reason = StartErrorText(pfo); !reason.empty())
        html += u" (" + EscapeHtml(reason) + u")";
    return html + Text(detail) + u"</span>";
}

}  // namespace qf
