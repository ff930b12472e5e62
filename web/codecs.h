#pragma once
// The byte codecs of the web interface: percent escapes of request targets and forms, the
// repair of old browsers' UTF-8 escapes, Base64 and hexadecimal. Pure functions on buffers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace qf {

// Decodes "%XX" escapes in one pass from left to right; "%%" stands for "%"; a "%" that no
// two hexadecimal digits follow stays as it is. Decoded bytes are never decoded again.
std::string PercentDecode(std::string_view text);

// Escapes every byte but letters, digits, "-._~" and those in `keep` as "%XX" (uppercase).
std::string PercentEncode(std::string_view bytes, std::string_view keep);

// Old Microsoft browsers and media players send each non-ASCII character of a target as a
// UTF-8 escape pair; "%C3%XX" becomes the single Latin-1 escape "%YY" (YY = XX + 0x40).
std::string FoldLatin1Escapes(std::string_view text);

// RFC 4648 Base64 with "=" fill.
std::string Base64Encode(std::string_view bytes);
// Characters outside the alphabet are skipped; a final incomplete group gives its whole bytes.
std::string Base64Decode(std::string_view text);

// Four bytes as eight uppercase hexadecimal digits, in memory order.
std::string HexEncode4(const std::array<uint8_t, 4>& bytes);
std::string HexEncode(std::string_view bytes, bool uppercase);
// Pairs of hexadecimal digits (either case) into bytes; other characters are skipped; an odd
// last digit gives a byte of its value times 16.
std::string HexDecode(std::string_view text);

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

}  // namespace qf
