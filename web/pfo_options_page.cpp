/*
 * Renders the options form for one PFO and, on Okay, checks and commits the edited values.
 * PFOOptionsPage finds the PFO and copies its options, taking the list lock and then the PFO's
 * config lock. Cancel returns home. Okay from a POST of this server's own pages, or any tool
 * button, reads the form over the stored values; otherwise the stored values are shown. A refused
 * Okay renders the page again with the reason, and the add, remove and resolve tools change the
 * values before rendering. The DestinationCount hidden field carries the number of rows, so
 * ReadRows keeps even an empty added row on the next post.
 */
#include "web/pfo_options_page.h"

#include <algorithm>
#include <cmath>

#include "base/text_tools.h"
#include "config/product.h"
#include "config/value_codecs.h"
#include "forms/pfo_options_commit.h"
#include "net/resolver.h"
#include "web/builtin_content.h"
#include "web/form_fields.h"
#include "web/html.h"
#include "web/page_answers.h"
#include "web/pfo_id.h"

namespace qf {
namespace {

// Rows are looked up by index up to this one.
constexpr int kLastRowIndex = int(kMaxDestinationRows) - 1;

// Holding a pointer to the member lets the single kAdvancedFields table drive both the check boxes
// that AdvancedOptionsBox renders and the reading in ReadOptionsForm, under the same field names.
struct AdvancedField {
    const char16_t* name;
    bool AdvancedOptions::*flag;
    ProgramText caption;
    const char16_t* helpPath;
};

constexpr AdvancedField kAdvancedFields[] = {
    {u"BindOutboundConnections", &AdvancedOptions::Outbound_Bind, ProgramText::OutboundBindOption,
     u"/Help/BindOutboundConnections/"},
    {u"AllowAddressReuse", &AdvancedOptions::Address_ReUse, ProgramText::AddressReuseOption,
     u"/Help/LocalAddressReuse/"},
    {u"BindUDPOutboundToDestinationPort", &AdvancedOptions::UDP_Port_Bind,
     ProgramText::UDPPortBindOption, u"/Help/BindUDPDestinationPort/"},
    {u"DisableTCPNagle", &AdvancedOptions::TCP_NoDelay, ProgramText::TCPNoDelayOption,
     u"/Help/DisableTCPNagle/"},
    {u"EnableTCPKeepAlive", &AdvancedOptions::TCP_KeepAlive, ProgramText::TCPKeepAliveOption,
     u"/Help/EnableTCPKeepAlive/"},
};

// For example, ("RemotePort_", 2) gives "RemotePort_2", matching the "_N" that RowSuffix adds when
// rendering.
Text Suffixed(TextView name, size_t index) {
    return Text(name) + FormatIntegerText(int64_t(index));
}

int32_t Number(TextView form, TextView name) { return ReadNumberField(GetFormField(form, name)); }

// An interface choice: "Other" means the typed text beside it.
Text ChosenAddress(TextView form, TextView choice, TextView typed) {
    const Text chosen = GetFormField(form, choice);
    // Any choice other than "Other" is used as sent.
    return chosen == u"Other" ? GetFormField(form, typed) : chosen;
}

DestinationRow ReadRow(TextView form, size_t index) {
    return {GetFormField(form, Suffixed(u"RemoteAddress_", index)),
            Number(form, Suffixed(u"RemotePort_", index))};
}

std::vector<DestinationRow> ReadRows(TextView form) {
    std::vector<DestinationRow> rows;
    if (HasFormField(form, u"DestinationCount")) {
        // The page's own count keeps a row just added, still empty, while editing goes on.
        const int32_t count = std::clamp(Number(form, u"DestinationCount"), 0, kLastRowIndex + 1);
        for (int32_t index = 0; index < count; ++index) rows.push_back(ReadRow(form, index));
        return rows;
    }
    // Without a count, every index is tried and only rows with a host or a nonzero port are kept,
    // so blank rows drop out.
    for (int index = 0; index <= kLastRowIndex; ++index) {
        DestinationRow row = ReadRow(form, index);
        if (!IsBlankText(row.host) || row.port != 0) rows.push_back(std::move(row));
    }
    return rows;
}

// The row N of a button named `prefix` + "_" + N (+ ".x" or ".y") that was pressed.
std::optional<size_t> PressedRow(TextView form, TextView prefix) {
    Text suffix;
    // A missing button, or one with no suffix, counts as no press.
    if (!HasFormField(form, prefix, true, &suffix) || suffix.empty()) return std::nullopt;
    const double index = ParseDoubleText(suffix, -1, -1, kLastRowIndex);
    // A suffix that does not read as a number of 0 or more counts as no press, and any fraction is
    // cut off.
    if (index < 0) return std::nullopt;
    return size_t(std::trunc(index));
}

// What one rendering of the page shows.
struct OptionsPage {
    const TextCatalog& texts;
    // The values are held by reference, so the changes that ApplyRowTools makes to
    // PFOOptionsPage's values after the page is built still show.
    const PFOOptionsValues& values;
    TextView form;  // what the browser sent
    Text id;
    Text scroll;
    Text refusal;                       // why Okay was refused; empty when it was not
    std::optional<size_t> resolvedRow;  // the row whose address was resolved; none: the remote
    Text resolvedText;
    InterfaceList interfaces;
};

Text RowSuffix(std::optional<size_t> row) {
    return row ? u"_" + FormatIntegerText(int64_t(*row)) : Text();
}

// A number field shows what was typed when that was no number, so that it can be corrected.
Text NumberText(const OptionsPage& page, TextView name, int32_t value) {
    // Only an unreadable value that was sent in the form is shown as typed. Anything else is
    // formatted as a number.
    if (value == kUnreadableNumber && HasFormField(page.form, name))
        return GetFormField(page.form, name);
    return FormatIntegerText(value);
}

Text Help(const OptionsPage& page, TextView path) {
    return HelpLink(page.texts.General(GeneralText::HelpMenu), path);
}

// The resolve button and the place its answer shows, for the remote address or a row.
Text ResolveTool(const OptionsPage& page, std::optional<size_t> row, TextView address) {
    const Text suffix = RowSuffix(row);
    const Text caption = page.texts.General(GeneralText::Resolve);
    // The answer shows under this tool only when its row matches, and two nullopts match for the
    // remote address.
    const bool resolvedHere = !page.resolvedText.empty() && page.resolvedRow == row;
    // data-caption keeps the bare caption, and the value shows the caption followed by the
    // address. The name and id carry the row's suffix, which PressedResolve reads back.
    return u" <input type=\"submit\" name=\"ResolveRemoteAddress" + suffix +
           u"\" id=\"ResolveRemoteAddress" + suffix + u"\" data-caption=\"" + EscapeHtml(caption) +
           u"\" value=\"" + EscapeHtml(caption + u" " + Text(address)) +
           u"\" onclick=\"SSP();\"><div class=\"Resolved\" id=\"RemoteHostResolved" + suffix +
           u"\">" + (resolvedHere ? EscapeHtml(page.resolvedText) : Text()) + u"</div>";
}

// The typed field is named name + "Specified", which ChosenAddress reads when "Other" is chosen.
// The refresh button counts as a tool, so the form is read again and the interfaces are enumerated
// afresh.
Text AddressChoice(const OptionsPage& page, ProgramText label, TextView name, TextView current) {
    const TextCatalog& texts = page.texts;
    return InterfaceChoice(texts.Program(label), name, current, page.interfaces,
                           texts.General(GeneralText::OtherChoice)) +
           u" " +
           SubmitButtonWithId(u"RefreshLocalAddresses", u"Refresh" + Text(name),
                              texts.Program(ProgramText::RefreshList)) +
           u"<br />" + TextFieldCss(u"", Text(name) + u"Specified", current, u"95%", false);
}

Text ListeningBox(const OptionsPage& page) {
    const TextCatalog& texts = page.texts;
    return InfoBox(EscapeHtml(texts.General(GeneralText::ListeningInterface)),
                   u"<table class=\"Simple\"><tr><td>" +
                       TextField(texts.Program(ProgramText::ColumnLocalPort), u"LocalPort",
                                 NumberText(page, u"LocalPort", page.values.localPort), 6) +
                       u"</td></tr><tr><td>" +
                       AddressChoice(page, ProgramText::LocalInterfaceLabel, u"LocalAddress",
                                     page.values.localIP) +
                       u"</td></tr></table>");
}

Text DestinationRows(const OptionsPage& page) {
    Text rows;
    for (size_t row = 0; row < page.values.destinations.size(); ++row) {
        const DestinationRow& destination = page.values.destinations[row];
        const Text suffix = RowSuffix(row);
        // A port of 0 shows as an empty field. Each row's minus button is named
        // "RemoveDestination_N", which PressedRow reads back.
        rows +=
            u"<tr class=\"Destination\"><td>" +
            ImageButton(u"RemoveDestination" + suffix, u"/Minus.gif", u"-") + u"</td><td>" +
            TextField(u"", u"RemotePort" + suffix,
                      destination.port ? NumberText(page, u"RemotePort" + suffix, destination.port)
                                       : Text(),
                      6) +
            u"</td><td>" +
            TextFieldCss(u"", u"RemoteAddress" + suffix, destination.host, u"60%", false) +
            ResolveTool(page, row, destination.host) + u"</td></tr>";
    }
    return rows;
}

// The remote side with the extra destinations and, inside the same box, the OL binding.
Text RemoteBox(const OptionsPage& page) {
    const TextCatalog& texts = page.texts;
    const PFOOptionsValues& values = page.values;
    // The unsuffixed RemotePort and RemoteAddress row comes first, with the AddDestination button,
    // and the suffixed destination rows follow it.
    return InfoBox(
        EscapeHtml(texts.Program(ProgramText::RemoteSideGroup)),
        u"<table class=\"Simple\"><tr><td colspan=\"3\">" +
            CheckBox(texts.Program(ProgramText::BounceOption), u"Bounce", u"Bounce",
                     values.bounce) +
            Help(page, u"/Help/Bounce/") + u"</td></tr><tr><td>" +
            ImageButton(u"AddDestination", u"/Plus.gif", u"+") + u"</td><td>" +
            TextField(texts.Program(ProgramText::ColumnRemotePort), u"RemotePort",
                      NumberText(page, u"RemotePort", values.remotePort), 6) +
            u"</td><td>" +
            TextFieldCss(texts.Program(ProgramText::RemoteHostLabel), u"RemoteAddress",
                         values.remoteHost, u"60%", false) +
            ResolveTool(page, std::nullopt, values.remoteHost) + u"</td></tr>" +
            DestinationRows(page) + u"<tr><td></td><td>" +
            TextField(texts.Program(ProgramText::OLPortLabel), u"OLPort",
                      NumberText(page, u"OLPort", values.olPort), 6) +
            u"</td><td>" +
            AddressChoice(page, ProgramText::OLAddressLabel, u"OLAddress", values.olAddress) +
            u"</td></tr></table>");
}

Text LimitsTable(const OptionsPage& page) {
    const TextCatalog& texts = page.texts;
    const PFOOptionsValues& values = page.values;
    // The UDP radio is checked whenever the protocol is not TCP, just as ReadOptionsForm reads
    // anything but "TCP" as UDP.
    const bool tcp = values.protocol == Protocol::TCP;
    return u"<table class=\"Simple\"><tr><td>" +
           EscapeHtml(texts.Program(ProgramText::ColumnProtocol)) + u": " +
           ProtocolRadio(u"TCP", u"TCP", tcp) + u" " + ProtocolRadio(u"UDP", u"UDP", !tcp) +
           u"</td></tr><tr><td>" +
           TextField(texts.Program(ProgramText::MaxSessionsLabel), u"MaxSessions",
                     NumberText(page, u"MaxSessions", values.maxSessions), 8) +
           Help(page, u"/Help/MaxSessions/") + u"</td></tr><tr><td>" +
           TextField(texts.Program(ProgramText::UDPTimeoutLabel), u"UDPSessionTimeout",
                     NumberText(page, u"UDPSessionTimeout", values.udpSessionTimeout), 8) +
           Help(page, u"/Help/UDPTimeout/") + u"</td></tr></table>";
}

Text AdvancedOptionsBox(const OptionsPage& page) {
    Text rows;
    for (const AdvancedField& field : kAdvancedFields)
        rows += u"<tr><td>" +
                CheckBox(page.texts.Program(field.caption), field.name, field.name,
                         page.values.advanced.*field.flag) +
                Help(page, field.helpPath) + u"</td></tr>";
    return InfoBox(EscapeHtml(page.texts.Program(ProgramText::AdvancedOptionsTitle)),
                   u"<table class=\"Simple\">" + rows + u"</table>");
}

Text OptionsHeading(const TextCatalog& texts) {
    return u"<h2 class=\"AdminNote\">" + EscapeHtml(texts.Program(ProgramText::OptionsTitle)) +
           u"</h2>";
}

void AnswerOptionsPage(const OptionsPage& page, const WebRequest& request, WebResponse& response) {
    const TextCatalog& texts = page.texts;
    // DestinationCount carries the number of rows shown, which ReadRows trusts on the next post.
    Text body = OptionsHeading(texts) +
                u"<form action=\".\" method=\"post\" enctype=\"multipart/form-data\">" +
                EnterButton(u"Okay", texts.General(GeneralText::Okay)) +
                HiddenField(u"PFOID", page.id) + HiddenField(u"ScrollHolder", page.scroll) +
                HiddenField(u"DestinationCount",
                            FormatIntegerText(int64_t(page.values.destinations.size())));
    // A refusal stands above the boxes, with the invalid-value title before the reason.
    if (!page.refusal.empty())
        body += u"<p class=\"Refusal\">" + EscapeHtml(InvalidValueTitle(texts)) + u": " +
                EscapeHtml(page.refusal) + u"</p>";
    body += ListeningBox(page) + RemoteBox(page) + LimitsTable(page) + u"<p>" +
            SubmitButton(u"Okay", texts.General(GeneralText::Okay)) + u" " +
            SubmitButton(u"Cancel", texts.General(GeneralText::Cancel)) + u"</p>" +
            AdvancedOptionsBox(page) + u"</form>";
    PageFrameParts parts;
    parts.title = Text(kProductName);
    parts.body = std::move(body);
    parts.trailingScript =
        Utf8ToText(PageScriptWithScrollHolder("ScrollHolder", PFOOptionsScript()));
    parts.browserVersion = BrowserVersion(request.userAgent);
    response.body = PageFrame(parts);
}

// The resolve tool pressed, if any: the remote address (no row) or row N.
std::optional<std::optional<size_t>> PressedResolve(TextView form) {
    // The outer optional is empty when no resolve tool was pressed. The inner one is empty for the
    // unsuffixed remote-address button and holds N for row N.
    if (HasFormField(form, u"ResolveRemoteAddress")) return std::optional<size_t>();
    if (const auto row = PressedRow(form, u"ResolveRemoteAddress"))
        return std::optional<size_t>(*row);
    return std::nullopt;
}

Text ResolveForPage(const TextCatalog& texts, TextView name) {
    // A name that does not resolve gives the UnableToResolve text followed by the name.
    if (const auto address = ResolveHostName(CleanRemoteAddressField(name), nullptr))
        return *address;
    return texts.General(GeneralText::UnableToResolve) + u" " + Text(name);
}

// Okay: the checks of the desktop dialog, then the edit worker. Empty when the page answered.
Text CheckAndApply(const AdminContext& context, const PFOPtr& pfo, const PFOOptionsValues& values,
                   const WebRequest& request, WebResponse& response) {
    // A failed check returns its message, which becomes the page's refusal, and nothing is
    // committed.
    if (const auto problem = CheckOptionsValues(values, context.texts)) return problem->message;
    bool applied;
    {
        // The copy is made while the PFO cannot be deleted.
        std::lock_guard lock(context.engine.pfos.PFOListLock);
        // The PFO is found again under the list lock, because it may have been deleted since
        // PFOOptionsPage looked it up.
        if (!FindPFO(context.engine, pfo->ID)) {
            AnswerUnknownPFO(request, response, OptionsHeading(context.texts),
                             FormatPFOID(pfo->ID));
            // An empty return tells PFOOptionsPage the response is already written.
            return {};
        }
        applied = CommitOptionsEdit(pfo, values, context.window.Display());
    }
    // When the commit reports failure, an error message page is the answer instead of the redirect
    // home.
    if (applied)
        AnswerReturnHome(request, response);
    else
        response.body =
            MessagePage(u"Error", u"Error: StartThread(StopperStarterThread) failed", false);
    return {};
}

}  // namespace

void PFOOptionsPage(const AdminContext& context, const WebRequest& request, WebResponse& response) {
    const Text& form = FormData(request);
    const Text idAsEntered = GetFormField(form, u"PFOID");
    PFOPtr pfo;
    PFOOptionsValues stored;
    {
        // The list lock is taken before the config lock, and the PFO is looked up and its options
        // copied under both.
        std::lock_guard lock(context.engine.pfos.PFOListLock);
        pfo = FindPFO(context.engine, ReadPFOID(idAsEntered));
        if (pfo) {
            std::lock_guard config(pfo->ConfigLock);
            stored = OptionsValuesOf(pfo->config);
        }
    }
    if (!pfo)
        return AnswerUnknownPFO(request, response, OptionsHeading(context.texts), idAsEntered);
    // Cancel is checked before anything else and changes nothing, so it needs no origin check.
    if (HasFormField(form, u"Cancel")) return AnswerReturnHome(request, response);

    // An Okay sent by GET or from another origin is treated as no Okay.
    const bool okay = HasFormField(form, u"Okay") && MayChangeState(request);
    // Without Okay or a tool press, the stored values are shown and the form's fields are ignored.
    PFOOptionsValues values =
        okay || PressesOptionsTool(form) ? ReadOptionsForm(form, stored) : stored;
    OptionsPage page{context.texts,
                     values,
                     form,
                     FormatPFOID(pfo->ID),
                     ScrollPosition(GetFormField(form, u"ScrollHolder")),
                     {},
                     std::nullopt,
                     {},
                     {}};
    if (okay) {
        // A non-empty refusal falls through and renders the page again with the values as sent.
        page.refusal = CheckAndApply(context, pfo, values, request, response);
        if (page.refusal.empty()) return;
    }
    // The add and remove tools change values, which page refers to, before rendering.
    ApplyRowTools(form, values);
    if (const auto row = PressedResolve(form)) {
        // A row index at or beyond the current number of rows falls back to the remote address.
        const bool destination = *row && **row < values.destinations.size();
        page.resolvedRow = destination ? *row : std::nullopt;
        page.resolvedText = ResolveForPage(
            context.texts, destination ? values.destinations[**row].host : values.remoteHost);
    }
    page.interfaces = EnumerateInterfaces();
    AnswerOptionsPage(page, request, response);
}

// Starts from the shown values, so any member not read here keeps its value from shown.
PFOOptionsValues ReadOptionsForm(TextView form, PFOOptionsValues shown) {
    PFOOptionsValues& values = shown;
    values.localPort = Number(form, u"LocalPort");
    values.localIP = ChosenAddress(form, u"LocalAddress", u"LocalAddressSpecified");
    values.remoteHost = GetFormField(form, u"RemoteAddress");
    values.remotePort = Number(form, u"RemotePort");
    values.destinations = ReadRows(form);
    values.olAddress = ChosenAddress(form, u"OLAddress", u"OLAddressSpecified");
    values.olPort = Number(form, u"OLPort");
    // An unchecked box sends no field, so CheckBoxSet reads its absence as off.
    values.bounce = CheckBoxSet(form, u"Bounce");
    values.maxSessions = Number(form, u"MaxSessions");
    values.udpSessionTimeout = Number(form, u"UDPSessionTimeout");
    values.protocol = GetFormField(form, u"Protocol") == u"TCP" ? Protocol::TCP : Protocol::UDP;
    for (const AdvancedField& field : kAdvancedFields)
        values.advanced.*field.flag = CheckBoxSet(form, field.name);
    return values;
}

bool PressesOptionsTool(TextView form) {
    // PressedResolve counts as pressed when its outer optional holds a value, whichever button it
    // names.
    return HasFormField(form, u"RefreshLocalAddresses") || PressedResolve(form) ||
           ButtonPressed(form, u"AddDestination") || PressedRow(form, u"RemoveDestination");
}

bool ApplyRowTools(TextView form, PFOOptionsValues& values) {
    // Add is checked first, so when both fields were sent only a row is added. The result is
    // whatever the row function reports.
    if (ButtonPressed(form, u"AddDestination")) return AddDestinationRow(values);
    if (const auto row = PressedRow(form, u"RemoveDestination"))
        return RemoveDestinationRow(values, *row);
    return false;
}

}  // namespace qf
