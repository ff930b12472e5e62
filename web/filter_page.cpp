/*
 * Serves the IP filter page of one PFO. FilterPage finds the PFO by the form's PFOID, reads recent
 * values and the date template on the window thread, and builds a FilterEditor whose messages go
 * to a StatusLine. On the first request, when FilterStatus is blank, the fields come from the PFO;
 * later requests read them back from the form, including the lists kept in hidden fields. RunTools
 * then carries out the pressed buttons. After that, either an applied Okay sends the browser home,
 * or AnswerPage renders the edited state again with FilterStatus set to "1", so that the next
 * request reads the form.
 */
#include "web/filter_page.h"

#include "base/text_tools.h"
#include "config/product.h"
#include "forms/filter_editor.h"
#include "net/address.h"
#include "web/builtin_content.h"
#include "web/form_fields.h"
#include "web/html.h"
#include "web/page_answers.h"
#include "web/pfo_id.h"
#include "web/range_list_field.h"

namespace qf {
namespace {

// The tools' messages become the page's status line, built here on every request: nothing a
// browser sends is shown as HTML.
class StatusLine : public MessageBoxes {
  public:
    // Messages are only collected here; Html turns them into the status line when the page is
    // rendered, after every tool has run.
    void Show(const DialogMessage& message) override { messages_.push_back(message); }
    // The browser asked before it sent the clearing form.
    bool Confirm(const Text&) override { return true; }

    // Each message is escaped before its line breaks become br tags, so only markup added here
    // reaches the page. Good messages get the "Started" class and all others "Stopped"; with no
    // messages the line holds a single non-breaking space.
    Text Html() const {
        Text html;
        for (const DialogMessage& message : messages_) {
            Text text =
                message.caption.empty() ? message.text : message.caption + u": " + message.text;
            text = EscapeHtml(text);
            ReplaceAll(text, u"\n", u"<br />");
            html += Text(message.tone == MessageTone::Good ? u"<span class=\"Started\">"
                                                           : u"<span class=\"Stopped\">") +
                    text + u"</span><br />";
        }
        return html.empty() ? u"&nbsp;" : html;
    }

  private:
    std::vector<DialogMessage> messages_;
};

Text Help(const TextCatalog& texts, TextView path) {
    return HelpLink(texts.General(GeneralText::HelpMenu), path);
}

// Each stored range text is parsed and shown as its low and high address joined by "-", and the
// stored texts are passed alongside in the same order.
Text RangeListBox(TextView name, const RangeSide& side) {
    std::vector<Text> values;
    for (const Text& range : side.ranges) {
        const AddressRange bounds = ParseRangeText(range);
        values.push_back(FormatAddress(bounds.low) + u"-" + FormatAddress(bounds.high));
    }
    return ListBox(name, 10, values, side.ranges);
}

Text FileListBox(TextView name, const std::vector<Text>& files) {
    return ListBox(name, 5, files, files);
}

// Everything one request works with.
struct FilterRequest {
    // The reference members refer to objects of FilterPage's own call, so a FilterRequest must not
    // outlive that call.
    const AdminContext& context;
    const WebRequest& request;
    const Text& form;
    PFOPtr pfo;
    Text id;
    FilterEditor& editor;
    StatusLine& status;
    Text profileName;
    Text dateTemplate;
    bool profileArea = false;
};

// The lists of an earlier request, or the PFO's own when the fields were damaged on the way.
void ReadListsFromForm(FilterRequest& page) {
    // Both lists must decode. If either is damaged, both come from the PFO, so a list from the
    // form is never paired with one from the PFO.
    const auto accept = DecodeRangeListField(GetFormField(page.form, u"IPAccept"));
    const auto reject = DecodeRangeListField(GetFormField(page.form, u"IPReject"));
    FilterFields& ranges = page.editor.fields.ranges;
    if (accept && reject) {
        ranges.accept.ranges = RangeTexts(*accept);
        ranges.reject.ranges = RangeTexts(*reject);
        return;
    }
    const FilterFields own = FilterEditorFieldsOf(*page.pfo, page.editor.Recent()).ranges;
    ranges.accept.ranges = own.accept.ranges;
    ranges.reject.ranges = own.reject.ranges;
    page.status.Show(
        {u"The filter lists sent with the page were damaged; the lists of the PFO "
         u"are shown instead.",
         {},
         MessageTone::Bad});
}

// Every field is overwritten from the form. An unchecked box is not submitted at all, so
// CheckBoxSet reads it as off.
void ReadFieldsFromForm(FilterRequest& page) {
    const Text& form = page.form;
    FilterEditorFields& fields = page.editor.fields;
    fields.enabled = CheckBoxSet(form, u"EnableIPFiltering");
    fields.ranges.hostName = GetFormField(form, u"Hostname");
    fields.ranges.accept.from = GetFormField(form, u"AcceptFrom");
    fields.ranges.accept.to = GetFormField(form, u"AcceptTo");
    fields.ranges.reject.from = GetFormField(form, u"RejectFrom");
    fields.ranges.reject.to = GetFormField(form, u"RejectTo");
    fields.dynamic.enabled = CheckBoxSet(form, u"EnableDTFIPFiltering");
    fields.dynamic.file = GetFormField(form, u"DTFIPFFilename");
    fields.dynamic.interval = GetFormField(form, u"DTFIPFInterval");
    fields.dynamic.applyToExisting = CheckBoxSet(form, u"DTFIPFApplyToExisting");
    page.profileName = GetFormField(form, u"FilterProfileFilename");
    ReadListsFromForm(page);
}

// The tool whose button was pressed, if any; true when Okay has been carried out.
bool RunTools(FilterRequest& page) {
    const Text& form = page.form;
    FilterEditor& editor = page.editor;
    FilterTools& tools = editor.Tools();
    FilterFields& ranges = editor.fields.ranges;
    // Files are read or written, and the PFO changed, only for a form of this server's own
    // pages: a link from elsewhere could probe any file the service can read.
    const bool mayChange = MayChangeState(page.request);
    // If several buttons arrive in one form, all of them run in this order. The Add and Remove
    // buttons are images, which ButtonPressed finds by their ".x" and ".y" fields. Each tool works
    // on the fields just read and reports through the StatusLine.
    if (ButtonPressed(form, u"AcceptAdd")) tools.AddRange(ranges.accept);
    if (ButtonPressed(form, u"RejectAdd")) tools.AddRange(ranges.reject);
    if (ButtonPressed(form, u"AcceptRemove"))
        RemoveRange(ranges.accept, GetFormField(form, u"IPAcceptList"));
    if (ButtonPressed(form, u"RejectRemove"))
        RemoveRange(ranges.reject, GetFormField(form, u"IPRejectList"));
    if (ButtonPressed(form, u"ResolveHostname")) tools.Resolve(ranges);
    if (ButtonPressed(form, u"ReverseResolveHostname")) tools.ReverseResolve(ranges);
    if (ButtonPressed(form, u"CopyHostnameToFilters")) tools.CopyToFilters(ranges);
    if (ButtonPressed(form, u"TestIPUsingFilters")) tools.TestUsingFilters(ranges);
    // The profile area stays open while its own buttons are used.
    page.profileArea = ButtonPressed(form, u"LoadFilterProfile") ||
                       ButtonPressed(form, u"SaveFilterProfile") ||
                       ButtonPressed(form, u"LoadProfile") || ButtonPressed(form, u"SaveProfile");
    if (ButtonPressed(form, u"LoadProfile") && mayChange) editor.LoadProfileNamed(page.profileName);
    if (ButtonPressed(form, u"SaveProfile") && mayChange)
        editor.SaveProfileNamed(page.profileName, ProfileHeaderNow(page.dateTemplate));
    if (ButtonPressed(form, u"DTFIPFLoad") && mayChange) editor.TrialLoadDynamicFile();
    if (ButtonPressed(form, u"ClearAllFields")) {
        tools.ClearAll(ranges);
        editor.fields.dynamic.file.clear();
        editor.fields.dynamic.interval.clear();
        page.profileName.clear();
    }
    if (!ButtonPressed(form, u"Okay") || !mayChange) return false;
    // The lists go to the PFO only while it cannot be deleted.
    std::lock_guard lock(page.context.engine.pfos.PFOListLock);
    // FindPFO is asked again under the lock, so a PFO deleted since the request began gets no
    // commit. A false result from either step re-renders the page instead of going home.
    return FindPFO(page.context.engine, page.pfo->ID) && editor.CommitAll(*page.pfo);
}

Text StaticFilterBlock(const FilterRequest& page) {
    const TextCatalog& texts = page.context.texts;
    const FilterFields& ranges = page.editor.fields.ranges;
    // The clear button asks through confirm() with its question held in a data attribute, which is
    // escaped like every catalog text placed in the markup.
    Text html =
        CheckBox(texts.Program(ProgramText::EnableIPFiltering), u"EnableIPFiltering",
                 u"EnableIPFiltering", page.editor.fields.enabled) +
        u"<br /><br />" +
        TextFieldCss(texts.Program(ProgramText::ResolverCaption), u"Hostname", ranges.hostName,
                     u"95%", false) +
        u"<br />" +
        SubmitButton(u"LoadFilterProfile", texts.Program(ProgramText::LoadFilterProfile)) +
        SubmitButton(u"ResolveHostname", texts.General(GeneralText::Resolve)) +
        SubmitButton(u"ReverseResolveHostname", texts.General(GeneralText::ReverseResolve)) +
        SubmitButton(u"CopyHostnameToFilters", texts.Program(ProgramText::CopyToFilters)) +
        SubmitButton(u"SaveFilterProfile", texts.Program(ProgramText::SaveFilterProfile)) +
        SubmitButton(u"TestIPUsingFilters", texts.General(GeneralText::TestUsingFilters)) +
        u"<input type=\"submit\" name=\"ClearAllFields\" id=\"ClearAllFields\" value=\"" +
        EscapeHtml(texts.General(GeneralText::ClearAllFields)) + u"\" data-question=\"" +
        EscapeHtml(texts.Program(ProgramText::ClearEverything)) +
        u"\" onclick=\"SSP(); return confirm(this.getAttribute('data-question'));\">";
    // The profile list and name field appear only while profileArea is set, which happens when one
    // of the four profile buttons was pressed.
    if (page.profileArea)
        html += u"<div class=\"ProfileArea\">" +
                FileListBox(u"FilterProfileList", page.editor.ProfileFiles()) +
                TextFieldCss({}, u"FilterProfileFilename", page.profileName, u"60%", true) +
                SubmitButton(u"LoadProfile", texts.General(GeneralText::Load)) +
                u"<input type=\"submit\" name=\"SaveProfile\" id=\"SaveProfile\" value=\"" +
                EscapeHtml(texts.General(GeneralText::Save)) + u"\" data-question=\"" +
                EscapeHtml(texts.General(GeneralText::OverwriteQuestion)) +
                u"\" onclick=\"SSP(); return "
                u"SaveConfirmation();\">" +
                u"</div>";
    // Field names are built from the prefix: "Accept" gives AcceptFrom, AcceptTo, AcceptAdd,
    // AcceptRemove and the list IPAcceptList, the names ReadFieldsFromForm and RunTools read back.
    const auto side = [&](const RangeSide& edited, ProgramText caption, TextView prefix,
                          TextView helpPath) {
        const Text name(prefix);
        return u"<td style=\"width: 50%; vertical-align: top;\"><b>" +
               EscapeHtml(texts.Program(caption)) + u"</b>" + Help(texts, helpPath) + u"<br />" +
               TextFieldCss(texts.Program(ProgramText::RangeFrom), name + u"From", edited.from,
                            u"60%", true) +
               u"<br />" +
               TextFieldCss(texts.Program(ProgramText::RangeTo), name + u"To", edited.to, u"60%",
                            true) +
               u" " + ImageButton(name + u"Add", u"/Plus.gif", u"+") + u" " +
               ImageButton(name + u"Remove", u"/Minus.gif", u"-") + u"<br />" +
               RangeListBox(u"IP" + name + u"List", edited) + u"</td>";
    };
    html += u"<table class=\"Simple\" style=\"width: 100%;\"><tr>" +
            side(ranges.accept, ProgramText::AcceptRangesCaption, u"Accept",
                 u"/Help/IPAcceptanceList/") +
            side(ranges.reject, ProgramText::RejectRangesCaption, u"Reject",
                 u"/Help/IPRejectionList/") +
            u"</tr></table>";
    return InfoBox(EscapeHtml(texts.Program(ProgramText::StaticFiltersTitle)), html);
}

Text DynamicFilterBlock(const FilterRequest& page) {
    const TextCatalog& texts = page.context.texts;
    const DynamicFilterFields& dynamic = page.editor.fields.dynamic;
    // These field names match the ones ReadFieldsFromForm reads into fields.dynamic.
    const Text html =
        CheckBox(texts.Program(ProgramText::EnableDynamicFiltering), u"EnableDTFIPFiltering",
                 u"EnableDTFIPFiltering", dynamic.enabled) +
        u"<br /><br />" + FileListBox(u"DTFIPFList", page.editor.DynamicFiles()) +
        TextFieldCss(texts.Program(ProgramText::DynamicFilterPath), u"DTFIPFFilename", dynamic.file,
                     u"80%", false) +
        SubmitButton(u"DTFIPFLoad", texts.General(GeneralText::Load)) + u"<br />" +
        TextFieldCss(texts.Program(ProgramText::DynamicFilterInterval), u"DTFIPFInterval",
                     dynamic.interval, u"8em", false) +
        u"<br />" +
        CheckBox(texts.Program(ProgramText::DynamicApplyToExisting), u"DTFIPFApplyToExisting",
                 u"DTFIPFApplyToExisting", dynamic.applyToExisting) +
        Help(texts, u"/Help/DTFIPF/");
    return InfoBox(EscapeHtml(texts.Program(ProgramText::DynamicFiltersTitle)), html);
}

Text Heading(const TextCatalog& texts) {
    return u"<h2 class=\"AdminNote\">" +
           EscapeHtml(texts.General(GeneralText::FilterOptionsHeading)) + u"</h2>";
}

void AnswerPage(const FilterRequest& page, WebResponse& response) {
    const TextCatalog& texts = page.context.texts;
    const FilterFields& ranges = page.editor.fields.ranges;
    // The hidden fields carry state across requests. PFOID selects the PFO again and ScrollHolder
    // keeps the scroll position. FilterStatus "1" makes the next request read the fields from the
    // form, and IPAccept and IPReject hold both lists for ReadListsFromForm. The status line shows
    // this request's messages because RunTools has already run.
    const Text form =
        u"<form action=\".\" method=\"post\" enctype=\"multipart/form-data\">" +
        EnterButton(u"Okay", texts.General(GeneralText::Okay)) + HiddenField(u"PFOID", page.id) +
        HiddenField(u"ScrollHolder", ScrollPosition(GetFormField(page.form, u"ScrollHolder"))) +
        HiddenField(u"FilterStatus", u"1") +
        HiddenField(u"IPAccept", EncodeRangeListField(*BuildRangeList(ranges.accept.ranges))) +
        HiddenField(u"IPReject", EncodeRangeListField(*BuildRangeList(ranges.reject.ranges))) +
        u"<div id=\"FilterStatusLine\">" + ImageButton(u"X", u"/X.gif", u"x") + page.status.Html() +
        u"</div>" + StaticFilterBlock(page) + DynamicFilterBlock(page) + u"<p>" +
        SubmitButton(u"Okay", texts.General(GeneralText::Okay)) + u" " +
        SubmitButton(u"Cancel", texts.General(GeneralText::Cancel)) + u"</p></form>";
    PageFrameParts frame;
    frame.title = Text(kProductName);
    frame.browserVersion = BrowserVersion(page.request.userAgent);
    frame.body = Heading(texts) + form;
    frame.trailingScript =
        Utf8ToText(PageScriptWithScrollHolder("ScrollHolder", FilterPageScript()));
    response.body = PageFrame(frame);
}

}  // namespace

void FilterPage(const AdminContext& context, const WebRequest& request, WebResponse& response) {
    const Text& form = FormData(request);
    const Text idAsEntered = GetFormField(form, u"PFOID");
    const PFOPtr pfo = FindPFO(context.engine, ReadPFOID(idAsEntered));
    // An unknown PFO is answered before Cancel is looked at, using the id as it was entered.
    if (!pfo) return AnswerUnknownPFO(request, response, Heading(context.texts), idAsEntered);
    if (HasFormField(form, u"Cancel")) return AnswerReturnHome(request, response);

    RecentFilterValues recent;
    Text dateTemplate;
    // The settings are read on the window thread into locals, which the editor and the rest of the
    // request then use without that thread.
    context.window.OnWindowThread([&] {
        recent = RecentFilterValuesOf(context.settings);
        dateTemplate = context.settings.DateAndTimeParameters;
    });
    StatusLine status;
    FilterEditor editor(context.engine, context.texts, status, context.paths, recent);
    FilterRequest page{context, request, form, pfo,         FormatPFOID(pfo->ID),
                       editor,  status,  {},   dateTemplate};
    if (IsBlankText(GetFormField(form, u"FilterStatus"))) {
        editor.fields = FilterEditorFieldsOf(*pfo, recent);
    } else {
        ReadFieldsFromForm(page);
    }
    const bool applied = RunTools(page);
    // Recent values are stored after an applied Okay, or when the tools changed them and the
    // request may change state. The desktop row is refreshed and the settings saved only after an
    // applied Okay.
    if (applied || (editor.Recent() != recent && MayChangeState(request)))
        context.window.OnWindowThread([&] {
            StoreRecentFilterValues(context.settings, editor.Recent());
            if (!applied) return;
            // The desktop's row shows the new filter state at once.
            context.window.Display().RefreshRow(*pfo);
            context.window.Display().SaveSettings();
        });
    // After a commit the browser goes home; otherwise the page shows the edited fields and the
    // StatusLine's messages.
    if (applied) return AnswerReturnHome(request, response);
    AnswerPage(page, response);
}

}  // namespace qf
