/*
 * Builds the PFO list's texts and repairs a stored column order. PFORowTexts takes one snapshot of
 * a PFO through ReadRowValues and formats every column from that copy, so no lock is held while
 * texts are built. The MAC and adapter columns apply MACForm and AdapterName to the local and the
 * OL specification. NormalizedColumnOrder does not depend on PFOs: it fills the positions in three
 * passes until each column appears exactly once.
 */
#include "ui/pfo_columns.h"

#include <algorithm>

#include "base/text_tools.h"
#include "config/value_codecs.h"
#include "display/status_text.h"
#include "engine/engine_state.h"
#include "net/interfaces.h"

namespace qf {
namespace {

// Indexed by column number, so entries must follow the PFOColumn order exactly; the array size
// forces one title per column.
constexpr ProgramText kColumnTitles[kColumnCount] = {
    ProgramText::ColumnStatus,
    ProgramText::ColumnProtocol,
    ProgramText::ColumnLocalIP,
    ProgramText::ColumnLocalPort,
    ProgramText::ColumnRemoteHost,
    ProgramText::ColumnRemotePort,
    ProgramText::ColumnNote,
    ProgramText::ColumnOnOff,
    ProgramText::ColumnStandardOptions,
    ProgramText::ColumnAdvancedOptions,
    ProgramText::ColumnMAC,
    ProgramText::ColumnAdapter,
    ProgramText::ColumnSessions,
    ProgramText::ColumnOLMAC,
    ProgramText::ColumnOLAdapter,
    ProgramText::ColumnOLAddress,
    ProgramText::ColumnOLPort,
};

// What a row shows of a PFO, copied under its locks.
struct RowValues {
    Protocol protocol = Protocol::TCP;
    Text localIP, remoteHost, note, olAddress;
    uint16_t localPort = 0, remotePort = 0, olPort = 0;
    bool bounce = false, forwardICMP = false, ipFilter = false, dynamicFilter = false;
    AdvancedOptions advanced;
    Text localResolved, localDetail, olResolved, olDetail;
};

// The two locks are taken one after the other and never held together: the first scope ends before
// ResolvedLock is acquired, so the copy may mix a configuration and a resolution from different
// moments.
RowValues ReadRowValues(const PFO& pfo) {
    RowValues v;
    {
        std::lock_guard lock(pfo.ConfigLock);
        v.protocol = pfo.config.protocol;
        v.localIP = pfo.config.LocalIP;
        v.remoteHost = pfo.config.RemoteHost;
        v.note = pfo.config.Note;
        v.olAddress = pfo.config.OLAddress;
        v.localPort = pfo.config.LocalPort;
        v.remotePort = pfo.config.RemotePort;
        v.olPort = pfo.config.OLPort;
        v.bounce = pfo.config.Bounce;
        v.forwardICMP = pfo.config.ForwardICMPForUDP;
        v.ipFilter = pfo.config.EnableIPFilter;
        v.dynamicFilter = pfo.config.EnableDTFIPFilter;
        v.advanced = pfo.config.advancedOptions();
    }
    std::lock_guard lock(pfo.ResolvedLock);
    v.localResolved = pfo.resolved.LocalResolvedText;
    v.localDetail = pfo.resolved.LocalResolveDetail;
    v.olResolved = pfo.resolved.OLResolvedText;
    v.olDetail = pfo.resolved.OLResolveDetail;
    return v;
}

// Only switched-on names are kept, joined by ", ". For example, forwardICMP and dynamicFilter on
// gives "ForwardICMPForUDP, DTFIPFilter"; nothing on gives an empty text.
Text JoinOptionNames(std::initializer_list<std::pair<bool, TextView>> options) {
    Text joined;
    for (const auto& [on, name] : options) {
        if (!on) continue;
        if (!joined.empty()) joined += u", ";
        joined += name;
    }
    return joined;
}

Text StandardOptionsText(const RowValues& v) {
    return JoinOptionNames({{v.forwardICMP, u"ForwardICMPForUDP"},
                            {v.ipFilter, u"IPFilter"},
                            {v.dynamicFilter, u"DTFIPFilter"}});
}

Text AdvancedOptionsText(const AdvancedOptions& o) {
    return JoinOptionNames({{o.Outbound_Bind, u"Outbound_Bind"},
                            {o.UDP_Port_Bind, u"UDP_Port_Bind"},
                            {o.Address_ReUse, u"Address_ReUse"},
                            {o.TCP_NoDelay, u"TCP_NoDelay"},
                            {o.TCP_KeepAlive, u"TCP_KeepAlive"}});
}

// An empty resolved text means no resolution result, and the catalogue's Unavailable text is shown
// instead.
Text TextOrUnavailable(const Text& text, const TextCatalog& texts) {
    return text.empty() ? texts.Program(ProgramText::Unavailable) : text;
}

// Text with no "/" comes back whole.
Text AfterLastSlash(TextView text) {
    const size_t slash = text.rfind(u'/');
    return Text(slash == TextView::npos ? text : text.substr(slash + 1));
}

}  // namespace

Text ColumnTitle(const TextCatalog& texts, int column) {
    // A column outside 0..kColumnCount-1 gets an empty title rather than reading past the table.
    if (column < 0 || column >= kColumnCount) return {};
    return texts.Program(kColumnTitles[column]);
}

Text MACForm(TextView specification) { return MACKeyOf(specification).value_or(Text()); }

Text AdapterName(TextView specification, TextView resolvedText, TextView resolveDetail) {
    // When no MAC is named, a specification that resolved to itself shows nothing, and one that
    // resolved to something else shows the specification.
    if (MACForm(specification).empty())
        return specification == resolvedText ? Text() : Text(specification);
    // When a MAC specification carries no "/", the name comes from the resolution's detail text
    // instead; in both cases it is the part after the last "/", trimmed of blanks.
    const TextView named =
        specification.find(u'/') == TextView::npos ? resolveDetail : specification;
    return Text(TrimCharacters(AfterLastSlash(named), kBlankCharacters));
}

Text SessionsText(int32_t current, int32_t total, TextView rate) {
    // For example, 3 current, 10 total and a rate text R give "3/10 (R)".
    return FormatIntegerText(current) + u"/" + FormatIntegerText(total) + u" (" + Text(rate) + u")";
}

RowTexts PFORowTexts(const PFO& pfo, const TextCatalog& texts) {
    const RowValues v = ReadRowValues(pfo);
    // Enabled and Status are read outside both locks, next to the snapshot rather than as part of
    // it.
    const bool enabled = pfo.Enabled;
    RowTexts row;
    row[kStatusColumn] = StatusText(texts, pfo.Status, enabled);
    row[kProtocolColumn] = v.protocol == Protocol::TCP ? u"TCP" : u"UDP";
    row[kLocalIPColumn] = TextOrUnavailable(v.localResolved, texts);
    row[kLocalPortColumn] = FormatIntegerText(v.localPort);
    // A bouncing PFO, or one with a blank remote host, shows the catalogue's client-as-remote-host
    // text instead.
    row[kRemoteHostColumn] = v.bounce || IsBlankText(v.remoteHost)
                                 ? texts.Program(ProgramText::ClientAsRemoteHost)
                                 : v.remoteHost;
    row[kRemotePortColumn] = FormatIntegerText(v.remotePort);
    row[kNoteColumn] = v.note;
    row[kOnOffColumn] = texts.General(enabled ? GeneralText::Enabled : GeneralText::Disabled);
    row[kStandardOptionsColumn] = StandardOptionsText(v);
    row[kAdvancedOptionsColumn] = AdvancedOptionsText(v.advanced);
    row[kMACColumn] = MACForm(v.localIP);
    row[kAdapterColumn] = AdapterName(v.localIP, v.localResolved, v.localDetail);
    row[kOLMACColumn] = MACForm(v.olAddress);
    row[kOLAdapterColumn] = AdapterName(v.olAddress, v.olResolved, v.olDetail);
    // The OL address shows its resolved form, not the raw specification, just as the local IP
    // column does.
    row[kOLAddressColumn] = TextOrUnavailable(v.olResolved, texts);
    row[kOLPortColumn] = FormatIntegerText(v.olPort);
    // The sessions column stays an empty text here.
    return row;
}

std::array<int32_t, kColumnCount> NormalizedColumnOrder(
    const std::array<int32_t, kColumnCount>& stored) {
    std::array<int32_t, kColumnCount> order;
    order.fill(-1);
    std::array<bool, kColumnCount> shown{};
    auto place = [&](int position, int32_t column) {
        order[position] = column;
        shown[column] = true;
    };
    // Pass one keeps every valid stored column that no earlier position already shows.
    for (int position = 0; position < kColumnCount; ++position) {
        const int32_t column = stored[position];
        if (column >= 0 && column < kColumnCount && !shown[column]) place(position, column);
    }
    // Pass two gives each still-empty position its own column number if that column is unused.
    for (int position = 0; position < kColumnCount; ++position)
        if (order[position] < 0 && !shown[position]) place(position, position);
    // Pass three fills the remaining holes with the smallest unused columns. The find always
    // succeeds, because the number of empty positions equals the number of unused columns.
    // Example: identity except position 1 stores 3 and position 3 stores 20 gives 0,3,2,_ after
    // pass one, pass two skips position 3 since 3 is shown, and pass three gives it 1.
    for (int position = 0; position < kColumnCount; ++position) {
        if (order[position] >= 0) continue;
        place(position, int32_t(std::find(shown.begin(), shown.end(), false) - shown.begin()));
    }
    return order;
}

}  // namespace qf
