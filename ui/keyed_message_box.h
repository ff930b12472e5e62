#pragma once
// The layout and answers of a KeyedMessageBox without widgets: a box whose buttons are given as
// "|"-separated captions and answer keys. All sizes are dialog units of the box's font; the view
// measures texts and converts units to pixels.

#include <functional>
#include <vector>

#include "base/text.h"

namespace qf {

// " |" and then "| " become "|"; the list split at each "|".
std::vector<Text> SplitBarList(TextView list);

// A caption's lines ("\r\n" between them), each word-wrapped at `width` characters; a word
// longer than that is cut.
std::vector<Text> WrapCaption(TextView caption, size_t width);

// Widths of a line of text in dialog units, as the view measures them.
struct MessageBoxMeasures {
    std::function<double(TextView)> messageFace;  // "Arial" at the font size + 3
    std::function<double(TextView)> captionFace;  // "Lucida Sans Unicode" at the font size
    double scrollThumb = 0;                       // a horizontal scroll bar's thumb
};

struct MessageBoxButton {
    Text caption;  // lines separated by "\r\n"
    int top = 0;
    int height = 0;
};

struct MessageBoxLayout {
    static constexpr int kMargin = 5;
    static constexpr int kSpacing = 5;
    static constexpr int kMaxWidth = 360;
    static constexpr int kMaxTextHeight = 300;

    int width = 0;   // the box's width W; every item is W - 10 wide at x 5
    int height = 0;  // below the last item
    // The text area's content ("\r\n" before and after the text) and height; both empty for a
    // blank text, whose area is hidden.
    Text text;
    int textHeight = 0;
    std::vector<MessageBoxButton> buttons;
    int defaultButton = -1;  // the last whose key is the close key; -1 when none is
    int minimumWidth = 0;
    int minimumHeight = 0;
};

// Answers: the key of the pressed button, the close key when the box was closed otherwise.
class KeyedMessageBoxModel {
  public:
    KeyedMessageBoxModel(TextView text, TextView captions, TextView keys, TextView closeKey);

    MessageBoxLayout LayOut(TextView title, const MessageBoxMeasures& measures) const;

    // A button beyond the end of the key list answers the empty text.
    Text AnswerForButton(size_t button) const;
    const Text& CloseKey() const { return closeKey_; }
    size_t ButtonCount() const { return captions_.size(); }

  private:
    int Width(TextView title, const MessageBoxMeasures& measures) const;

    Text text_;
    std::vector<Text> captions_;
    std::vector<Text> keys_;
    Text closeKey_;
};

}  // namespace qf
