#pragma once
// The HTML pieces every page is built from: the one escaper, the message page, the page frame
// with header and footer, the information box and the form widgets.

#include <optional>
#include <vector>

#include "base/text.h"
#include "net/interfaces.h"

namespace qf {

// Escapes & < > " and ' for text and attribute values alike; NUL becomes U+FFFD.
Text EscapeHtml(TextView text);
std::string EscapeHtml(std::string_view utf8);

// `text` as a JavaScript string literal, quotes included, safe inside a script element.
Text JsStringLiteral(TextView text);

// A page holding only `message` (HTML), centred on a soft background when `centred`.
Text MessagePage(TextView title, TextView message, bool centred);
std::string MessagePage(std::string_view title, std::string_view message, bool centred);

struct PageFrameParts {
    Text title;
    Text body;
    Text navigation;      // empty: the body spans the navigation column too
    Text headScript;      // empty: none
    Text trailingScript;  // empty: none
    double browserVersion = 5;
    int width = 616;       // of the body column, in pixels
    bool complete = true;  // false: the page ends right after the body (a stream follows)
};

// The common frame: document head, header with the home link, body cell, footer.
Text PageFrame(const PageFrameParts& parts);

// `title` and `text` are HTML.
Text InfoBox(TextView title, TextView text);

// The browser's major version from its User-Agent: the leading number, or the one after
// "MSIE "; 5 when none reads. Below 5 the pages use GIF images.
double BrowserVersion(TextView userAgent);

// Form widgets; each writes name and id equal and escapes every label and value. (The main
// page, whose forms repeat once per PFO, writes its own without ids.)
Text HiddenField(TextView name, TextView value);
// A submit button that stores the scroll position first (SSP) unless `onClick` says otherwise.
Text SubmitButton(TextView name, TextView caption, TextView onClick = u"SSP();");
// The same under an id of its own, for a button whose name the page repeats.
Text SubmitButtonWithId(TextView name, TextView id, TextView caption);
// The button Enter presses: placed first in a form, out of sight and out of the tab order, it
// sends `name` as the visible button of that name would (without an id, which that one has).
Text EnterButton(TextView name, TextView caption);
// An image button ("/Plus.gif"); the browser may send only its `name`.x and `name`.y fields.
Text ImageButton(TextView name, TextView image, TextView alternative);
// " [Help]" opening `path` in a new window.
Text HelpLink(TextView caption, TextView path);
// A list box of `rows` rows; option k has the value values[k] and the text captions[k].
Text ListBox(TextView name, int rows, const std::vector<Text>& values,
             const std::vector<Text>& captions);
Text TextField(TextView label, TextView name, TextView value, std::optional<int> widthEm);
// The width as CSS text ("95%"); `inlineLabel` puts ": " after the label instead of a break.
Text TextFieldCss(TextView label, TextView name, TextView value, TextView cssWidth,
                  bool inlineLabel);
Text CheckBox(TextView label, TextView name, TextView value, bool checked);
// The protocol choice ("TCP" or "UDP"), the only radio group.
Text ProtocolRadio(TextView label, TextView value, bool checked);
// The interface choice list: separators, any-address entries, the local addresses, the MACs
// and last "Other" (`otherText`), selected when no entry equals `current`.
Text InterfaceChoice(TextView label, TextView name, TextView current,
                     const InterfaceList& interfaces, TextView otherText);

}  // namespace qf
