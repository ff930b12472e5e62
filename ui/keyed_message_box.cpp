/*
 * Turns a message plus "|"-separated captions and keys into a widget-free layout in dialog units.
 * The constructor splits the lists once. LayOut takes the width from measures the view supplies,
 * then sizes the text area toward a 1.618 width-to-height ratio. It stacks the buttons below the
 * text and picks the default button by the close key. Captions and keys pair up by index, which
 * AnswerForButton relies on.
 */
#include "ui/keyed_message_box.h"

#include <algorithm>
#include <utility>

#include "base/text_tools.h"

namespace qf {
namespace {

constexpr size_t kCaptionWrapWidth = 40;
constexpr int kLineHeight = 8;
constexpr int kButtonHeightPerCaptionInRatio = 19;
constexpr double kProportion = 1.618;
constexpr int kMinimumWidth = 100;
constexpr int kMinimumTextHeight = 28;

// Always returns at least one line. An empty text gives one empty line, and a trailing "\r\n"
// gives a final empty line.
std::vector<Text> SplitLines(TextView text) {
    std::vector<Text> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find(u"\r\n", start);
        lines.emplace_back(text.substr(start, end - start));
        if (end == TextView::npos) return lines;
        start = end + 2;
    }
}

size_t CountOf(TextView text, char16_t c) {
    return size_t(std::count(text.begin(), text.end(), c));
}

// One line: 14; two: 33; from three on, 14 per line.
int ButtonHeight(TextView caption) {
    const size_t lines = SplitLines(caption).size();
    return lines == 2 ? 33 : 14 * int(lines);
}

// Both lists passed here are non-empty, and ties go to the first longest line.
const Text& Longest(const std::vector<Text>& lines) {
    return *std::max_element(lines.begin(), lines.end(),
                             [](const Text& a, const Text& b) { return a.size() < b.size(); });
}

}  // namespace

// Spaces are trimmed only next to bars, so "Yes | No" gives "Yes" and "No". An empty list gives
// one empty item, so there is always at least one caption.
std::vector<Text> SplitBarList(TextView list) {
    Text text(list);
    ReplaceAll(text, u" |", u"|");
    ReplaceAll(text, u"| ", u"|");
    std::vector<Text> items;
    for (size_t start = 0;;) {
        const size_t end = text.find(u'|', start);
        items.push_back(text.substr(start, end - start));
        if (end == Text::npos) return items;
        start = end + 1;
    }
}

// A word longer than width first flushes the current line and is then cut into width-sized pieces.
// Its remainder starts the next line.
std::vector<Text> WrapCaption(TextView caption, size_t width) {
    std::vector<Text> wrapped;
    for (const Text& line : SplitLines(caption)) {
        Text current;
        Text rest = line;
        while (!rest.empty()) {
            Text word = TakeToken(rest, u" ");
            while (word.size() > width) {
                if (!current.empty()) wrapped.push_back(std::exchange(current, Text()));
                wrapped.push_back(word.substr(0, width));
                word.erase(0, width);
            }
            if (current.empty())
                current = word;
            else if (current.size() + 1 + word.size() <= width)
                current += u' ' + word;
            else
                wrapped.push_back(std::exchange(current, word));
        }
        // Pushed once per source line, so an empty caption line still yields one empty wrapped
        // line.
        wrapped.push_back(current);
    }
    return wrapped;
}

KeyedMessageBoxModel::KeyedMessageBoxModel(TextView text, TextView captions, TextView keys,
                                           TextView closeKey)
    : text_(text),
      captions_(SplitBarList(captions)),
      keys_(SplitBarList(keys)),
      closeKey_(closeKey) {}

// The widest of two measures: the longest line of all in the message face, and the longest
// caption line in the caption face; each with room for a scroll thumb and some characters more.
int KeyedMessageBoxModel::Width(TextView title, const MessageBoxMeasures& measures) const {
    std::vector<Text> lines = SplitLines(text_);
    lines.emplace_back(title);
    std::vector<Text> captionLines;
    for (const Text& caption : captions_)
        for (Text& line : WrapCaption(caption, kCaptionWrapWidth))
            captionLines.push_back(std::move(line));
    lines.insert(lines.end(), captionLines.begin(), captionLines.end());
    const double message = measures.messageFace(Longest(lines) + u"123456789");
    const double caption = measures.captionFace(Longest(captionLines) + u"123456789abcd");
    const double widest = std::max(message, caption) + measures.scrollThumb;
    // The 10 covers the 5-unit margin on each side.
    return std::min(int(widest) + 10, MessageBoxLayout::kMaxWidth);
}

MessageBoxLayout KeyedMessageBoxModel::LayOut(TextView title,
                                              const MessageBoxMeasures& measures) const {
    MessageBoxLayout layout;
    layout.width = Width(title, measures);
    // Each caption counts 19 units toward the ratio, whatever its real button height.
    const int buttonsInRatio = kButtonHeightPerCaptionInRatio * int(captions_.size());
    // Counts "\r" as line breaks and adds three lines of slack. For example, a two-line text has
    // one "\r", giving (1 + 3) * 8 = 32.
    int textHeight = text_.empty() ? 0 : (int(CountOf(text_, u'\r')) + 3) * kLineHeight;
    // A box wider than 1.618 times its height gets a taller text area. For example, width 300, two
    // captions (38) and text 32 give 300 / 75 = 4, so textHeight becomes int(300 / 1.618) - 43 =
    // 185 - 43 = 142.
    if (layout.width / double(buttonsInRatio + textHeight + 5) > kProportion)
        textHeight = int(layout.width / kProportion) - (buttonsInRatio + 5);
    layout.textHeight = std::min(textHeight, MessageBoxLayout::kMaxTextHeight);
    // A text of only blanks hides the area, though the ratio above counted it.
    if (IsBlankText(text_))
        layout.textHeight = 0;
    else
        layout.text = u"\r\n" + text_ + u"\r\n";

    int y = MessageBoxLayout::kMargin;
    if (layout.textHeight > 0) y += layout.textHeight + MessageBoxLayout::kSpacing;
    for (size_t i = 0; i < captions_.size(); ++i) {
        const int height = ButtonHeight(captions_[i]);
        layout.buttons.push_back({captions_[i], y, height});
        y += height + MessageBoxLayout::kSpacing;
        // Keys beyond the caption count are never read, and a caption without a key never becomes
        // the default.
        if (i < keys_.size() && keys_[i] == closeKey_) layout.defaultButton = int(i);
    }
    layout.height = y;
    layout.minimumWidth = kMinimumWidth;
    // The minimum keeps every button whole and lets the text area shrink to kMinimumTextHeight.
    layout.minimumHeight = layout.textHeight > 0 ? y - layout.textHeight + kMinimumTextHeight : y;
    return layout;
}

Text KeyedMessageBoxModel::AnswerForButton(size_t button) const {
    return button < keys_.size() ? keys_[button] : Text();
}

}  // namespace qf
