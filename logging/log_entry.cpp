#include "logging/log_entry.h"

#include <cstdint>
#include <string>

#include "base/text_tools.h"

namespace qf {
namespace {

constexpr size_t kAddressWidth = 15;  // "123.123.123.123"
constexpr size_t kPortWidth = 5;      // "65535"
constexpr size_t kDataWidth = 10;     // "1234567890"
constexpr size_t kNoWidth = 0;
constexpr size_t kEventWidth = SIZE_MAX;  // stands for the caller's event width

enum class Align { Left, Right };

struct Context {
    const LogEntryValues& values;
    TextView date;
    Text simple;   // the event text's simple part
    Text details;  // and what follows it
};

struct Parameter {
    TextView name;
    size_t width;
    Align align;
    Text (*value)(const Context&);
};

Text PortText(uint16_t port) { return AsciiText(std::to_string(port)); }

Text DataText(double bytes) {
    if (!(bytes > -1.0)) return u"-";
    return AsciiText(std::to_string(static_cast<int64_t>(bytes)));
}

// A parameter whose name begins with another's comes before it ("#ES" before "#E").
const Parameter kParameters[] = {
    {u"#DAT", kNoWidth, Align::Left, [](const Context& c) { return Text(c.date); }},
    {u"#ES", kEventWidth, Align::Left, [](const Context& c) { return c.simple; }},
    {u"#ED", kEventWidth, Align::Left, [](const Context& c) { return c.details; }},
    {u"#E", kEventWidth, Align::Left, [](const Context& c) { return c.values.eventText; }},
    {u"#LIP", kAddressWidth, Align::Right, [](const Context& c) { return c.values.localAddress; }},
    {u"#LPort", kPortWidth, Align::Left,
     [](const Context& c) { return PortText(c.values.localPort); }},
    {u"#LHost", kAddressWidth, Align::Right, [](const Context& c) { return c.values.localSpec; }},
    {u"#RHost", kAddressWidth, Align::Right, [](const Context& c) { return c.values.remoteHost; }},
    {u"#RPort", kPortWidth, Align::Left,
     [](const Context& c) { return PortText(c.values.remotePort); }},
    {u"#CIP", kAddressWidth, Align::Right, [](const Context& c) { return c.values.clientAddress; }},
    {u"#CPort", kPortWidth, Align::Left,
     [](const Context& c) { return PortText(c.values.clientPort); }},
    {u"#OLIP", kAddressWidth, Align::Right,
     [](const Context& c) { return c.values.outboundLocalAddress; }},
    {u"#OLPort", kPortWidth, Align::Left,
     [](const Context& c) { return PortText(c.values.outboundLocalPort); }},
    {u"#P", kNoWidth, Align::Left, [](const Context& c) { return c.values.protocol; }},
    {u"#TCD", kDataWidth, Align::Left,
     [](const Context& c) { return DataText(c.values.clientData); }},
    {u"#TSD", kDataWidth, Align::Left,
     [](const Context& c) { return DataText(c.values.serverData); }},
    {u"#G", kNoWidth, Align::Left, [](const Context&) { return Text(); }},
    {u"#Z", kNoWidth, Align::Left, [](const Context&) { return Text(); }},
};

constexpr std::pair<TextView, TextView> kEscapes[] = {
    {u"%%", u"%"}, {u"\\\\", u"\\"}, {u"\\n", u"\n"}, {u"\\r", u"\r"}};

// Walks the template once, left to right: `literal` gets its text with the escapes expanded,
// `parameter` each parameter in turn. What a value holds is never read as template.
template <class Literal, class OnParameter>
void ScanTemplate(TextView entryTemplate, Literal literal, OnParameter parameter) {
    for (size_t at = 0; at < entryTemplate.size();) {
        const TextView rest = entryTemplate.substr(at);
        size_t used = 0;
        for (const auto& [from, to] : kEscapes) {
            if (rest.starts_with(from)) {
                literal(to);
                used = from.size();
                break;
            }
        }
        for (const Parameter& p : kParameters) {
            if (used == 0 && rest.starts_with(p.name)) {
                parameter(p);
                used = p.name.size();
            }
        }
        if (used == 0) {
            literal(rest.substr(0, 1));
            used = 1;
        }
        at += used;
    }
}

Text Padded(Text value, size_t width, Align align) {
    if (value.size() >= width) return value;
    const Text spaces(width - value.size(), u' ');
    return align == Align::Left ? value + spaces : spaces + value;
}

// The simple part is the text up to its first "-" without trailing spaces (for HTTP only its
// first word); the details are what follows, without leading spaces and hyphens.
std::pair<Text, Text> SplitEvent(TextView event, TextView protocol) {
    TextView simple = TrimTrailingCharacters(event.substr(0, event.find(u'-')), u" ");
    if (protocol == u"HTTP") simple = simple.substr(0, simple.find(u' '));
    TextView details = event.substr(simple.size());
    const size_t start = details.find_first_not_of(u" -");
    details = start == TextView::npos ? TextView() : details.substr(start);
    return {Text(simple), Text(details)};
}

// The line and paragraph separators end a line in some viewers too.
bool BreaksALogLine(char16_t c) { return IsControlCharacter(c) || c == 0x2028 || c == 0x2029; }

}  // namespace

Text EscapeControlCharacters(TextView value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(value.size());
    for (char16_t c : value) {
        if (!BreaksALogLine(c)) {
            out += c;
            continue;
        }
        out += c > 0xFF ? u"\\u" : u"\\x";
        for (int shift = c > 0xFF ? 12 : 4; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
    return out;
}

Text FormatLogEntry(TextView entryTemplate, TextView dateText, const LogEntryValues& values,
                    size_t eventWidth) {
    bool forcePadding = false;
    bool noPadding = false;
    ScanTemplate(
        entryTemplate, [](TextView) {},
        [&](const Parameter& p) {
            forcePadding |= p.name == u"#Z";
            noPadding |= p.name == u"#G";
        });
    const bool pad = forcePadding || !noPadding;

    auto [simple, details] = SplitEvent(values.eventText, values.protocol);
    const Context context{values, dateText, std::move(simple), std::move(details)};
    Text entry;
    ScanTemplate(
        entryTemplate, [&](TextView text) { entry += text; },
        [&](const Parameter& p) {
            // The date comes from the user's own date template; every other value may carry
            // what a client sent.
            Text value = p.value(context);
            if (p.name != u"#DAT") value = EscapeControlCharacters(value);
            const size_t width = p.width == kEventWidth ? eventWidth : p.width;
            entry += pad ? Padded(std::move(value), width, p.align) : value;
        });
    return entry;
}

}  // namespace qf
