/*
 * Reads the older binary settings file into Settings and the engine's PFO list and defaults.
 * IsLegacySettingsFile recognises it by its identifier. BinaryReader is a little-endian cursor
 * whose single reads either finish or change nothing. LegacySettingsReader reads the sections in
 * the one order the file stores them, and each step needs the one before it to have succeeded. The
 * file version, read early, sets the number of column words and whether the dynamic-filter fields
 * exist. Items are applied as they are read, so a file that stops part way leaves everything
 * before that point applied.
 */
#include "config/legacy_settings.h"

#include <fmt/format.h>

#include <array>
#include <cstring>

#include "base/text_tools.h"
#include "config/pfo_limits.h"
#include "config/product.h"
#include "config/settings_rules.h"
#include "config/text_files.h"
#include "config/value_codecs.h"
#include "net/address.h"

namespace qf {
namespace {

constexpr size_t kIdentifierSize = 16;
// The two format identifiers in their binary GUID layout; they differ in the last byte.
constexpr std::array<unsigned char, kIdentifierSize> kIdentifier = {
    0x3A, 0x0C, 0x1F, 0x6B, 0x27, 0x5D, 0x8B, 0x4E, 0x9A, 0x40, 0x2C, 0x7E, 0x51, 0xD3, 0xB8, 0x69};
constexpr unsigned char kOtherIdentifierEnd = 0x40;

// Upper bound on the byte count of one string; a larger count fails the read.
constexpr size_t kMaxStringBytes = 1000000;
// Files with a version above this one store 20 column words and the dynamic-filter fields.
constexpr double kWideColumnsVersion = 1.0;
constexpr int kOldColumnCount = 6;
constexpr int kColumnCount = 20;

// Reads little-endian items; a read that cannot be completed changes nothing and fails.
class BinaryReader {
  public:
    // The view is not owned; the bytes must outlive the reader.
    explicit BinaryReader(std::string_view bytes) : bytes_(bytes) {}

    size_t position() const { return at_; }
    // No check is made here; callers only pass back a position they got from position().
    void Rewind(size_t position) { at_ = position; }
    void UseWideStrings() { wideStrings_ = true; }

    bool Skip(size_t count) { return Take(count).has_value(); }
    bool Read(bool& target) {
        uint8_t byte = 0;
        if (!ReadInteger(byte)) return false;
        target = byte != 0;
        return true;
    }
    bool Read(uint16_t& target) { return ReadInteger(target); }
    bool Read(int32_t& target) { return ReadInteger(target); }
    bool Read(uint32_t& target) { return ReadInteger(target); }
    // Eight-bit text, or UTF-16 once the file needs it.
    bool Read(Text& target) {
        // On failure the count word is also given back, so the position stays unchanged.
        const auto bytes = TakeCounted(kMaxStringBytes);
        if (!bytes) return false;
        // Wide strings are decoded by DecodeTextFileBytes after a fixed two-byte prefix is added;
        // eight-bit strings go through DecodeLegacyText.
        target = wideStrings_ ? DecodeTextFileBytes("\xFF\xFE" + std::string(*bytes))
                              : DecodeLegacyText(*bytes);
        return true;
    }
    bool SkipString() {
        Text ignored;
        return Read(ignored);
    }
    // IPv4 addresses of four bytes each.
    bool Read(std::vector<SocketAddress>& target) {
        // The count may be as large as the whole file. A trailing group of fewer than four bytes
        // is dropped, and `target` is cleared only once the bytes are in hand.
        const auto bytes = TakeCounted(bytes_.size());
        if (!bytes) return false;
        target.clear();
        for (size_t at = 0; at + 4 <= bytes->size(); at += 4)
            target.push_back(AddressAt(bytes->substr(at, 4)));
        return true;
    }
    bool Read(SocketAddress& target) {
        const auto bytes = Take(4);
        if (!bytes) return false;
        target = AddressAt(*bytes);
        return true;
    }

  private:
    // The four bytes are used as the address octets in file order.
    static SocketAddress AddressAt(std::string_view bytes) {
        return SocketAddress::IPv4({static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                                    static_cast<uint8_t>(bytes[2]),
                                    static_cast<uint8_t>(bytes[3])});
    }
    std::optional<std::string_view> Take(size_t count) {
        // This test subtracts instead of adding to `at_`, so a huge `count` cannot wrap around.
        if (count > bytes_.size() - at_) return std::nullopt;
        const std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }
    // A 32-bit byte count of at most `limit`, then that many bytes.
    std::optional<std::string_view> TakeCounted(size_t limit) {
        // The count word and the bytes succeed or fail together; otherwise the position goes back
        // to before the count.
        const size_t start = at_;
        uint32_t count = 0;
        if (ReadInteger(count) && count <= limit) {
            if (auto taken = Take(count)) return taken;
        }
        at_ = start;
        return std::nullopt;
    }
    template <class T>
    bool ReadInteger(T& target) {
        const auto bytes = Take(sizeof(T));
        if (!bytes) return false;
        // Bytes are read from last to first, so 2C 01 00 00 gives 300. Signed types are built
        // unsigned and then cast.
        std::make_unsigned_t<T> value = 0;
        for (size_t index = sizeof(T); index-- > 0;)
            value = static_cast<std::make_unsigned_t<T>>(value << 8 |
                                                         static_cast<uint8_t>((*bytes)[index]));
        target = static_cast<T>(value);
        return true;
    }

    std::string_view bytes_;
    size_t at_ = 0;
    bool wideStrings_ = false;
};

// Bounds are taken in pairs. Five bounds give two ranges and the fifth is ignored; fewer than two
// give no list at all.
RangeListPtr RangesOf(const std::vector<SocketAddress>& bounds) {
    if (bounds.size() < 2) return nullptr;
    auto ranges = std::make_shared<RangeList>();
    for (size_t at = 0; at + 1 < bounds.size(); at += 2)
        ranges->push_back({bounds[at], bounds[at + 1]});
    // An empty range is appended after the read pairs.
    ranges->push_back(AddressRange{});
    return ranges;
}

// Reads one file once. It writes straight into the Settings and EngineState it was given, and
// remembers the file's version and whether the PFO limit was reached.
class LegacySettingsReader {
  public:
    LegacySettingsReader(std::string_view bytes, Settings& settings, EngineState& engine,
                         bool languageGiven)
        : reader_(bytes), settings_(settings), engine_(engine), languageGiven_(languageGiven) {}

    // The result says which stage stopped the read: Foreign (no product name), Incomplete (version
    // unreadable or a later step cut short), Declined (version refused), TooManyPFOs, or Applied.
    LegacyLoadResult Read(const std::function<bool(double version)>& acceptVersion) {
        // The identifier is skipped without being checked here.
        reader_.Skip(kIdentifierSize);
        if (!ReadProductName()) return LegacyLoadResult::Foreign;
        if (!ReadVersion()) return LegacyLoadResult::Incomplete;
        // Nothing has been changed yet when the version is declined.
        if (!acceptVersion(version_)) return LegacyLoadResult::Declined;
        // Each step stops the rest when its item is not complete.
        const bool complete = ReadLanguageAndWindow() && ReadPFOList() && ReadPFODefaults() &&
                              ReadDisplayAndFilters() && ReadLogging() && ReadFolders();
        // This check comes before `complete`, because reaching the PFO limit also made the chain
        // stop.
        if (tooManyPFOs_) return LegacyLoadResult::TooManyPFOs;
        return complete ? LegacyLoadResult::Applied : LegacyLoadResult::Incomplete;
    }

  private:
    bool IsProductName(const Text& name) { return EqualsIgnoringAsciiCase(name, kProductName); }

    // Eight-bit first; a file whose name only matches in UTF-16 has UTF-16 strings throughout.
    bool ReadProductName() {
        // The start is saved so that the name can be read again in the other encoding.
        const size_t start = reader_.position();
        Text name;
        if (reader_.Read(name) && IsProductName(name)) return true;
        // Once switched, every later string in the file is read as wide text.
        reader_.Rewind(start);
        reader_.UseWideStrings();
        return reader_.Read(name) && IsProductName(name);
    }

    bool ReadVersion() {
        uint32_t major = 0, minor = 0;
        if (!reader_.Read(major) || !reader_.Read(minor)) return false;
        // The version is built from the text "major.minor", so 1 and 2 give 1.2, and 1 and 10 give
        // 1.1.
        version_ = ParseDoubleText(AsciiText(fmt::format("{}.{}", major, minor)), 0, 0, 0);
        return true;
    }

    bool ReadLanguageAndWindow() {
        int32_t language = 0;
        WindowRectangle& window = settings_.WindowPosition;
        // The language is always read, even when it will not be used, so the position stays right
        // for the next items.
        if (!reader_.Skip(16) || !reader_.Read(language)) return false;
        // The old index is mapped only when the caller has not already chosen a language.
        if (!languageGiven_) settings_.LanguageChoice = MapOldLanguageIndex(language);
        return reader_.Skip(1) && reader_.SkipString() && reader_.Read(window.Left) &&
               reader_.Read(window.Top) && reader_.Read(window.Right) &&
               reader_.Read(window.Bottom) && reader_.Read(settings_.WindowState) && ReadColumns();
    }

    bool ReadColumns() {
        // Example: a version 1.0 file has 6 order words and then 6 width words, 12 in all.
        const int count = version_ > kWideColumnsVersion ? kColumnCount : kOldColumnCount;
        // All Order values are read first, then all Width values, in the order the file stores
        // them.
        for (int32_t PFOListColumn::*field : {&PFOListColumn::Order, &PFOListColumn::Width}) {
            for (int column = 0; column < count; ++column) {
                int32_t value = 0;
                if (!reader_.Read(value)) return false;
                // Columns past kPFOListColumns are still read, so the position stays right, and
                // their values are dropped.
                if (column < kPFOListColumns)
                    settings_.Columns[static_cast<size_t>(column)].*field = value;
            }
        }
        return true;
    }

    bool ReadPFOList() {
        int32_t count = 0;
        if (!reader_.Read(count)) return false;
        // The current PFOs are removed as soon as the count is read, even if a later item fails.
        engine_.pfos.RemoveAll();
        for (int32_t index = 0; index < count; ++index) {
            // The file is refused when it has more than kMaxPFOs entries; the PFOs read so far
            // stay in the list.
            if (index == kMaxPFOs) {
                tooManyPFOs_ = true;
                return false;
            }
            PFOPtr pfo = CreatePFO(engine_);
            // A PFO that cannot be read in full is not appended.
            if (!ReadPFO(*pfo)) return false;
            KeepReadNumbersInRange(pfo->config);
            engine_.pfos.Append(std::move(pfo));
        }
        return true;
    }

    bool ReadPFO(PFO& pfo) {
        int32_t protocol = 0;
        bool enabled = false;
        SocketAddress localAddress;
        if (!reader_.Read(pfo.config.Bounce) || !reader_.Read(protocol) || !reader_.Read(enabled) ||
            !reader_.Skip(1) || !reader_.Read(pfo.config.LocalIP) || !reader_.Read(localAddress))
            return false;
        pfo.Enabled = enabled;
        // Any protocol value other than TCP or UDP leaves the protocol CreatePFO set.
        if (protocol == static_cast<int32_t>(Protocol::TCP) ||
            protocol == static_cast<int32_t>(Protocol::UDP))
            pfo.config.protocol = static_cast<Protocol>(protocol);
        // When the local IP text is blank, the binary address read above fills it in.
        if (IsBlankText(pfo.config.LocalIP)) pfo.config.LocalIP = FormatAddress(localAddress);
        // The order of these reads is the file's field order and must not change.
        return reader_.Read(pfo.config.LocalPort) && reader_.Read(pfo.config.RemoteHost) &&
               reader_.Read(pfo.config.RemotePort) && reader_.Read(pfo.config.MaxSessions) &&
               reader_.Read(pfo.config.UDPSessionTimeout) &&
               reader_.Read(pfo.config.ForwardICMPForUDP) &&
               reader_.Read(pfo.config.EnableIPFilter) && ReadRanges(pfo.filters.AcceptRanges) &&
               ReadRanges(pfo.filters.RejectRanges) && ReadDynamicFilter(pfo);
    }

    bool ReadRanges(RangeListPtr& target) {
        std::vector<SocketAddress> bounds;
        if (!reader_.Read(bounds)) return false;
        target = RangesOf(bounds);
        return true;
    }

    bool ReadDynamicFilter(PFO& pfo) {
        // Files of version 1.0 or older do not have these fields, so they keep the values
        // CreatePFO gave them.
        if (!(version_ > kWideColumnsVersion)) return true;
        return reader_.Read(pfo.config.EnableDTFIPFilter) &&
               reader_.Read(pfo.config.DTFIPFilePath) && reader_.Read(pfo.config.DTFIPInterval) &&
               reader_.Read(pfo.config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate) &&
               reader_.Read(pfo.config.Note);
    }

    bool ReadPFODefaults() {
        // engine_.defaults is only written while PFOListLock is held.
        std::lock_guard lock(engine_.pfos.PFOListLock);
        PFODefaults& d = engine_.defaults;
        return reader_.Read(d.LocalIP) && reader_.Read(d.RemoteHost) &&
               reader_.Read(d.CheckBounce) && reader_.Read(d.CheckTCP) &&
               reader_.Read(d.CheckUDP) && reader_.Read(d.LocalPort) &&
               reader_.Read(d.RemotePort) && reader_.Read(d.MaxSessions) &&
               reader_.Read(d.UDPSessionTimeout);
    }

    bool ReadDisplayAndFilters() {
        MinimizationSettings& m = settings_.Minimization;
        PFOFilterDialogSettings& f = settings_.PFOFilterDialog;
        // This value is read into a local first, so that the lock is held only for the assignment
        // and not during the reads.
        bool forwardICMP = false;
        if (!reader_.Read(m.SystemTrayIconEnabled) ||
            !reader_.Read(m.SystemTrayOnlyWhenMinimized) ||
            !reader_.Read(m.HideWindowWhenMinimized) ||
            !reader_.Read(settings_.DataFormatBitsPerSecond) || !reader_.Read(forwardICMP))
            return false;
        {
            std::lock_guard lock(engine_.pfos.PFOListLock);
            engine_.defaults.ForwardICMPForUDP = forwardICMP;
        }
        return reader_.Read(f.HostName) && reader_.Read(f.SourceIPMustBeFrom) &&
               reader_.Read(f.SourceIPMustNotBeFrom) && reader_.Read(f.SourceIPMustBeTo) &&
               reader_.Read(f.SourceIPMustNotBeTo);
    }

    // Templates of this generation use the oldest tokens.
    bool ReadLogging() {
        AutoLogSettings& log = settings_.AutoLog;
        MinimizationSettings& m = settings_.Minimization;
        Text dateTemplate, entryTemplate;
        if (!reader_.Skip(5) || !reader_.Read(log.Enabled) || !reader_.Read(dateTemplate))
            return false;
        // Both templates are converted from their oldest token form, marked by the 0 argument.
        settings_.DateAndTimeParameters = ConvertDateTemplate(dateTemplate, 0);
        if (!reader_.Read(log.FilePath) || !reader_.Read(entryTemplate)) return false;
        log.LogEntryParameters = ConvertLogEntryTemplate(entryTemplate, 0);
        return reader_.Read(log.UpdateInterval) &&
               reader_.Read(settings_.PFOFilterDialog.DefaultFolder) &&
               reader_.Read(log.DefaultFolder) && reader_.Skip(4) && reader_.Read(log.NoLogBadIP) &&
               reader_.Read(m.MinimizeOnStartup) && reader_.Read(m.MinimizeOnClose) &&
               reader_.Read(m.HasBeforeMinimized);
    }

    bool ReadFolders() {
        Text stringsFile;
        if (!reader_.Read(stringsFile)) return false;
        // The strings file path is always read, but it is applied only when no language was given.
        if (!languageGiven_) settings_.LanguageStringsFilePath = stringsFile;
        return reader_.Read(settings_.DTFIPFilterDefaultFolder) &&
               reader_.Read(settings_.SortDirection) && reader_.Read(settings_.SortFromColumn) &&
               reader_.Read(settings_.RequestForCommentsShowOnExit) &&
               reader_.Read(settings_.RequestForCommentsUserHasCommented) && reader_.Skip(1);
    }

    BinaryReader reader_;
    Settings& settings_;
    EngineState& engine_;
    bool languageGiven_;
    bool tooManyPFOs_ = false;
    double version_ = 0;
};

}  // namespace

// The first 15 bytes must match, and the last byte may be either of the two identifier endings.
bool IsLegacySettingsFile(std::string_view bytes) {
    if (bytes.size() < kIdentifierSize) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return std::memcmp(data, kIdentifier.data(), kIdentifierSize - 1) == 0 &&
           (data[kIdentifierSize - 1] == kIdentifier.back() ||
            data[kIdentifierSize - 1] == kOtherIdentifierEnd);
}

LegacyLoadResult ReadLegacySettings(std::string_view bytes, Settings& settings, EngineState& engine,
                                    bool languageGiven,
                                    const std::function<bool(double version)>& acceptVersion) {
    // A new reader is made for each call, so no state carries over from one file to the next.
    return LegacySettingsReader(bytes, settings, engine, languageGiven).Read(acceptVersion);
}

}  // namespace qf
