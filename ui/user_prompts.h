#pragma once
// What the main window's commands say to the user and ask of them, and the clipboard they
// copy PFOs to. The desktop shows boxes; headless, messages are logged and nobody answers.

#include <functional>

#include "base/text.h"
#include "config/settings_file.h"

namespace qf {

enum class MessageIcon { Information, Question, Warning, Error };

class UserPrompts {
  public:
    virtual ~UserPrompts() = default;
    virtual void ShowMessage(TextView title, TextView text, MessageIcon icon) = 0;
    virtual bool AskYesNo(TextView title, TextView text) = 0;
    // Yes, No and Cancel under `icon`; true for Yes alone. A front end without such a box asks
    // Yes or No.
    virtual bool AskYesNoCancel(TextView title, TextView text, MessageIcon icon) {
        return AskYesNo(title, text);
    }
    // A box whose buttons are the "|"-separated `captions`; answers the key (of the
    // "|"-separated `keys`) at the pressed button's place, `closeKey` when closed otherwise.
    virtual Text AskKeyed(TextView title, TextView text, TextView captions, TextView keys,
                          TextView closeKey) = 0;
};

// Without a desktop: messages go to `log`; a question is answered No, so nothing is done that
// nobody confirmed.
class HeadlessPrompts : public UserPrompts {
  public:
    using Log = std::function<void(TextView title, TextView text)>;
    explicit HeadlessPrompts(Log log) : log_(std::move(log)) {}
    void ShowMessage(TextView title, TextView text, MessageIcon) override { log_(title, text); }
    bool AskYesNo(TextView title, TextView text) override {
        log_(title, text);
        return false;
    }
    Text AskKeyed(TextView title, TextView text, TextView, TextView, TextView closeKey) override {
        log_(title, text);
        return Text(closeKey);
    }

  private:
    Log log_;
};

// The questions of loading the settings file, asked through the front end's prompts: boxes on
// the desktop; headless, logged and declined as before.
class UserSettingsPrompts : public SettingsPrompts {
  public:
    explicit UserSettingsPrompts(UserPrompts& prompts) : prompts_(prompts) {}
    void ShowForeignFile(TextView caption, TextView text) override {
        prompts_.ShowMessage(caption, text, MessageIcon::Warning);
    }
    bool AskLoadNewerFile(TextView caption, TextView text) override {
        return prompts_.AskYesNo(caption, text);
    }

  private:
    UserPrompts& prompts_;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual Text ReadText() = 0;
    virtual void WriteText(TextView text) = 0;
};

}  // namespace qf
