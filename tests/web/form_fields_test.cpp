// Form fields from queries, urlencoded bodies and multipart bodies.

#include "web/form_fields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace qf {
namespace {

// Repeated names are joined by a space ("x=1&x=2" gives "1 2"). A name must match whole, so "ab"
// is not "b". '+' becomes a space and %2B a plus, invalid UTF-8 such as %FF becomes U+FFFD, and an
// empty, missing or absent field gives an empty string.
TEST(FormFieldsTest, UrlencodedFields) {
    const struct {
        std::u16string form;
        std::u16string name;
        std::u16string value;
    } cases[] = {
        {u"x=1&x=2", u"x", u"1 2"},  {u"a=1&b=2&c=3", u"b", u"2"},
        {u"ab=1&b=2", u"b", u"2"},   {u"q=a+b", u"q", u"a b"},
        {u"q=a%2Bb", u"q", u"a+b"},  {u"q=caf%C3%A9", u"q", u"caf\u00e9"},
        {u"q=%FF", u"q", u"\uFFFD"}, {u"q=", u"q", u""},
        {u"other=1", u"q", u""},     {u"", u"q", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFormField(c.form, c.name), c.value);
    // The server decodes the query once; the field decodes again, so "%2B" arrives as a space.
    EXPECT_EQ(GetFormField(u"q=a+b", u"q"), u"a b");
}

// With prefix matching, "RemoveDestination_2.x=7" matches RemoveDestination and the suffix is what
// follows the underscore, value included; without it there is no match. A value of "+++" counts as
// the field being absent.
TEST(FormFieldsTest, PrefixedFieldsGiveTheirSuffix) {
    Text suffix;
    EXPECT_TRUE(HasFormField(u"PFOID=1&RemoveDestination_2.x=7&RemoveDestination_2.y=3",
                             u"RemoveDestination", true, &suffix));
    EXPECT_EQ(suffix, u"2.x=7");
    EXPECT_FALSE(HasFormField(u"RemoveDestination_2.x=7", u"RemoveDestination", false));
    EXPECT_FALSE(HasFormField(u"Start=+++", u"Start"));
    EXPECT_TRUE(HasFormField(u"Start=Start", u"Start"));
}

// Multipart values are returned without plus or percent decoding, keep their inner CRLF and lose
// only the line break before the next boundary.
TEST(FormFieldsTest, MultipartFieldsAreReturnedAsSent) {
    const Text crlf =
        u"-----b1\r\nContent-Disposition: form-data; name=\"AdminNote\"\r\n\r\nline one\r\n"
        u"a+b%41\r\n-----b1\r\nContent-Disposition: form-data; name=\"PFOID\"\r\n\r\n1A\r\n"
        u"-----b1--\r\n";
    EXPECT_EQ(GetFormField(crlf, u"AdminNote"), u"line one\r\na+b%41");
    EXPECT_EQ(GetFormField(crlf, u"PFOID"), u"1A");
    EXPECT_EQ(GetFormField(crlf, u"Missing"), u"");

    // Bare LF line ends are read like CRLF.
    const Text lf = u"--b\nContent-Disposition: form-data; name=\"x\"\n\nvalue\n--b--\n";
    EXPECT_EQ(GetFormField(lf, u"x"), u"value");

    const Text prefixed =
        u"--b\r\nContent-Disposition: form-data; name=\"Remove__4\"\r\n\r\nx\r\n--b--\r\n";
    Text suffix;
    // In a multipart name, "Remove__4" gives the suffix "4".
    EXPECT_EQ(GetFormField(prefixed, u"Remove", true, &suffix), u"x");
    EXPECT_EQ(suffix, u"4");

    const Text unterminated = u"--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\ntail";
    // A part with no closing boundary runs to the end of the form.
    EXPECT_EQ(GetFormField(unterminated, u"x"), u"tail");
}

// Only the first header line is taken as the part's header, so a Content-Type line is read as part
// of the value.
TEST(FormFieldsTest, AMultipartPartWithASecondHeaderLineKeepsThatLineInItsValue) {
    const Text form =
        u"--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\nContent-Type: "
        u"text/plain\r\n\r\ndata\r\n--b--\r\n";
    const Text value = GetFormField(form, u"f");
    EXPECT_NE(value.find(u"Type: text/plain"), Text::npos);
    EXPECT_NE(value.find(u"data"), Text::npos);
}

// The index must answer every look-up exactly as reading the whole form does: random forms
// built from the characters that matter to both readers, every name and both prefix modes.
TEST(FormFieldsTest, AnIndexedFormAnswersAsReadingItWhole) {
    static constexpr char16_t kPieces[][12] = {
        u"a",    u"b",  u"a_",  u"_2.x",    u"=",  u"&",        u"+",  u"%41",   u"%",
        u"\r\n", u"\n", u"--b", u"name=\"", u"\"", u"name=\"a", u"Ab", u"\u00e9"};
    const Text names[] = {u"", u"a", u"b", u"a_", u"Ab", u"name", u"a=b", u"a\"", u"x"};
    // A fixed seed makes every run build the same forms, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        Text form;
        // Half the forms open with a boundary line, in CRLF or LF form, so both the multipart and
        // the urlencoded readers are tested.
        if (random() % 2) form = random() % 2 ? u"--b\r\n" : u"--b\n";
        for (int n = random() % 40; n > 0; --n) form += kPieces[random() % std::size(kPieces)];
        for (const Text& name : names) {
            for (bool prefixed : {false, true}) {
                // Both suffixes start as "unset", so a look-up that leaves the suffix alone must
                // do so both ways.
                Text wholeSuffix = u"unset", indexedSuffix = u"unset";
                // This look-up runs before the index exists, so it reads the whole form; the same
                // call made while indexed exists uses the index.
                const Text whole = GetFormField(form, name, prefixed, &wholeSuffix);
                const IndexedForm indexed(form);
                ASSERT_EQ(GetFormField(form, name, prefixed, &indexedSuffix), whole)
                    << TextToUtf8(form) << " | " << TextToUtf8(name) << " " << prefixed;
                ASSERT_EQ(indexedSuffix, wholeSuffix) << TextToUtf8(form);
            }
        }
    }
}

// A page reads its form with thousands of look-ups; each may not read the whole form again.
TEST(FormFieldsTest, LookUpsInAnIndexedFormCostNoPassOverTheForm) {
    Text form;
    // About 65000 characters of fields f0=1&f1=1&..., each with a distinct name.
    for (int i = 0; form.size() < 65000; ++i) form += u"f" + AsciiText(std::to_string(i)) + u"=1&";
    const auto timeLookUps = [&](int count) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(GetFormField(form, u"f" + AsciiText(std::to_string(i))), u"1");
        return std::chrono::steady_clock::now() - start;
    };
    // The index is built only after the plain timing, so those 100 look-ups each read the whole
    // form.
    const auto hundredWhole = timeLookUps(100);
    const IndexedForm indexed(form);
    const auto twoThousandIndexed = timeLookUps(2000);
    // Two thousand indexed look-ups must take less time than one hundred plain ones, so each must
    // be over twenty times faster.
    EXPECT_LT(twoThousandIndexed, hundredWhole)
        << twoThousandIndexed.count() << " " << hundredWhole.count();
}

}  // namespace
}  // namespace qf
