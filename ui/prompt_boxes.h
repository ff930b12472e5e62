#pragma once
// The filter editor's boxes shown as the window's prompts: a message without a caption of its
// own takes the window's title, and its tone picks the icon.

#include "config/filter_tools.h"
#include "ui/user_prompts.h"

namespace qf {

class PromptBoxes : public MessageBoxes {
  public:
    PromptBoxes(UserPrompts& prompts, Text windowTitle)
        : prompts_(prompts), title_(std::move(windowTitle)) {}

    void Show(const DialogMessage& message) override {
        prompts_.ShowMessage(
            message.caption.empty() ? title_ : message.caption, message.text,
            message.tone == MessageTone::Bad ? MessageIcon::Warning : MessageIcon::Information);
    }
    bool Confirm(const Text& question) override { return prompts_.AskYesNo(title_, question); }

  private:
    UserPrompts& prompts_;
    Text title_;
};

}  // namespace qf
