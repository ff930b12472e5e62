#include "config/pfo_record.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "base/text_tools.h"
#include "config/pfo_limits.h"
#include "config/text_files.h"
#include "config/value_codecs.h"
#include "net/address.h"

namespace qf {
namespace {

constexpr TextView kRecordWord = u"PFO";
constexpr TextView kMarker = u"PFO\t";
constexpr TextView kMarkerLine = u"\r\nPFO\t";
constexpr TextView kSpacesAndTabs = u" \t";
constexpr TextView kHexDigits = u"0123456789ABCDEFabcdef";
constexpr TextView kRangeCharacters = u"0123456789ABCDEFabcdef:%.- ";

// Settings versions at which the record changed.
constexpr double kBarSeparatorVersion = 4.01;
constexpr double kOutboundLocalVersion = 4.0;
constexpr double kBooleanFieldsVersion = 1.0;

struct OptionWord {
    TextView word;
    bool PFOConfig::*flag;
};

constexpr std::array<OptionWord, 9> kOptionWords = {{
    {u"ForwardICMPForUDP", &PFOConfig::ForwardICMPForUDP},
    {u"EnableIPFilter", &PFOConfig::EnableIPFilter},
    {u"EnableDTFIPFilter", &PFOConfig::EnableDTFIPFilter},
    {u"DTFIPFilter_ApplyToExistingConnectionsOnUpdate",
     &PFOConfig::DTFIPFilter_ApplyToExistingConnectionsOnUpdate},
    {u"Outbound_Bind", &PFOConfig::Outbound_Bind},
    {u"UDP_Port_Bind", &PFOConfig::UDP_Port_Bind},
    {u"Address_ReUse", &PFOConfig::Address_ReUse},
    {u"TCP_NoDelay", &PFOConfig::TCP_NoDelay},
    {u"TCP_KeepAlive", &PFOConfig::TCP_KeepAlive},
}};

// The five socket options that records of version 1.0 and below keep apart from the words.
constexpr std::array<bool PFOConfig::*, 5> kAdvancedFlags = {
    &PFOConfig::Outbound_Bind, &PFOConfig::UDP_Port_Bind, &PFOConfig::Address_ReUse,
    &PFOConfig::TCP_NoDelay, &PFOConfig::TCP_KeepAlive};

Text JoinTexts(std::span<const Text> parts, TextView separator) {
    Text joined;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) joined += separator;
        joined += parts[index];
    }
    return joined;
}

// Control characters are escaped as well as the spaces and tabs, so that a note holding a line
// break or a zero survives the line-based file it is stored in.
Text EscapeNote(TextView note) {
    Text escaped;
    for (char16_t c : note) {
        if (c == u'%')
            escaped += u"%%";
        else if (c <= u' ' || IsControlCharacter(c))
            escaped += AsciiText(fmt::format("%{:02X}", static_cast<unsigned>(c)));
        else
            escaped += c;
    }
    return escaped;
}

// One pass from left to right, so that decoded text is never decoded again; an escape that
// is neither "%%" nor "%" with two hexadecimal digits ends decoding, and the rest stays as it
// is.
Text DecodeNote(TextView escaped) {
    Text note;
    for (size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != u'%') {
            note += escaped[at];
            continue;
        }
        const TextView next = escaped.substr(at + 1, 2);
        if (next.starts_with(u'%')) {
            note += u'%';
            at += 1;
        } else if (next.size() == 2 && next.find_first_not_of(kHexDigits) == TextView::npos) {
            note += static_cast<char16_t>(ParseHexText(next, 0, 0, 0));
            at += 2;
        } else {
            note += escaped.substr(at);
            break;
        }
    }
    return note;
}

Text FormatRanges(const RangeListPtr& ranges) {
    std::vector<Text> parts;
    for (const AddressRange& range : ranges ? *ranges : RangeList{}) {
        if (range.low.isEmpty()) break;
        parts.push_back(FormatAddress(range.low) + u"-" + FormatAddress(range.high));
    }
    return JoinTexts(parts, u",");
}

Text FormatOptions(const PFOConfig& config) {
    std::vector<Text> words;
    for (const OptionWord& option : kOptionWords) {
        if (config.*option.flag) words.emplace_back(option.word);
    }
    return JoinTexts(words, u",");
}

Text FormatDestinations(const PFOConfig& config) {
    const TextView prefix = config.Bounce ? u"*" : u"";
    std::vector<Text> parts = {FormatDestination(prefix, {config.RemoteHost, config.RemotePort})};
    for (const RemoteDestination& extra : config.ExtraRemoteDestinations)
        parts.push_back(FormatDestination(prefix, extra));
    return JoinTexts(parts, u", ");
}

double NumberFromText(TextView text) { return ParseDoubleText(text, 0, 0, 0); }

uint16_t PortFromText(TextView text) { return ReadPortNumber(NumberFromText(text)); }

// The host before the first separator, the port after the separators that follow it.
RemoteDestination SplitEndpoint(TextView text, TextView separators) {
    const size_t cut = std::min(text.find_first_of(separators), text.size());
    return {Text(text.substr(0, cut)), PortFromText(TrimLeading(text.substr(cut), separators))};
}

// One entry of an address range field: up to its first character that cannot belong to an
// address range, without spaces. A single address stands for the range of only itself.
std::optional<AddressRange> ParseRangeEntry(TextView entry) {
    const size_t end = std::min(entry.find_first_not_of(kRangeCharacters), entry.size());
    const Text compact = RemoveCharacters(entry.substr(0, end), u" ");
    if (compact.size() < 2) return std::nullopt;
    const TextView bounds = compact;
    const size_t dash = bounds.find(u'-');
    const TextView low = bounds.substr(0, dash);
    if (dash == TextView::npos)
        return AddressRange{ParseAddress(low, true), ParseAddress(low, true)};
    const TextView high = bounds.substr(dash + 1);
    return AddressRange{ParseAddress(low, true),
                        ParseAddress(high.substr(0, high.find(u'-')), true)};
}

// Nothing for a blank field, which leaves the PFO's list as it was.
std::optional<RangeListPtr> ParseRanges(TextView field) {
    if (IsBlankText(field)) return std::nullopt;
    auto ranges = std::make_shared<RangeList>();
    Text rest(field);
    while (!rest.empty()) {
        if (auto range = ParseRangeEntry(TakeToken(rest, u","))) ranges->push_back(*range);
    }
    ranges->push_back(AddressRange{});
    return ranges;
}

void ApplyOptionWords(PFOConfig& config, TextView field) {
    const Text words = u"," + RemoveCharacters(AsciiUpperText(field), u" ") + u",";
    for (const OptionWord& option : kOptionWords) {
        const Text word = u"," + AsciiUpperText(option.word) + u",";
        config.*option.flag = words.find(word) != Text::npos;
    }
}

// The record without its marker, up to its line end.
TextView RecordLine(TextView text) {
    if (text.starts_with(kMarkerLine))
        text.remove_prefix(kMarkerLine.size());
    else if (text.starts_with(kMarker))
        text.remove_prefix(kMarker.size());
    return text.substr(0, std::min(text.find_first_of(u"\r\n"), text.size()));
}

// Walks one record line. The leading fields may have spaces around them; the later ones are
// found by position, so that empty later fields keep their place.
class RecordCursor {
  public:
    explicit RecordCursor(TextView line) : line_(line) {}

    TextView Field() const {
        return line_.substr(at_, std::min(line_.find(u'\t', at_), line_.size()) - at_);
    }
    void Advance(size_t count) { at_ = std::min(at_ + count, line_.size()); }
    void Skip(TextView set) {
        while (at_ < line_.size() && set.find(line_[at_]) != TextView::npos) ++at_;
    }
    // Past the spaces and the one tab between two leading fields. Skipping every tab would
    // take the field after an empty one for it.
    void SkipSeparator() {
        Skip(u" ");
        if (at_ < line_.size() && line_[at_] == u'\t') ++at_;
        Skip(u" ");
    }
    // Past the character that ends the field just read; nothing follows at the line's end.
    void StartPositionalFields() {
        ended_ = at_ == line_.size();
        Advance(1);
    }
    std::optional<TextView> NextField() {
        if (ended_) return std::nullopt;
        const TextView field = Field();
        ended_ = at_ + field.size() == line_.size();
        Advance(field.size() + 1);
        return field;
    }

  private:
    TextView line_;
    size_t at_ = 0;
    bool ended_ = false;
};

// What a record holds, read and written as one value away from the PFO's locks.
struct RecordValues {
    PFOConfig config;
    bool enabled = false;
    FilterRanges filters;
};

RecordValues TakeRecordValues(const PFO& pfo) {
    RecordValues values;
    values.enabled = pfo.Enabled;
    {
        std::lock_guard config(pfo.ConfigLock);
        values.config = pfo.config;
    }
    std::lock_guard filters(pfo.FilterLock);
    values.filters = pfo.filters;
    return values;
}

// Host texts met while reading, resolved once the configuration lock is released.
struct ReadHosts {
    std::optional<Text> local, outboundLocal, remote;
};

void ReadProtocolAndState(RecordValues& record, RecordCursor& cursor) {
    cursor.Skip(kSpacesAndTabs);
    const TextView protocol = cursor.Field();
    if (EqualsIgnoringAsciiCase(protocol, u"TCP"))
        record.config.protocol = Protocol::TCP;
    else if (EqualsIgnoringAsciiCase(protocol, u"UDP"))
        record.config.protocol = Protocol::UDP;
    // Whatever the field held: stored records rely on the three-letter width.
    cursor.Advance(3);
    cursor.SkipSeparator();
    const TextView state = cursor.Field();
    record.enabled = ParseBoolText(state);
    cursor.Advance(state.size());
    cursor.SkipSeparator();
}

// Nothing for an empty field, which ends reading.
std::optional<RemoteDestination> TakeEndpoint(RecordCursor& cursor, TextView separators) {
    const TextView field = cursor.Field();
    if (field.empty()) return std::nullopt;
    cursor.Advance(field.size());
    cursor.SkipSeparator();
    return SplitEndpoint(field, separators);
}

// The main destination, whose stars mean bounce, then the extra ones. False when empty.
bool ReadDestinations(RecordValues& record, RecordCursor& cursor, TextView separators) {
    const TextView field = cursor.Field();
    if (field.empty()) return false;
    cursor.Advance(field.size());
    const size_t hostEnd = std::min(field.find_first_of(separators), field.size());
    const TextView remoteHost = field.substr(0, hostEnd);
    record.config.Bounce = remoteHost.find(u'*') != TextView::npos;
    record.config.RemoteHost = RemoveCharacters(remoteHost, u"*");
    const TextView rest = TrimLeading(field.substr(hostEnd), separators);
    const size_t comma = std::min(rest.find(u','), rest.size());
    record.config.RemotePort = PortFromText(rest.substr(0, comma));
    record.config.ExtraRemoteDestinations =
        ParseDestinationList(rest.substr(std::min(comma + 1, rest.size())), separators);
    return true;
}

// The fields before the positional ones. False when an empty endpoint field ends reading.
bool ReadLeadingFields(RecordValues& record, RecordCursor& cursor, double version,
                       ReadHosts& hosts) {
    const TextView separators = version < kBarSeparatorVersion ? u":" : u"|";
    ReadProtocolAndState(record, cursor);
    const auto local = TakeEndpoint(cursor, separators);
    if (!local) return false;
    record.config.LocalIP = hosts.local.emplace(local->host);
    record.config.LocalPort = local->port;
    if (version >= kOutboundLocalVersion) {
        const auto outboundLocal = TakeEndpoint(cursor, separators);
        if (!outboundLocal) return false;
        record.config.OLAddress = hosts.outboundLocal.emplace(outboundLocal->host);
        record.config.OLPort = outboundLocal->port;
    }
    if (!ReadDestinations(record, cursor, separators)) return false;
    hosts.remote = record.config.RemoteHost;
    return true;
}

void ReadFlagFields(RecordCursor& cursor, RecordValues& record,
                    std::span<bool PFOConfig::*const> flags) {
    for (bool PFOConfig::*flag : flags) {
        if (const auto field = cursor.NextField()) record.config.*flag = ParseBoolText(*field);
    }
}

void ReadOptions(RecordValues& record, RecordCursor& cursor, double version) {
    if (version > kBooleanFieldsVersion) {
        if (const auto field = cursor.NextField()) ApplyOptionWords(record.config, *field);
    } else if (version == kBooleanFieldsVersion) {
        ReadFlagFields(cursor, record, std::span(kAdvancedFlags).first(3));
    } else {
        for (bool PFOConfig::*flag : kAdvancedFlags) record.config.*flag = false;
    }
}

void ReadPositionalFields(RecordValues& record, RecordCursor& cursor, double version) {
    static constexpr std::array<bool PFOConfig::*, 3> kOldFilterFlags = {
        &PFOConfig::ForwardICMPForUDP, &PFOConfig::EnableIPFilter, &PFOConfig::EnableDTFIPFilter};
    static constexpr std::array<bool PFOConfig::*, 1> kOldUpdateFlag = {
        &PFOConfig::DTFIPFilter_ApplyToExistingConnectionsOnUpdate};
    const bool booleanFields = version <= kBooleanFieldsVersion;
    if (const auto field = cursor.NextField())
        record.config.MaxSessions = ReadMaxSessions(NumberFromText(*field));
    if (const auto field = cursor.NextField())
        record.config.UDPSessionTimeout = ReadUDPSessionTimeout(NumberFromText(*field));
    if (booleanFields) ReadFlagFields(cursor, record, kOldFilterFlags);
    if (const auto field = cursor.NextField()) record.config.DTFIPFilePath = *field;
    if (const auto field = cursor.NextField())
        record.config.DTFIPInterval = ReadDTFIPInterval(NumberFromText(*field));
    if (booleanFields) ReadFlagFields(cursor, record, kOldUpdateFlag);
    if (const auto field = cursor.NextField()) record.config.Note = DecodeNote(*field);
    for (RangeListPtr FilterRanges::*list :
         {&FilterRanges::AcceptRanges, &FilterRanges::RejectRanges}) {
        const auto field = cursor.NextField();
        const auto ranges = field ? ParseRanges(*field) : std::nullopt;
        if (ranges) record.filters.*list = *ranges;
    }
    ReadOptions(record, cursor, version);
}

void ReadRecord(RecordValues& record, TextView line, double version, ReadHosts& hosts) {
    RecordCursor cursor(line);
    if (!ReadLeadingFields(record, cursor, version, hosts)) return;
    cursor.Skip(u" ");
    cursor.StartPositionalFields();
    ReadPositionalFields(record, cursor, version);
}

// Blank and "localhost" stay unresolved; a literal address is its own result.
void ResolveHostField(PFO& pfo, const std::optional<Text>& spec, Text PFOResolution::*resolvedText,
                      Text PFOResolution::*resolveDetail) {
    if (!spec || IsBlankText(*spec) || *spec == u"localhost") return;
    Text detail;
    {
        std::lock_guard lock(pfo.ResolvedLock);
        detail = pfo.resolved.*resolveDetail;
    }
    const Text resolved =
        IsNumericAddressText(*spec)
            ? *spec
            : pfo.engine.resolver.ResolveHostSpec(
                  *spec, false, pfo.engine.preferences.EnableMACBasedBinding, &detail);
    std::lock_guard lock(pfo.ResolvedLock);
    pfo.resolved.*resolvedText = resolved;
    pfo.resolved.*resolveDetail = detail;
    if (resolvedText == &PFOResolution::OLResolvedText) pfo.resolved.OLDisplayStale = true;
}

void ResolveHosts(PFO& pfo, const ReadHosts& hosts) {
    ResolveHostField(pfo, hosts.local, &PFOResolution::LocalResolvedText,
                     &PFOResolution::LocalResolveDetail);
    ResolveHostField(pfo, hosts.outboundLocal, &PFOResolution::OLResolvedText,
                     &PFOResolution::OLResolveDetail);
    ResolveHostField(pfo, hosts.remote, &PFOResolution::RemoteResolvedText,
                     &PFOResolution::RemoteResolveDetail);
}

}  // namespace

Text FormatDestination(TextView prefix, const RemoteDestination& destination) {
    return Text(prefix) + destination.host + u"|" + FormatIntegerText(destination.port);
}

std::vector<RemoteDestination> ParseDestinationList(TextView text, TextView separators) {
    std::vector<RemoteDestination> destinations;
    if (IsBlankText(text)) return destinations;
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find(u',', start), text.size());
        RemoteDestination destination = SplitEndpoint(text.substr(start, end - start), separators);
        destination.host = TrimLeading(RemoveCharacters(destination.host, u"*"), u" ");
        destinations.push_back(std::move(destination));
        if (end == text.size()) return destinations;
        start = end + 1;
    }
}

Text WritePFORecord(const PFO& pfo) {
    const RecordValues record = TakeRecordValues(pfo);
    const PFOConfig& config = record.config;
    const Text fields[] = {
        Text(kRecordWord),
        config.protocol == Protocol::UDP ? u"UDP" : u"TCP",
        record.enabled ? u"Enabled " : u"Disabled",
        FormatDestination({}, {config.LocalIP, config.LocalPort}),
        FormatDestination({}, {config.OLAddress, config.OLPort}),
        FormatDestinations(config),
        FormatIntegerText(config.MaxSessions),
        FormatIntegerText(config.UDPSessionTimeout),
        config.DTFIPFilePath,
        FormatIntegerText(config.DTFIPInterval),
        EscapeNote(config.Note),
        FormatRanges(record.filters.AcceptRanges),
        FormatRanges(record.filters.RejectRanges),
        FormatOptions(config),
    };
    // A tab or line break inside a field would end it, or the record, and begin a forged one.
    std::vector<Text> safeFields;
    for (const Text& field : fields) safeFields.push_back(ReplaceControlCharacters(field));
    return JoinTexts(safeFields, u"\t");
}

Text WritePFORecords(PFOList& list) {
    std::lock_guard lock(list.PFOListLock);
    Text records;
    for (const PFOPtr& pfo : list.Items()) records += u"\r\n" + WritePFORecord(*pfo);
    return records;
}

void ParsePFORecord(PFO& pfo, TextView text, double version) {
    RecordValues record = TakeRecordValues(pfo);
    ReadHosts hosts;
    ReadRecord(record, RecordLine(text), version, hosts);
    pfo.Enabled = record.enabled;
    {
        std::lock_guard config(pfo.ConfigLock);
        pfo.config = std::move(record.config);
    }
    {
        std::lock_guard filters(pfo.FilterLock);
        pfo.filters = std::move(record.filters);
    }
    ResolveHosts(pfo, hosts);
}

void ResolvePFOHosts(PFO& pfo) {
    ReadHosts hosts;
    {
        std::lock_guard config(pfo.ConfigLock);
        hosts = {pfo.config.LocalIP, pfo.config.OLAddress, pfo.config.RemoteHost};
    }
    ResolveHosts(pfo, hosts);
}

PFORecordsRead ParsePFORecordList(EngineState& engine, TextView text, bool clearFirst,
                                  double version) {
    PFOList& list = engine.pfos;
    if (clearFirst) list.RemoveAll();
    const Text lines = NormalizeLineEnds(text);
    // Reading looks up host names, which may wait for the name service: the list's lock is
    // taken only to append what was read.
    const size_t room = size_t(kMaxPFOs - std::min<int64_t>(list.Count(), kMaxPFOs));
    std::vector<PFOPtr> read;
    size_t records = 0;
    for (size_t at = lines.find(kMarkerLine); at != Text::npos;
         at = lines.find(kMarkerLine, at + kMarkerLine.size()), ++records) {
        if (read.size() == room) continue;
        PFOPtr pfo = CreatePFO(engine);
        ParsePFORecord(*pfo, TextView(lines).substr(at), version);
        read.push_back(std::move(pfo));
    }
    PFORecordsRead result;
    std::lock_guard lock(list.PFOListLock);
    for (PFOPtr& pfo : read) {
        if (list.Count() >= kMaxPFOs) break;  // others were appended meanwhile
        list.Append(std::move(pfo));
        ++result.created;
    }
    result.leftOut = int(records) - result.created;
    return result;
}

}  // namespace qf
