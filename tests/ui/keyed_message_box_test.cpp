#include "ui/keyed_message_box.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// One dialog unit per character in the message face, half a unit in the caption face.
const MessageBoxMeasures kMeasures{[](TextView line) { return double(line.size()); },
                                   [](TextView line) { return line.size() / 2.0; }, 3};

MessageBoxLayout LayOut(TextView text, TextView captions, TextView keys = u"a",
                        TextView closeKey = u"a", TextView title = u"T") {
    return KeyedMessageBoxModel(text, captions, keys, closeKey).LayOut(title, kMeasures);
}

Text LinesOf(int count, TextView line) {
    Text text(line);
    for (int i = 1; i < count; ++i) text += u"\r\n" + Text(line);
    return text;
}

std::vector<int> ButtonHeights(const MessageBoxLayout& layout) {
    std::vector<int> heights;
    for (const MessageBoxButton& button : layout.buttons) heights.push_back(button.height);
    return heights;
}

TEST(KeyedMessageBoxTest, BlanksBesideBarsAreDropped) {
    EXPECT_EQ(SplitBarList(u"Yes | No |Cancel| Later"),
              (std::vector<Text>{u"Yes", u"No", u"Cancel", u"Later"}));
    EXPECT_EQ(SplitBarList(u"a  |  b"), (std::vector<Text>{u"a ", u" b"}));  // one blank each
    EXPECT_EQ(SplitBarList(u""), std::vector<Text>{u""});

    const KeyedMessageBoxModel box(u"text", u"One | Two", u"First | Second", u"Second");
    EXPECT_EQ(box.AnswerForButton(0), u"First");
    EXPECT_EQ(box.AnswerForButton(1), u"Second");
    EXPECT_EQ(box.AnswerForButton(2), u"");  // beyond the keys
    EXPECT_EQ(box.LayOut(u"T", kMeasures).defaultButton, 1);
}

TEST(KeyedMessageBoxTest, DefaultButtonIsTheLastWithTheCloseKey) {
    EXPECT_EQ(LayOut(u"x", u"A|B|C", u"k|m|k", u"k").defaultButton, 2);
    EXPECT_EQ(LayOut(u"x", u"A|B", u"k|m", u"").defaultButton, -1);
    EXPECT_EQ(KeyedMessageBoxModel(u"x", u"A", u"k", u"").CloseKey(), u"");
}

TEST(KeyedMessageBoxTest, ButtonHeightsByCaptionLines) {
    const MessageBoxLayout layout = LayOut(u"", u"one|two\r\nlines|a\r\nb\r\nc|a\r\nb\r\nc\r\nd");
    EXPECT_EQ(ButtonHeights(layout), (std::vector<int>{14, 33, 42, 56}));
    // Blank text: no text area; buttons from 5 units down, 5 apart.
    EXPECT_EQ(layout.textHeight, 0);
    EXPECT_EQ(layout.buttons[0].top, 5);
    EXPECT_EQ(layout.buttons[1].top, 5 + 14 + 5);
    EXPECT_EQ(layout.height, 5 + 14 + 5 + 33 + 5 + 42 + 5 + 56 + 5);
}

TEST(KeyedMessageBoxTest, BlankTextHidesTheTextArea) {
    for (TextView blank : {u"", u" \t\r\n  \r\n"}) {
        const MessageBoxLayout layout = LayOut(blank, u"Okay");
        EXPECT_EQ(layout.textHeight, 0);
        EXPECT_EQ(layout.text, u"");
        EXPECT_EQ(layout.buttons[0].top, 5);
        EXPECT_EQ(layout.minimumHeight, layout.height);
    }
}

// Widths and text heights: W = the longest measure + thumb + 10, at most 360; the text height
// (CRs + 3) x 8 grows to keep the box near the golden proportion, to at most 300.
TEST(KeyedMessageBoxTest, WidthAndTextHeight) {
    struct Case {
        const char* name;
        Text text;
        Text captions;
        Text title;
        int width;
        int textHeight;
    };
    const Text longLine(500, u'w');
    const Case cases[] = {
        // "abc123456789" is 12 wide: W = 12 + 3 + 10 = 25; (0 + 3) x 8 = 24.
        {"short text", u"abc", u"Ok", u"T", 25, 24},
        // The title is the longest line: 20 + 9 + 3 + 10.
        {"long title", u"abc", u"Ok", Text(20, u't'), 42, 24},
        // Two CRs: 40 high, and 24 / (19 + 40 + 5) is below the proportion; "Ok" is the
        // longest line.
        {"three lines", u"a\r\nb\r\nc", u"Ok", u"T", 24, 40},
        // A caption wider than the text, measured in the message face: 30 + 9 + 3 + 10.
        {"long caption", u"abc", Text(30, u'c'), u"T", 52, 24},
        // Captions are wrapped at 40 characters before they are measured.
        {"wrapped caption", u"abc", Text(39, u'c') + u" dd", u"T", 61, 24},
        // 360 wide; the text height grows to 360 / 1.618 - (19 + 5) = 198.
        {"very long line", longLine, u"Ok", u"T", 360, 198},
        {"very many lines", LinesOf(61, u"a"), u"Ok", u"T", 24, 300},
    };
    for (const Case& c : cases) {
        const MessageBoxLayout layout = LayOut(c.text, c.captions, u"a", u"a", c.title);
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.textHeight, c.textHeight) << c.name;
    }
}

TEST(KeyedMessageBoxTest, CaptionFaceWidthCounts) {
    // Half a unit per character in the caption face, but "123456789abcd" is longer: a caption
    // of 100 characters wraps to lines of at most 40, whose caption measure (53 / 2 + 3 + 10)
    // is below its message measure (49 + 3 + 10).
    EXPECT_EQ(LayOut(u"x", Text(100, u'c')).width, 62);
    const MessageBoxMeasures wideCaptions{[](TextView) { return 0.0; },
                                          [](TextView line) { return 2.0 * line.size(); }, 0};
    // "Ok123456789abcd": 15 characters at 2 units.
    EXPECT_EQ(KeyedMessageBoxModel(u"x", u"Ok", u"a", u"a").LayOut(u"T", wideCaptions).width, 40);
}

TEST(KeyedMessageBoxTest, TextIsFramedByLineBreaksAndTheMinimumLeavesItSomeRoom) {
    const MessageBoxLayout layout = LayOut(u"a\r\nb", u"Ok|No");
    EXPECT_EQ(layout.text, u"\r\na\r\nb\r\n");
    EXPECT_EQ(layout.buttons[0].top, 5 + layout.textHeight + 5);
    EXPECT_EQ(layout.minimumWidth, 100);
    EXPECT_EQ(layout.minimumHeight, layout.height - layout.textHeight + 28);
}

TEST(KeyedMessageBoxTest, WrapCaption) {
    EXPECT_EQ(WrapCaption(u"aaa bbb ccc", 7), (std::vector<Text>{u"aaa bbb", u"ccc"}));
    EXPECT_EQ(WrapCaption(u"abcdefghij x", 4), (std::vector<Text>{u"abcd", u"efgh", u"ij x"}));
    EXPECT_EQ(WrapCaption(u"one\r\ntwo words", 40), (std::vector<Text>{u"one", u"two words"}));
}

}  // namespace
}  // namespace qf
