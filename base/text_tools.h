#pragma once
// Small operations on text shared by the parsers, the codecs and the file formats: blankness,
// trimming, tokens, ASCII case. Case folding is ASCII only, so no result depends on the locale.

#include "base/text.h"

namespace qf {

// True for the empty text and for text of only tab, line feed, carriage return and space.
bool IsBlankText(TextView text);

// The characters of `text` that occur in `set`, in their order, wherever they stand.
Text KeepOnlyCharacters(TextView text, TextView set);
Text RemoveCharacters(TextView text, TextView set);

// C0 controls, DEL and the C1 controls: characters that can end a line or a field of a file
// format, or steer a terminal, and that no name, address or path of ours holds.
bool IsControlCharacter(char16_t c);
// Whether `text` holds a control character that is not in `allowed`.
bool HoldsControlCharacter(TextView text, TextView allowed = {});
// `text` with each control character that is not in `allowed` replaced by U+FFFD.
Text ReplaceControlCharacters(TextView text, TextView allowed = {});

// Returns `remainder` up to its first delimiter and leaves in `remainder` what follows that one
// delimiter (nothing when there was none).
Text TakeToken(Text& remainder, TextView delimiters);

// Replaces every occurrence, left to right; replaced text is not searched again.
void ReplaceAll(Text& text, TextView from, TextView to);

// `text` without the characters of `set` at both ends.
TextView TrimCharacters(TextView text, TextView set);
TextView TrimTrailingCharacters(TextView text, TextView set);
TextView TrimLeading(TextView text, TextView set);

char16_t AsciiLower(char16_t c);
char16_t AsciiUpper(char16_t c);
Text AsciiLowerText(TextView text);
Text AsciiUpperText(TextView text);
bool EqualsIgnoringAsciiCase(TextView a, TextView b);

inline constexpr TextView kBlankCharacters = u" \t\r\n";

}  // namespace qf
