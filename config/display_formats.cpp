/*
 * Turns byte counts, data rates, local date and time values and durations into fixed English
 * display text. Sizes and rates share one unit search, UnitExponent, and one formatter,
 * FormatInUnit, picking from three parallel tables of nine unit names. Dates are formatted by
 * swapping template tokens for values in a fixed order through ReplaceTokens, and legacy "%"
 * templates are converted with the same mechanism. Durations are split into day, hour, minute,
 * second and millisecond fields and printed from the largest field that is not zero.
 */
#include "config/display_formats.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "base/text_tools.h"

namespace qf {
namespace {

// Index of the last entry in each unit table; amounts past it stay in that unit with a larger
// number.
constexpr int kLargestUnit = 8;
constexpr std::array<std::string_view, 9> kByteUnits = {"Bytes", "KB", "MB", "GB", "TB",
                                                        "PB",    "EB", "ZB", "YB"};
constexpr std::array<std::string_view, 9> kByteRateUnits = {"Bps",  "kBps", "MBps", "GBps", "TBps",
                                                            "PBps", "EBps", "ZBps", "YBps"};
constexpr std::array<std::string_view, 9> kBitRateUnits = {"bps",  "kbps", "Mbps", "Gbps", "Tbps",
                                                           "Pbps", "Ebps", "Zbps", "Ybps"};
constexpr std::array<std::string_view, 7> kDayNames = {"SUN", "MON", "TUE", "WED",
                                                       "THU", "FRI", "SAT"};
constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The whole power of 1024 not above `amount`, counted exactly: logarithms put exact powers
// such as 1048576 one unit too low.
int UnitExponent(double amount) {
    // Example: 1048576 passes the 1024 test (exponent 1) and the 1048576 test (exponent 2), fails
    // at 1073741824 and gives 2. Zero and negative amounts give 0.
    int exponent = 0;
    for (double next = 1024; exponent < kLargestUnit && amount >= next; next *= 1024) ++exponent;
    return exponent;
}

// `exponent` must be 0..8 because it indexes `units`. Powers of 1024 up to 1024^8 are exact in a
// double, so 1536 bytes at exponent 1 gives "1.50 KB".
Text FormatInUnit(double amount, int exponent, int decimals,
                  const std::array<std::string_view, 9>& units) {
    const double scaled = amount / std::pow(1024.0, exponent);
    return AsciiText(fmt::format("{:.{}f} {}", scaled, decimals, units[exponent]));
}

// Pads with leading zeros to `width` but never cuts: Digits(7, 2) gives "07", and Digits(12345, 1)
// gives "12345".
Text Digits(unsigned value, int width) { return AsciiText(fmt::format("{:0{}}", value, width)); }

struct TokenValue {
    TextView token;
    Text value;
};

// Tokens are replaced one after another over the whole text, so a token that is part of a longer
// one must come after it in `tokens`.
void ReplaceTokens(Text& text, std::span<const TokenValue> tokens) {
    for (const TokenValue& token : tokens) ReplaceAll(text, token.token, token.value);
}

// Midnight and noon both give 12: hour 0 gives 12, hour 13 gives 1, hour 12 gives 12.
unsigned TwelveHourClock(int hour) {
    const int twelve = hour % 12;
    return twelve == 0 ? 12 : twelve;
}

}  // namespace

Text FormatByteSize(int64_t bytes) {
    const auto amount = static_cast<double>(bytes);
    const int exponent = UnitExponent(amount);
    // Plain bytes get no decimals ("512 Bytes"); any larger unit gets two.
    return FormatInUnit(amount, exponent, exponent == 0 ? 0 : 2, kByteUnits);
}

// The bit value uses the same 1024 steps: 128 bytes per second in bits is 1024, which prints as
// "1.00 kbps".
Text FormatDataRate(double bytesPerSecond, bool inBits) {
    const double amount = inBits ? bytesPerSecond * 8 : bytesPerSecond;
    return FormatInUnit(amount, UnitExponent(amount), 2, inBits ? kBitRateUnits : kByteRateUnits);
}

Text FormatDateTime(TextView dateTemplate, const LocalDateTime& moment) {
    const auto year = static_cast<unsigned>(moment.year);
    // The order matters. If "yy" came before "yyyy", then "yyyy" in 2024 would become "2424". The
    // same holds for "MMM" before "MM" and "ddd" before "dd". Month 1 maps to index 0, which is
    // JAN, and dayOfWeek 0 gives SUN.
    const TokenValue tokens[] = {
        {u"yyyy", Digits(year, 1)},
        {u"yy", Digits(year % 100, 1)},
        {u"MMM", AsciiText(kMonthNames[(moment.month + 11) % 12])},
        {u"MM", Digits(moment.month, 2)},
        {u"ddd", AsciiText(kDayNames[moment.dayOfWeek % 7])},
        {u"dd", Digits(moment.day, 2)},
        {u"tt", moment.hour < 12 ? u"AM" : u"PM"},
        {u"hh", Digits(TwelveHourClock(moment.hour), 2)},
        {u"HH", Digits(moment.hour, 2)},
        {u"mm", Digits(moment.minute, 2)},
        {u"ss", Digits(moment.second, 2)},
        {u"fff", Digits(moment.millisecond, 3)},
    };
    // Any text that is not a token is copied unchanged, so separators such as "-" or ":" pass
    // through.
    Text text(dateTemplate);
    ReplaceTokens(text, tokens);
    return text;
}

// LocalNow is called once, so every token describes the same instant.
Text FormatDateTime(TextView dateTemplate) { return FormatDateTime(dateTemplate, LocalNow()); }

Text ConvertLegacyDateTimeTokens(TextView dateTemplate) {
    // Each old token begins with "%" and no replacement contains one, so one replacement can never
    // create another old token. "%H12" and "%H24" are told apart by their digits.
    const TokenValue tokens[] = {
        {u"%Y", u"yyyy"}, {u"%MY", u"MM"}, {u"%D", u"dd"}, {u"%AP", u"tt"},  {u"%H12", u"hh"},
        {u"%H24", u"HH"}, {u"%MN", u"mm"}, {u"%S", u"ss"}, {u"%MS", u"fff"},
    };
    Text text(dateTemplate);
    ReplaceTokens(text, tokens);
    return text;
}

Text FormatDuration(double milliseconds) {
    constexpr double kYear = 3.1536e10;
    // The negated test also returns empty for NaN, which fails every comparison. kYear is 365 days
    // of 86400000 ms each.
    if (!(milliseconds < kYear)) return {};
    // Negative input is clamped to 0 and prints ".000". Fractions of a millisecond are dropped.
    const auto total = static_cast<uint64_t>(std::max(milliseconds, 0.0));
    const auto ms = static_cast<unsigned>(total % 1000);
    const auto seconds = static_cast<unsigned>(total / 1000 % 60);
    const auto minutes = static_cast<unsigned>(total / 60000 % 60);
    const auto hours = static_cast<unsigned>(total / 3600000 % 24);
    // Days are not reduced modulo anything; the year limit above keeps them at 364 or less.
    const auto days = static_cast<unsigned>(total / 86400000);
    std::string text;
    // Example: 61000.5 ms gives total 61000, which is 1 minute, 1 second and 0 ms. That falls in
    // the third branch and prints "01:01.000".
    if (total < 1000) {
        text = fmt::format(".{:03}", ms);
    } else if (total < 60000) {
        text = fmt::format("{:02}.{:03}", seconds, ms);
    } else if (total < 3600000) {
        text = fmt::format("{:02}:{:02}.{:03}", minutes, seconds, ms);
    } else if (total < 86400000) {
        text = fmt::format("{:02}:{:02}:{:02}.{:03}", hours, minutes, seconds, ms);
    } else {
        // The day count alone has no zero padding, for example "3:04:05:06.007".
        text = fmt::format("{}:{:02}:{:02}:{:02}.{:03}", days, hours, minutes, seconds, ms);
    }
    return AsciiText(text);
}

}  // namespace qf
