/*
 * Builds the copy texts and the context menu for the selected PFOs. BuildCopyTexts snapshots each
 * PFO's endpoints under its locks, formats them with AddressAndPort and appends one line per PFO.
 * PFOContextMenu reads only those texts, putting their first lines into the captions.
 */
#include "ui/context_menu.h"

#include "base/text_tools.h"
#include "config/value_codecs.h"

namespace qf {
namespace {

// When several PFOs are selected, this is appended to a caption's first line.
constexpr TextView kMoreMarker = u" * * * * * ";

// Only these exact spellings of the IPv4 and IPv6 wildcards count as unspecified.
bool IsUnspecified(TextView address) {
    return address == u"0.0.0.0" || address == u"0:0:0:0:0:0:0:0" || address == u"[::]" ||
           address == u"::";
}

// With no "\r\n", find gives npos and substr keeps the whole text.
Text FirstLine(TextView lines) { return Text(lines.substr(0, lines.find(u"\r\n"))); }

// The separator goes only between lines. An empty first line leaves the next one without a
// separator before it.
void AppendLine(Text& lines, TextView line) {
    if (!lines.empty()) lines += u"\r\n";
    lines += line;
}

struct Endpoints {
    Text local, remote;
    uint16_t localPort, remotePort;
    bool enabledTCP;
};

// The two locks are taken one after the other, never together. A resolved local text wins, and the
// configured LocalIP is only the fallback.
Endpoints EndpointsOf(const PFO& pfo) {
    Endpoints ends;
    {
        std::lock_guard lock(pfo.ResolvedLock);
        ends.local = pfo.resolved.LocalResolvedText;
    }
    std::lock_guard lock(pfo.ConfigLock);
    const PFOConfig& config = pfo.config;
    if (ends.local.empty()) ends.local = config.LocalIP;
    ends.remote = config.RemoteHost;
    ends.localPort = config.LocalPort;
    ends.remotePort = config.RemotePort;
    ends.enabledTCP = pfo.Enabled && config.protocol == Protocol::TCP;
    return ends;
}

}  // namespace

Text AddressAndPort(TextView address, uint16_t port, TextView standIn) {
    Text shown = IsUnspecified(address) ? Text(standIn) : Text(address);
    if (shown.find(u':') != Text::npos) {
        ReplaceAll(shown, u"%", u"%25");
        shown = u"[" + shown + u"]";
    }
    return shown + u":" + FormatIntegerText(port);
}

CopyTexts BuildCopyTexts(const std::vector<PFOPtr>& selected, TextView standIn) {
    CopyTexts copies;
    for (const PFOPtr& pfo : selected) {
        const Endpoints ends = EndpointsOf(*pfo);
        const Text local = AddressAndPort(ends.local, ends.localPort, standIn);
        AppendLine(copies.localLines, local);
        AppendLine(copies.remoteLines, AddressAndPort(ends.remote, ends.remotePort, standIn));
        if (ends.enabledTCP)
            AppendLine(copies.urlLines, (ends.localPort == 443 ? u"https://" : u"http://") + local);
    }
    return copies;
}

Menu PFOContextMenu(const TextCatalog& texts, const std::vector<PFOPtr>& selected,
                    const CopyTexts& copies) {
    // With several rows, captions show only the first PFO's line plus the marker.
    const bool several = selected.size() > 1;
    const Text marker = several ? Text(kMoreMarker) : Text();
    Text local = texts.Program(ProgramText::CopyLocalAddressMenu);
    ReplaceAll(local, u"[LocalAddressAndPort]", FirstLine(copies.localLines) + marker);
    Text remote = texts.Program(ProgramText::CopyRemoteAddressMenu);
    ReplaceAll(remote, u"[RemoteAddressAndPort]", FirstLine(copies.remoteLines) + marker);
    Text whole = texts.Program(ProgramText::CopyWholePFOMenu);
    // ReplaceAll also changes any other "PFO" in the translated caption.
    if (several) ReplaceAll(whole, u"PFO", u"PFOs");

    Menu menu{{kCmdEdit, texts.General(GeneralText::Edit)},
              {},
              {kCmdNote, texts.Program(ProgramText::ColumnNote)},
              {},
              {kCmdCopyLocalAddress, local},
              {kCmdCopyRemoteAddress, remote},
              {kCmdCopyPFOs, whole},
              {}};
    // Added only when at least one selected PFO is an enabled TCP one.
    if (!copies.urlLines.empty()) {
        menu.push_back({kCmdOpenURLs, texts.General(GeneralText::ViewInBrowser) + u" -- " +
                                          FirstLine(copies.urlLines) + marker});
        menu.push_back({});
    }
    MenuItem start{kCmdStart, texts.General(GeneralText::Start)};
    MenuItem stop{kCmdStop, texts.General(GeneralText::Stop)};
    // With several rows, Start and Stop stay as MenuItem builds them.
    if (selected.size() == 1) {
        const bool enabled = selected.front()->Enabled;
        start.enabled = !enabled;
        stop.enabled = enabled;
    }
    menu.insert(menu.end(), {start,
                             stop,
                             {kCmdResetStatistics, texts.General(GeneralText::ResetStatistics)},
                             {},
                             {kCmdDelete, texts.General(GeneralText::Delete)}});
    return menu;
}

}  // namespace qf
