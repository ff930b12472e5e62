/*
 * Builds the main administration page and carries out what its forms post. MainPage reads the form
 * data and looks up the PFO named by PFOID. Only for a POST from this server's own pages does it
 * run that PFO's Start, Stop, Delete or note action, or, with no PFO named, follow, dismiss or
 * create through the updates-notice and New buttons. AnswerMainPage then renders the heading, the
 * column row, four rows per PFO from a snapshot of the list, any updates notice and a refresher
 * form. Every form sends the scroll holder's value back, so the next rendering keeps the position.
 * PageRequest::noteEditorId picks the one PFO whose note cell renders as a text field.
 */
#include "web/main_page.h"

#include "base/text_tools.h"
#include "config/product.h"
#include "config/value_codecs.h"
#include "web/builtin_content.h"
#include "web/form_fields.h"
#include "web/html.h"
#include "web/page_answers.h"
#include "web/pfo_id.h"
#include "web/pfo_state_html.h"

namespace qf {
namespace {

// What the page needs of one request.
struct PageRequest {
    const AdminContext& context;
    const WebRequest& request;
    Text scroll;            // the scroll holder's value, written back into every form
    uint64_t noteEditorId;  // the PFO whose note is being edited; 0: none
};

// Only the value is escaped, so a quote in a scroll value or id cannot end the attribute; the name
// goes in raw, so callers pass fixed names.
Text Hidden(TextView name, TextView value) {
    return u"<input type=\"hidden\" name=\"" + Text(name) + u"\" value=\"" + EscapeHtml(value) +
           u"\">";
}

// An empty name leaves out the name attribute, so pressing the button adds no field and only the
// form's hidden fields are sent. The caption is escaped, but onClick goes in raw and must hold no
// double quote.
Text Submit(TextView name, TextView caption, TextView onClick) {
    Text html = u"<input type=\"submit\"";
    if (!name.empty()) html += u" name=\"" + Text(name) + u"\"";
    return html + u" value=\"" + EscapeHtml(caption) + u"\" onclick=\"" + Text(onClick) + u"\">";
}

// Every per-PFO form carries ScrollHolderMain and PFOID, so MainPage finds the PFO and keeps the
// scroll position whichever button was pressed. extraAttributes is inserted raw and must start
// with a space.
Text PFOForm(const PageRequest& page, TextView action, TextView method, const Text& id,
             TextView content, TextView extraAttributes = u"") {
    return u"<form action=\"" + Text(action) + u"\" method=\"" + Text(method) + u"\"" +
           Text(extraAttributes) + u">" + Hidden(u"ScrollHolderMain", page.scroll) +
           Hidden(u"PFOID", id) + Text(content) + u"</form>";
}

// Start, Stop, Delete and the note, each when its button was pressed, in that order.
void RunActions(const AdminContext& context, const Text& data, const PFOPtr& pfo) {
    // Each check stands alone, so a form that sent several of these fields runs each of them, in
    // the order below.
    WindowCommands& window = context.window;
    if (HasFormField(data, u"Start")) window.Start(pfo);
    if (HasFormField(data, u"Stop")) window.Stop(pfo);
    if (HasFormField(data, u"Delete")) window.Delete(pfo);
    // The saved note has leading and trailing spaces, tabs, CRs and LFs trimmed.
    if (HasFormField(data, u"SaveAdminNote"))
        window.SetNote(pfo, TrimCharacters(GetFormField(data, u"AdminNote"), u" \t\r\n"));
}

// New posts NewPFO to "/" with no PFOID, which sends MainPage down the branch that creates a PFO.
// Log Tail is a plain GET to /LogTail/.
Text Heading(const TextCatalog& texts) {
    return u"<table class=\"Simple\"><tr><td style=\"width: 100%;\"><h1 class=\"PriTitle\">" +
           EscapeHtml(texts.Program(ProgramText::ListCaption)) +
           u"</h1></td><td><h2 class=\"AdminNote\"><form action=\"/\" method=\"post\">" +
           Submit(u"NewPFO", texts.General(GeneralText::New), u"SSP();") +
           u"</form><form action=\"/LogTail/\" method=\"get\">" +
           Submit(u"LogTail", texts.General(GeneralText::LogTail), u"") +
           u"</form></h2></td></tr></table>";
}

// Writes the six column captions that match the six cells of each PFO's main row and the colspan
// of 6 on its other rows. The table is left open, and AnswerMainPage closes it after the rows.
Text TableHead(const TextCatalog& texts) {
    Text html = u"<center><table class=\"PFO\"><tr class=\"Heading\">";
    for (ProgramText column : {ProgramText::ColumnProtocol, ProgramText::ColumnOnOff,
                               ProgramText::ColumnLocalIP, ProgramText::ColumnLocalPort,
                               ProgramText::ColumnRemoteHost, ProgramText::ColumnRemotePort})
        html += u"<td>" + EscapeHtml(texts.Program(column)) + u"</td>";
    return html + u"</tr>";
}

Text NoteCell(const PageRequest& page, const PFO& pfo, const Text& id, const Text& note) {
    const TextCatalog& texts = page.context.texts;
    Text form;
    // noteEditorId equals this PFO's id only on the rendering that follows a press of this PFO's
    // note button.
    if (page.noteEditorId == pfo.ID) {
        // Save posts SaveAdminNote together with AdminNote, which RunActions trims and stores
        // through WindowCommands::SetNote.
        form = PFOForm(page, u".", u"post", id,
                       u"<input type=\"text\" name=\"AdminNote\" id=\"AdminNote\" value=\"" +
                           EscapeHtml(note) + u"\">" +
                           Submit(u"SaveAdminNote", texts.General(GeneralText::Save), u"SSP();"),
                       u" enctype=\"multipart/form-data\"");
    } else {
        // The note itself is a submit button named SetAdminNote. Pressing it posts this PFO's id,
        // and MainPage then sets noteEditorId to that id. A blank note is shown as a no-break
        // space, so the button is not empty.
        form = PFOForm(page, u".", u"post", id,
                       u"<input type=\"submit\" class=\"AdminNote\" name=\"SetAdminNote\" "
                       u"value=\"" +
                           (IsBlankText(note) ? Text(u"\u00A0") : EscapeHtml(note)) +
                           u"\" onclick=\"SSP();\">");
    }
    // Spans 3 columns so that, with the status cell's 3, the row fills all six.
    return u"<td colspan=\"3\" class=\"AdminNote\">" + form + u"</td>";
}

Text PFORows(const PageRequest& page, const PFOPtr& pfo) {
    const AdminContext& context = page.context;
    const TextCatalog& texts = context.texts;
    PFOConfig config;
    {
        // The config is copied under ConfigLock, so the rest of the rendering, including the
        // resolver call, reads one consistent copy without holding the lock.
        std::lock_guard lock(pfo->ConfigLock);
        config = pfo->config;
    }
    const EnginePreferences& preferences = context.engine.preferences;
    Text localIP =
        context.engine.resolver.ResolveHostSpec(config.LocalIP, preferences.BindPortsOnlyWhileUp,
                                                preferences.EnableMACBasedBinding, nullptr);
    // An empty result from the resolver is shown as the Unavailable text.
    if (localIP.empty()) localIP = texts.Program(ProgramText::Unavailable);
    // With Bounce on, or no remote host set, the cell shows the ClientAsRemoteHost text instead of
    // an address.
    const Text remoteHost = config.Bounce || IsBlankText(config.RemoteHost)
                                ? texts.Program(ProgramText::ClientAsRemoteHost)
                                : config.RemoteHost;
    const Text id = FormatPFOID(pfo->ID);
    // For example, 3 open sessions and MaxSessions 10 give " ( 3/10 )".
    const Text sessions = u" ( " + FormatIntegerText(pfo->SessionCount) + u"/" +
                          FormatIntegerText(config.MaxSessions) + u" )";

    // Each PFO takes four rows, in this order: spacer, main info, extra info (status and note) and
    // buttons.
    Text html = u"<tr class=\"Spacer\"><td class=\"Spacer\" colspan=\"6\"></td></tr>";
    // The State_ and Status_ ids are built from the PFO's formatted id, so each PFO's state and
    // status cells have distinct ids.
    html += u"<tr class=\"MainInfo\"><td>" +
            Text(config.protocol == Protocol::TCP ? u"TCP" : u"UDP") +
            u"</td><td name=\"State\" id=\"State_" + id + u"\">" + OnOffHtml(texts, pfo->Enabled) +
            u"</td><td>" + EscapeHtml(localIP) + u"</td><td>" +
            FormatIntegerText(config.LocalPort) + u"</td><td>" + EscapeHtml(remoteHost) +
            u"</td><td>" + FormatIntegerText(config.RemotePort) + u"</td></tr>";
    html += u"<tr class=\"ExtraInfo\"><td colspan=\"3\" name=\"Status\" id=\"Status_" + id +
            u"\">" + StatusHtml(texts, *pfo, EscapeHtml(sessions)) + u"</td>" +
            NoteCell(page, *pfo, id, config.Note) + u"</tr>";
    // Start and Stop share one form posted to "/", and the name of the pressed button decides the
    // action. Edit and IP Filters have unnamed buttons and GET their pages with only PFOID and the
    // scroll value. Delete goes ahead only when DeleteConfirm() returns true.
    html +=
        u"<tr class=\"Buttons\"><td colspan=\"6\"><table class=\"Simple\" "
        u"width=\"100%\"><tr><td>" +
        PFOForm(page, u"/", u"post", id,
                Submit(u"Start", texts.General(GeneralText::Start), u"SSP();") + u" " +
                    Submit(u"Stop", texts.General(GeneralText::Stop), u"SSP();")) +
        u"</td><td>" +
        PFOForm(page, u"/PFOOptions/", u"get", id,
                Submit(u"", texts.General(GeneralText::Edit), u"SSP();")) +
        u"</td><td>" +
        PFOForm(page, u"/PFOIPFilters/", u"get", id,
                Submit(u"", texts.General(GeneralText::IPFilters), u"SSP();")) +
        u"</td><td style=\"text-align: right;\">" +
        PFOForm(page, u"/", u"post", id,
                Submit(u"Delete", texts.General(GeneralText::Delete), u"return DeleteConfirm();")) +
        u"</td></tr></table></td></tr>";
    return html;
}

// Defines DeleteQuestion and DisconnectedTitle as JavaScript string literals ahead of the main
// page script, so that script can use the catalog's texts.
Text PageScript(const TextCatalog& texts) {
    return u"var DeleteQuestion = " + JsStringLiteral(texts.Program(ProgramText::ConfirmDelete)) +
           u";\r\nvar DisconnectedTitle = " +
           JsStringLiteral(texts.General(GeneralText::Disconnected) + u" - Ferrox") + u";\r\n" +
           Utf8ToText(PageScriptWithScrollHolder("ScrollHolderMain", MainPageScript()));
}

// While the version check's news of updates stands and was not dismissed here.
Text UpdatesNotice(const PageRequest& page) {
    const auto notice = page.context.server.UpdatesNotice();
    // With no notice standing, nothing is added to the page.
    if (!notice) return {};
    const TextCatalog& texts = page.context.texts;
    // Escaping comes before the line-break replacement, so the inserted tags survive. CR LF is
    // replaced first, so each pair becomes one break rather than leaving a stray CR, and then any
    // lone LF is replaced.
    Text text = EscapeHtml(notice->text);
    ReplaceAll(text, u"\r\n", u"<br />");
    ReplaceAll(text, u"\n", u"<br />");
    // This form sends no PFOID, so MainPage handles its buttons in the branch for no PFO.
    return u"<h2 class=\"UpdatesNotice\">" + EscapeHtml(notice->title) + u"</h2><p>" + text +
           u"</p><form action=\".\" method=\"post\">" + Hidden(u"ScrollHolderMain", page.scroll) +
           Submit(u"VisitUpdatesPage", texts.General(GeneralText::VisitUpdatesPage), u"SSP();") +
           u" " + Submit(u"DismissUpdates", texts.General(GeneralText::Okay), u"SSP();") +
           u"</form>";
}

void AnswerMainPage(const PageRequest& page, WebResponse& response) {
    const TextCatalog& texts = page.context.texts;
    Text body = Heading(texts) + TableHead(texts);
    // The rows come from one snapshot of the PFO list, so a PFO added or removed meanwhile changes
    // nothing in this rendering.
    for (const PFOPtr& pfo : page.context.engine.pfos.Snapshot()) body += PFORows(page, pfo);
    body += u"</table></center>" + UpdatesNotice(page);
    // The refresher form holds only the scroll value. Posting it names no PFO and no button, so
    // MainPage only renders the page again at the same position.
    body += u"<form action=\"/\" method=\"post\" id=\"RefresherForm\">" +
            Hidden(u"ScrollHolderMain", page.scroll) + u"</form>";
    PageFrameParts frame;
    frame.title = Text(kProductName);
    frame.body = std::move(body);
    frame.trailingScript = PageScript(texts);
    frame.browserVersion = BrowserVersion(page.request.userAgent);
    response.body = PageFrame(frame);
}

void CreatePFO(const AdminContext& context, const WebRequest& request, WebResponse& response) {
    const PFOPtr pfo = context.window.NewPFO();
    // When no PFO could be allocated, an error page is written and the status is left as it is.
    if (!pfo) {
        PageFrameParts frame;
        frame.title = u"Error creating PFO";
        frame.browserVersion = BrowserVersion(request.userAgent);
        frame.body =
            u"<p style=\"color: #aa0000; font-weight: bold;\">Error: A new PFO could not be "
            u"allocated.</p>";
        response.body = PageFrame(frame);
        return;
    }
    // A 303 makes the browser GET the new PFO's options page.
    AnswerRedirect(request, response, u"303 See Other", Text(kProductName),
                   u"/PFOOptions/?PFOID=" + FormatPFOID(pfo->ID), u"to edit the new PFO.");
}

void VisitUpdatesPage(const AdminContext& context, const WebRequest& request,
                      WebResponse& response) {
    Text location;
    // The updates page address is read from the settings on the window's thread.
    context.window.OnWindowThread([&] { location = context.settings.MakerServer.UpdatesPage; });
    AnswerRedirect(request, response, u"303 See Other", u"Visit updates page", location,
                   u"to visit the updates page.");
}

}  // namespace

void MainPage(const AdminContext& context, const WebRequest& request, WebResponse& response) {
    const Text& data = FormData(request);
    const Text idAsEntered = GetFormField(data, u"PFOID");
    // A missing or unreadable id reads as 0, which takes the branch for no PFO.
    const uint64_t id = ReadPFOID(idAsEntered);
    if (id != 0) {
        const PFOPtr pfo = FindPFO(context.engine, id);
        // An id that names no PFO gets the unknown-PFO page under the list's heading, and no
        // action runs.
        if (!pfo)
            return AnswerUnknownPFO(
                request, response,
                u"<h1 class=\"PriTitle\">" +
                    EscapeHtml(context.texts.Program(ProgramText::ListCaption)) + u"</h1>",
                idAsEntered);
        // A GET, or a POST from another origin, with a known PFOID only renders the page.
        if (MayChangeState(request)) RunActions(context, data, pfo);
    } else if (MayChangeState(request)) {
        // VisitUpdatesPage answers with a redirect and stops. Dismissal does not return, so the
        // same post can still create a PFO or, failing that, falls through to the rendering.
        if (HasFormField(data, u"VisitUpdatesPage"))
            return VisitUpdatesPage(context, request, response);
        if (HasFormField(data, u"DismissUpdates")) context.server.DismissUpdatesNotice();
        if (HasFormField(data, u"NewPFO")) return CreatePFO(context, request, response);
    }
    // The note editor opens only when SetAdminNote came with a PFOID. With none, id is 0 and no
    // note cell becomes a field.
    const uint64_t noteEditor = HasFormField(data, u"SetAdminNote") ? id : 0;
    // The posted scroll value is reduced to digits by ScrollPosition before it is written back
    // into every form.
    AnswerMainPage(
        {context, request, ScrollPosition(GetFormField(data, u"ScrollHolderMain")), noteEditor},
        response);
}

}  // namespace qf
