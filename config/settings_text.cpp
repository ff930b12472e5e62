/*
 * Indexes a settings file's text so that each key is found with one map lookup, and reads typed
 * values through that index. The constructor records, for each line, its lowered start up to the
 * first separator, together with the offset of the value in the original text. FindSettingValue
 * looks up the trimmed, lowered key joined with each separator. The typed readers go through
 * ReadNonBlank, which skips blank values and hands the target's current value to the parser as its
 * fallback. FormatSettingLine builds the lines that are written back.
 */
#include "config/settings_text.h"

#include "base/text_tools.h"

namespace qf {
namespace {

constexpr TextView kLineBreak = u"\r\n";
constexpr TextView kSeparators = u"\t= :";
// Mask of the three colour bytes; the byte above them in the target is kept.
constexpr Colour kColourBytes = 0xFFFFFF;

template <class T, class Parse>
bool ReadNonBlank(const SettingsText& file, TextView key, T& target, Parse parse) {
    const auto value = FindSettingValue(file, key);
    if (!value || IsBlankText(*value)) return false;
    target = parse(*value, target);
    return true;
}

}  // namespace

// A key holds no separator, so a line holds a key exactly when the line begins with the key
// and its first separator follows: indexing each line by that start finds every key at once.
SettingsText::SettingsText(TextView text) : text_(text) {
    const Text lowered = AsciiLowerText(text);
    const Text separatorsAndBreaks = Text(kSeparators) + Text(kLineBreak);
    for (size_t start = 0; start != Text::npos;) {
        const size_t separator = lowered.find_first_of(separatorsAndBreaks, start);
        // Whichever comes first, a separator or a line break, decides: a line whose break comes
        // first has no key. Example: "Port=80\r\n" stores "port=" with value offset 5.
        if (separator != Text::npos && kSeparators.find(lowered[separator]) != TextView::npos)
            valueStarts_.emplace(lowered.substr(start, separator + 1 - start), separator + 1);
        const size_t lineEnd = lowered.find(kLineBreak, start);
        // Only CR LF ends a line; a lone LF stays inside it.
        start = lineEnd == Text::npos ? lineEnd : lineEnd + kLineBreak.size();
    }
}

std::optional<TextView> FindSettingValue(const SettingsText& file, TextView key) {
    const Text lowered = AsciiLowerText(TrimCharacters(key, kBlankCharacters));
    for (char16_t separator : kSeparators) {
        const auto found = file.valueStarts_.find(lowered + separator);
        if (found == file.valueStarts_.end()) continue;
        TextView value = TextView(file.text_).substr(found->second);
        // The value ends at the first CR or LF.
        value = value.substr(0, value.find_first_of(kLineBreak));
        return TrimCharacters(value, u" \t");
    }
    return std::nullopt;
}

bool ReadTextSetting(const SettingsText& file, TextView key, Text& target) {
    const auto value = FindSettingValue(file, key);
    // Unlike the typed readers, this one takes a blank value too.
    if (value) target = *value;
    return value.has_value();
}

bool ReadBoolSetting(const SettingsText& file, TextView key, bool& target) {
    return ReadNonBlank(file, key, target,
                        [](TextView value, bool) { return ParseBoolText(value); });
}

bool ReadInt32Setting(const SettingsText& file, TextView key, int32_t& target) {
    return ReadNonBlank(file, key, target, [](TextView value, int32_t current) {
        // Example: "12.7" gives 12, while "1e12" is out of range and gives the lowest int32.
        return TruncateToInt32(ParseDoubleText(value, current, 0, 0));
    });
}

bool ReadUInt32Setting(const SettingsText& file, TextView key, uint32_t& target) {
    return ReadNonBlank(file, key, target, [](TextView value, uint32_t current) {
        // The value goes through int64 and is then cut to 32 bits: "-1" gives 4294967295.
        return static_cast<uint32_t>(TruncateToInt64(ParseDoubleText(value, current, 0, 0)));
    });
}

bool ReadUInt16Setting(const SettingsText& file, TextView key, uint16_t& target) {
    return ReadNonBlank(file, key, target, [](TextView value, uint16_t current) {
        return static_cast<uint16_t>(TruncateToInt64(ParseDoubleText(value, current, 0, 0)));
    });
}

bool ReadDoubleSetting(const SettingsText& file, TextView key, double& target) {
    return ReadNonBlank(file, key, target, [](TextView value, double current) {
        return ParseDoubleText(value, current, 0, 0);
    });
}

bool ReadColourSetting(const SettingsText& file, TextView key, Colour& target) {
    return ReadNonBlank(file, key, target, [](TextView value, Colour current) {
        return (current & ~kColourBytes) | (ParseColourText(value) & kColourBytes);
    });
}

Text FormatSettingLine(TextView key, TextView value) {
    // Tabs belong to some values (the log entry template, the range creator's record) and end
    // nothing there; any other control character could end the line and begin a forged key.
    return Text(kLineBreak) + ReplaceControlCharacters(key) + u"\t" +
           ReplaceControlCharacters(value, u"\t");
}

}  // namespace qf
