/*
 * Reads filter files into FilterLists and writes filter profiles. Both kinds of read expand the
 * portable path, refuse foreign paths and read a size-capped regular file, then pass the bytes to
 * ReadFilterBytes. ReadFilterBytes picks one of three routes: empty file, binary profile
 * (recognised by its 16-byte identifier prefix) or text. A binary profile is checked field by
 * field by ByteReader, and its address-pair records are rewritten as "+low-high" or "-low-high"
 * text lines, so ParseFilterText handles both formats. Writing builds the profile text, adds a
 * UTF-16LE byte-order mark and replaces the target file as a whole.
 */
#include "config/filter_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "config/text_files.h"
#include "net/address.h"
#include "platform/files.h"

namespace qf {
namespace {

// {6B1F0C3A-5D27-4E8B-9A40-2C7E51D3B840} as the binary profile stores it.
constexpr std::string_view kBinaryProfileGuid(
    "\x3A\x0C\x1F\x6B\x27\x5D\x8B\x4E\x9A\x40\x2C\x7E\x51\xD3\xB8\x40", 16);
constexpr std::string_view kBinaryProfileName = "Quillmark Filter Profile";
constexpr uint32_t kMaxBinaryNameBytes = 4096;
constexpr size_t kReservedBytes = 16;
constexpr size_t kAddressPairBytes = 8;
constexpr uint32_t kAcceptRecord = 0, kRejectRecord = 1;

// The byte at index 3 is the most significant, so bytes 01 00 00 00 give 1. The caller must pass
// at least four bytes.
uint32_t LittleEndianWord(std::string_view bytes) {
    uint32_t value = 0;
    for (size_t k = 4; k-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[k]);
    return value;
}

// Addresses in binary profiles are stored most significant byte first, so bytes 0A 00 00 01 give
// 0x0A000001, which is 10.0.0.1.
uint32_t BigEndianWord(std::string_view bytes) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes[k]);
    return value;
}

// Takes fields off the front of a byte string; a field that is not all there is nothing.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

    // When fewer than `count` bytes remain, the position is left unchanged and nothing is
    // returned.
    std::optional<std::string_view> Bytes(size_t count) {
        if (rest_.size() < count) return std::nullopt;
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return taken;
    }
    // The four bytes are read in little-endian order.
    std::optional<uint32_t> Word() {
        const auto bytes = Bytes(4);
        return bytes ? std::optional(LittleEndianWord(*bytes)) : std::nullopt;
    }
    // At most `count` bytes: a record cannot claim more than the file still holds.
    std::string_view BytesUpTo(size_t count) { return *Bytes(std::min(count, rest_.size())); }
    bool AtEnd() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// The checks run in file order and stop at the first problem: name length (at most 4096), exact
// name match (case-sensitive), version exactly 1.0, then 16 reserved bytes.
FilterFileProblem CheckBinaryHeader(ByteReader& reader) {
    const auto nameLength = reader.Word();
    if (!nameLength || *nameLength > kMaxBinaryNameBytes) return FilterFileProblem::BadNameLength;
    const auto name = reader.Bytes(*nameLength);
    if (!name) return FilterFileProblem::BadNameLength;
    if (*name != kBinaryProfileName) return FilterFileProblem::WrongName;
    const auto major = reader.Word(), minor = reader.Word();
    if (!major || !minor) return FilterFileProblem::VersionUnreadable;
    if (*major != 1 || *minor != 0) return FilterFileProblem::WrongVersion;
    if (!reader.Bytes(kReservedBytes)) return FilterFileProblem::ReservedBytesMissing;
    return FilterFileProblem::None;
}

// One text line per whole address pair, lower address first.
void AppendPairLines(std::string& text, char sign, std::string_view pairs) {
    // Bytes left over after the last whole pair, fewer than eight, are ignored.
    for (; pairs.size() >= kAddressPairBytes; pairs.remove_prefix(kAddressPairBytes)) {
        uint32_t low = BigEndianWord(pairs), high = BigEndianWord(pairs.substr(4));
        // Pairs stored high-first are swapped, so every line reads lower address first.
        if (low > high) std::swap(low, high);
        text += fmt::format("{}{}.{}.{}.{}-{}.{}.{}.{}\r\n", sign, low >> 24, low >> 16 & 0xFF,
                            low >> 8 & 0xFF, low & 0xFF, high >> 24, high >> 16 & 0xFF,
                            high >> 8 & 0xFF, high & 0xFF);
    }
}

FilterFileReading ReadBinaryProfile(std::string_view bytes) {
    // The caller has already checked the identifier prefix, so skipping its size lands on the
    // name-length word.
    ByteReader reader(bytes.substr(kBinaryProfileGuid.size()));
    const FilterFileProblem problem = CheckBinaryHeader(reader);
    std::string text;
    // Records are read only when the header was good. With a bad header the lists come from empty
    // text but are still returned along with the problem.
    while (problem == FilterFileProblem::None && !reader.AtEnd()) {
        const auto type = reader.Word(), size = reader.Word();
        // A record whose type or size word is cut short ends the loop and keeps the lines already
        // built.
        if (!type || !size) break;
        // A size larger than the rest of the file takes only what remains, so the next loop test
        // sees the end.
        const std::string_view data = reader.BytesUpTo(*size);
        // Record types other than accept and reject are skipped, but their bytes have already been
        // consumed.
        if (*type == kAcceptRecord || *type == kRejectRecord)
            AppendPairLines(text, *type == kAcceptRecord ? '+' : '-', data);
    }
    // The pair lines are built as UTF-8 and converted once, then parsed by the same rules as any
    // text filter file.
    return {ParseFilterText(Utf8ToText(text)), problem};
}

FilterFileReading ReadFilterBytes(std::string_view bytes) {
    // An empty file still gives (empty) lists, so callers treat it as read and only report the
    // problem.
    if (bytes.empty()) return {ParseFilterText({}), FilterFileProblem::EmptyFile};
    if (bytes.starts_with(kBinaryProfileGuid)) return ReadBinaryProfile(bytes);
    return {ParseFilterText(DecodeTextFileBytes(bytes)), FilterFileProblem::None};
}

// Each range becomes "+ low - high" or "- low - high" with CR LF, and a blank line follows the
// list.
void AppendRangeLines(Text& text, char16_t sign, const RangeList& list) {
    // Only the first CountUsedRanges(list) entries are written.
    for (size_t k = 0; k < CountUsedRanges(list); ++k)
        text += Text{sign, u' '} + FormatRangeText(list[k]) + u"\r\n";
    text += u"\r\n";
}

// The text is UTF-16LE and begins with its byte-order mark.
std::string ProfileBytes(const RangeList* accept, const RangeList* reject,
                         const ProfileHeader& header) {
    return std::string(kUtf16LEByteOrderMark) +
           TextToUtf16LE(FilterProfileText(accept, reject, header));
}

}  // namespace

FilterFileReading ReadFilterFile(TextView path, const PathContext& context) {
    const Text expanded = ExpandPortablePath(path, context);
    // A foreign path, like an unreadable file, gives a result with no lists and problem None.
    if (IsForeignPath(expanded)) return {};
    const auto bytes = ReadRegularFile(TextToUtf8(expanded), kMaxFilterFileBytes);
    if (!bytes) return {};
    return ReadFilterBytes(*bytes);
}

FilterFileReading ReadFilterFileInFolder(TextView folder, TextView name,
                                         const PathContext& context) {
    const Text expanded = ExpandPortablePath(folder, context);
    if (IsForeignPath(expanded)) return {};
    const auto bytes =
        ReadRegularFileInFolder(TextToUtf8(expanded), TextToUtf8(name), kMaxFilterFileBytes);
    if (!bytes) return {};
    return ReadFilterBytes(*bytes);
}

// Both pointers may be null; a null list simply adds no lines, and the three header lines are
// always written.
Text FilterProfileText(const RangeList* accept, const RangeList* reject,
                       const ProfileHeader& header) {
    Text text = u"\r\n# Quillmark Filter Profile (QMFP) revision 2 #\r\n";
    text += u"# File created by " + header.programNameAndVersion + u" #\r\n";
    text += u"# On " + header.createdAt + u" #\r\n";
    if (accept) AppendRangeLines(text, u'+', *accept);
    if (reject) AppendRangeLines(text, u'-', *reject);
    return text;
}

// The result of ReplaceFileAtomically is turned into true or false; false also covers a foreign
// path.
bool WriteFilterProfile(TextView path, const PathContext& context, const RangeList* accept,
                        const RangeList* reject, const ProfileHeader& header) {
    const Text expanded = ExpandPortablePath(path, context);
    if (IsForeignPath(expanded)) return false;
    return static_cast<bool>(
        ReplaceFileAtomically(TextToUtf8(expanded), ProfileBytes(accept, reject, header)));
}

bool WriteFilterProfileInFolder(TextView folder, TextView name, const PathContext& context,
                                const RangeList* accept, const RangeList* reject,
                                const ProfileHeader& header) {
    const Text expanded = ExpandPortablePath(folder, context);
    if (IsForeignPath(expanded)) return false;
    return static_cast<bool>(ReplaceFileInFolder(TextToUtf8(expanded), TextToUtf8(name),
                                                 ProfileBytes(accept, reject, header)));
}

}  // namespace qf
