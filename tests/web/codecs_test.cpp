// Percent escapes, the Latin-1 repair, Base64 and hexadecimal.

#include "web/codecs.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// Checks the byte-string codecs on literal inputs. Each percent escape is decoded once, a
// malformed one is kept as written, and %% becomes a single %. FoldLatin1Escapes turns an escaped
// two-byte UTF-8 pair led by C3 into one escape. Base64 pads its output and skips characters
// outside its alphabet. HexDecode ignores separators and completes an odd last digit with 0.
TEST(CodecsTest, PercentDecodeDecodesEachEscapeOnce) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%41b", "aAb"}, {"100%%", "100%"}, {"%zz", "%zz"},       {"%4", "%4"},
        {"%", "%"},       {"%2541", "%41"},  {"%25%2541", "%%41"}, {"a%0D%0Ab", "a\r\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
    // %00 yields a NUL byte kept inside the string.
    EXPECT_EQ(PercentDecode("%00"), std::string(1, '\0'));
}

TEST(CodecsTest, FoldLatin1EscapesTurnsUtf8PairsIntoSingleEscapes) {
    EXPECT_EQ(FoldLatin1Escapes("caf%C3%A9"), "caf%E9");
    EXPECT_EQ(FoldLatin1Escapes("%c3%a9%C3%BF"), "%E9%FF");
    // A lead byte without a valid second escape is left unchanged.
    EXPECT_EQ(FoldLatin1Escapes("%C3%zz%C3"), "%C3%zz%C3");
}

TEST(CodecsTest, Base64RoundTripsAndSkipsForeignCharacters) {
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Decode("Y W\r\nJj"), "abc");
    EXPECT_EQ(Base64Decode("YWI="), "ab");
    EXPECT_EQ(Base64Decode("!!!"), "");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(CodecsTest, HexCodecs) {
    EXPECT_EQ(HexEncode4({0x01, 0xAB, 0x00, 0xFF}), "01AB00FF");
    EXPECT_EQ(HexDecode("01ab-00 Ff"), std::string("\x01\xab\x00\xff", 4));
    EXPECT_EQ(HexDecode("abc"), "\xab\xc0");
    EXPECT_EQ(HexEncode("\x01\xfe", false), "01fe");
}

}  // namespace
}  // namespace qf
