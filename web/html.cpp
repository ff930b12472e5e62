/*
 * Produces the HTML text the admin pages are made of: an HTML escaper, a JavaScript string writer,
 * a bare message page, the common page frame and the form widgets. The widget builders pass names,
 * ids, values and labels through EscapeHtml, while message, body, title and InfoBox parts are
 * taken as HTML from the caller. PageFrame lays a five-column table around the body. With
 * `complete` false it stops right after the body, so the caller can keep streaming into the open
 * body cell. The UTF-8 overloads convert to Text, call the Text version and convert back.
 */
#include "web/html.h"

#include <fmt/format.h>

#include "base/text_tools.h"
#include "config/product.h"
#include "config/value_codecs.h"
#include "net/address.h"

namespace qf {
namespace {

// Both body constants start by closing the title element that MessagePage opens, so they must
// follow the title text directly.
constexpr TextView kCentredBody =
    u"</title><link href=\"Style.css\" rel=\"stylesheet\" type=\"text/css\"></head><body "
    u"style=\"padding: 0em; margin: 0em; border-width: 0em;\"><table style=\"width: 100%; "
    u"height: 100%;\"><tr><td style=\"vertical-align: middle; text-align: center; width: 100%; "
    u"height: 100%; background-image: radial-gradient(#FFFFFF,#AACCFF); font-size: x-large; "
    u"color: black; padding-left: 3em; padding-right: 3em;\">";
constexpr TextView kPlainBody =
    u"</title><link href=\"Style.css\" rel=\"stylesheet\" type=\"text/css\"></head><body>";

constexpr TextView kDocType =
    u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
    u"\"http://www.w3.org/TR/html4/strict.dtd\">";

// An empty script gives empty text, so no empty script element is written; the comment markers
// inside it keep old browsers from showing the script as text.
Text WrapScript(TextView script) {
    if (script.empty()) return {};
    return u"\r\n<script type=\"text/javascript\">\r\n<!--\r\n" + Text(script) +
           u"\r\n//-->\r\n</script>\r\n";
}

// std::to_string yields only ASCII digits and a minus sign, so the ASCII conversion suffices; 616
// gives "616".
Text Number(int value) { return AsciiText(std::to_string(value)); }

// A disabled option renders as an unselectable divider: 50 dashes, the title, 50 dashes. The class
// and title go in unescaped.
Text Separator(TextView cssClass, TextView title) {
    const Text dashes(50, u'-');
    return u"<option class=\"" + Text(cssClass) + u"\" disabled=\"disabled\">" + dashes + u" " +
           Text(title) + u" " + dashes + u"</option>";
}

// The onclick script is escaped like the other attributes; "SSP();" holds none of the escaped
// characters and comes out unchanged.
Text SubmitInput(TextView name, TextView id, TextView caption, TextView onClick) {
    return u"<input type=\"submit\" name=\"" + EscapeHtml(name) + u"\" id=\"" + EscapeHtml(id) +
           u"\" value=\"" + EscapeHtml(caption) + u"\" onclick=\"" + EscapeHtml(onClick) + u"\">";
}

}  // namespace

// The reserve is only a lower bound, since each escape lengthens the output; "a<b" becomes
// "a&lt;b".
Text EscapeHtml(TextView text) {
    Text out;
    out.reserve(text.size());
    for (char16_t c : text) {
        switch (c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\'': out += u"&#39;"; break;
            case u'\0': out += u'\uFFFD'; break;
            default: out += c;
        }
    }
    return out;
}

std::string EscapeHtml(std::string_view utf8) { return TextToUtf8(EscapeHtml(Utf8ToText(utf8))); }

Text JsStringLiteral(TextView text) {
    Text out = u"\"";
    for (const char16_t c : text) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u' ' || c == u'.' || c == u',' ||
                           c == u'?' || c == u'!' || c == u'-' || c == u':' || c >= 0x80;
        if (plain && c != 0x2028 && c != 0x2029) {
            out += c;
        } else {
            out += AsciiText(fmt::format("\\u{:04X}", unsigned(c)));
        }
    }
    return out + u"\"";
}

// Title and message go in as given; the closing tags match the chosen body constant, and the
// centred one also closes its table cell.
Text MessagePage(TextView title, TextView message, bool centred) {
    return u"<html><head><title>" + Text(title) + Text(centred ? kCentredBody : kPlainBody) +
           Text(message) + (centred ? u"</td></tr></table></body></html>" : u"</body></html>");
}

std::string MessagePage(std::string_view title, std::string_view message, bool centred) {
    return TextToUtf8(MessagePage(Utf8ToText(title), Utf8ToText(message), centred));
}

Text PageFrame(const PageFrameParts& p) {
    const bool withNavigation = !p.navigation.empty();
    Text page = Text(kDocType) + u"<html><head><title>" + p.title +
                u"</title><meta charset=\"UTF-8\"><meta name=\"viewport\" "
                u"content=\"width=device-width, initial-scale=1\"><link href=\"/Style.css\" "
                u"rel=\"stylesheet\" type=\"text/css\"></head><body class=\"MainBackground\">" +
                WrapScript(p.headScript);
    // An unparsable User-Agent reads as version 5 and so gets the PNG.
    const Text plug = p.browserVersion < 5 ? u"Ethernet_Plug.gif" : u"Ethernet_Plug.png";
    const Text header =
        u"<a href=\"/\"><img class=\"EthernetFloater\" src=\"/" + plug +
        u"\" alt=\"Ethernet Plug\" border=\"0\" /></a><span class=\"ProductName\">" +
        Text(kProductName) + u"</span>";
    // The columns are: margin, body (p.width pixels), a 20-pixel gap, a 112-pixel navigation bar,
    // margin. Each later row begins and ends with an empty margin cell.
    page += u"<TABLE CLASS=\"MainTable\" CELLPADDING=0 CELLSPACING=0><COLGROUP><COL><COL WIDTH=" +
            Number(p.width) + u"><COL WIDTH=20><COL WIDTH=112><COL></COLGROUP>";
    page += u"<TR><TD CLASS=\"TopSpace\" COLSPAN=5 HEIGHT=30></TD></TR>";
    page += u"<TR><TD></TD><TD CLASS=\"" +
            Text(withNavigation ? u"MainHeadTD" : u"MainHeadTDNoNav") + u"\" COLSPAN=3>" + header +
            u"</TD><TD></TD></TR>";
    // Without navigation the body cell spans three columns, covering the gap and navigation
    // columns. A streamed page starts 20 pixels high and grows as content arrives.
    page += u"<TR><TD></TD><TD CLASS=\"MainBodyTD\" id=\"MainBodyTD\"" +
            Text(withNavigation ? u"" : u" COLSPAN=3") + u" height=" +
            Number(p.complete ? 371 : 20) + u">" + p.body;
    // An incomplete page returns with the body cell, its row, the table, body and html elements
    // still open, and without the trailing script.
    if (!p.complete) return page;
    page += u"</TD>";
    if (withNavigation)
        page += u"<TD CLASS=\"NavGap\"></TD><TD CLASS=\"NavBar\">" + p.navigation + u"</TD>";
    page += u"<TD></TD></TR>";
    page += u"<TR><TD></TD><TD CLASS=\"" +
            Text(withNavigation ? u"MainFootTD" : u"MainFootTDNoNav") + u"\" COLSPAN=3><div>" +
            Text(kProductName) + u" " + Text(kProductVersion) + u"</div></TD><TD></TD></TR>";
    page += u"<TR><TD CLASS=\"MainBackground BottomSpace\" COLSPAN=5 HEIGHT=30></TD></TR></TABLE>";
    return page + WrapScript(p.trailingScript) + u"</body></html>";
}

Text InfoBox(TextView title, TextView text) {
    return u"<div class=\"InfoBox\"><h1 class=\"PriHead\">" + Text(title) +
           u"</h1><div class=\"PriPara\">" + Text(text) + u"</div></div>";
}

double BrowserVersion(TextView userAgent) {
    TextView part = userAgent;
    if (const size_t msie = userAgent.find(u"MSIE "); msie != TextView::npos) {
        part = userAgent.substr(msie + 5);
        part = part.substr(0, part.find_first_of(u"; )\t"));
    } else {
        part = part.substr(0, part.find_first_of(u" \t;)"));
    }
    return ParseDoubleText(part, 5, -1e300, 1e300);
}

// The id repeats the name, so a page that writes one name twice repeats an id.
Text HiddenField(TextView name, TextView value) {
    return u"<input type=\"hidden\" name=\"" + EscapeHtml(name) + u"\" id=\"" + EscapeHtml(name) +
           u"\" value=\"" + EscapeHtml(value) + u"\">";
}

Text SubmitButton(TextView name, TextView caption, TextView onClick) {
    return SubmitInput(name, name, caption, onClick);
}

// The click handler is always "SSP();" here.
Text SubmitButtonWithId(TextView name, TextView id, TextView caption) {
    return SubmitInput(name, id, caption, u"SSP();");
}

Text EnterButton(TextView name, TextView caption) {
    return u"<input type=\"submit\" class=\"EnterButton\" name=\"" + EscapeHtml(name) +
           u"\" value=\"" + EscapeHtml(caption) + u"\" tabindex=\"-1\" aria-hidden=\"true\">";
}

Text ImageButton(TextView name, TextView image, TextView alternative) {
    return u"<input type=\"image\" name=\"" + EscapeHtml(name) + u"\" id=\"" + EscapeHtml(name) +
           u"\" src=\"" + EscapeHtml(image) + u"\" alt=\"" + EscapeHtml(alternative) +
           u"\" onclick=\"SSP();\">";
}

// The leading space keeps the link apart from the text it follows.
Text HelpLink(TextView caption, TextView path) {
    return u" <a class=\"LearnMore\" href=\"" + EscapeHtml(path) + u"\" target=\"_blank\">[" +
           EscapeHtml(caption) + u"]</a>";
}

// Both vectors are read with the same index k up to values.size(), so captions needs at least as
// many entries as values.
Text ListBox(TextView name, int rows, const std::vector<Text>& values,
             const std::vector<Text>& captions) {
    Text html = u"<select name=\"" + EscapeHtml(name) + u"\" id=\"" + EscapeHtml(name) +
                u"\" size=\"" + Number(rows) + u"\" style=\"width: 100%;\">";
    for (size_t k = 0; k < values.size(); ++k)
        html += u"<option value=\"" + EscapeHtml(values[k]) + u"\">" + EscapeHtml(captions[k]) +
                u"</option>";
    return html + u"</select>";
}

// Trailing colons are trimmed and exactly one is put back, so "Port:" and "Port" both give
// "Port:". An empty label gives neither caption nor break. The caption span's id is the name plus
// "Title".
Text TextField(TextView label, TextView name, TextView value, std::optional<int> widthEm) {
    Text caption = EscapeHtml(TrimTrailingCharacters(label, u":"));
    if (!caption.empty()) caption += u":<br />";
    Text out = u"<span id=\"" + EscapeHtml(name) + u"Title\">" + caption +
               u"</span><input type=\"text\" name=\"" + EscapeHtml(name) + u"\" id=\"" +
               EscapeHtml(name) + u"\" value=\"" + EscapeHtml(value) + u"\"";
    // Without a width no style attribute is written, leaving the width to the stylesheet.
    if (widthEm) out += u" style=\"width: " + Number(*widthEm) + u"em;\"";
    return out + u">";
}

Text TextFieldCss(TextView label, TextView name, TextView value, TextView cssWidth,
                  bool inlineLabel) {
    Text caption = EscapeHtml(TrimTrailingCharacters(label, u":"));
    if (!caption.empty()) caption += inlineLabel ? u": " : u":<br />";
    return u"<span id=\"" + EscapeHtml(name) + u"Title\">" + caption +
           u"</span><input type=\"text\" name=\"" + EscapeHtml(name) + u"\" id=\"" +
           EscapeHtml(name) + u"\" value=\"" + EscapeHtml(value) + u"\" style=\"width: " +
           EscapeHtml(cssWidth) + u";\">";
}

// Trailing ":", "." and U+3002 are trimmed from the label, and a single U+3002 is always appended
// after it.
Text CheckBox(TextView label, TextView name, TextView value, bool checked) {
    return u"<input type=\"checkbox\" name=\"" + EscapeHtml(name) + u"\" id=\"" + EscapeHtml(name) +
           u"\" value=\"" + EscapeHtml(value) + u"\"" + (checked ? u" checked=\"checked\"" : u"") +
           u">" + EscapeHtml(TrimTrailingCharacters(label, u":.\u3002")) + u"\u3002";
}

// The value doubles as the element id, and the name is always "Protocol", so the buttons form one
// group.
Text ProtocolRadio(TextView label, TextView value, bool checked) {
    return u"<input type=\"radio\" name=\"Protocol\" id=\"" + EscapeHtml(value) + u"\" value=\"" +
           EscapeHtml(value) + u"\"" + (checked ? u" checked=\"checked\"" : u"") + u">" +
           EscapeHtml(label);
}

// Only the first option whose value equals `current` is selected; `matched` then stops later
// duplicates, and "Other" is selected only when nothing matched. The any-address entries come
// first and can take the match. Each interface adds its address to the IPv4 or IPv6 group and its
// description to the MAC group. The groups are joined in the order IPv4, IPv6, MAC, Other.
Text InterfaceChoice(TextView label, TextView name, TextView current,
                     const InterfaceList& interfaces, TextView otherText) {
    bool matched = false;
    const auto option = [&](TextView cssClass, TextView value) {
        const bool selected = !matched && value == current;
        matched = matched || selected;
        return u"<option class=\"" + Text(cssClass) + u"\" value=\"" + EscapeHtml(value) + u"\"" +
               (selected ? u" selected=\"selected\"" : u"") + u">" + EscapeHtml(value) +
               u"</option>";
    };
    Text ipv4 = Separator(u"IPv4", u"IPv4") + option(u"IPv4", u"0.0.0.0");
    Text ipv6 = Separator(u"IPv6", u"IPv6") + option(u"IPv6", u"::");
    Text macs = Separator(u"MAC", u"MAC");
    for (const InterfaceEntry& entry : interfaces) {
        const Text address = FormatAddress(entry.address);
        (entry.address.isIPv4() ? ipv4 : ipv6) +=
            option(entry.address.isIPv4() ? u"IPv4" : u"IPv6", address);
        macs += option(u"MAC", entry.description);
    }
    const Text other = u"<option class=\"Other\" value=\"Other\"" +
                       Text(matched ? u"" : u" selected=\"selected\"") + u">" +
                       EscapeHtml(otherText) + u"</option>";
    // The captions end in ":" already; one is enough.
    return EscapeHtml(TrimTrailingCharacters(label, u":")) + u":<br /><select name=\"" +
           EscapeHtml(name) + u"\" id=\"" + EscapeHtml(name) + u"\">" + ipv4 + ipv6 + macs + other +
           u"</select>";
}

}  // namespace qf
