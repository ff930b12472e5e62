/*
 * Holds the installer's folder switching and the feedback form's comment rules.
 */
#include "ui/setup_forms.h"

#include "base/string_ids.h"
#include "base/text_tools.h"
#include "config/value_codecs.h"

namespace qf {

void InstallerForm::SetForAllUsers(bool on) {
    if (forAllUsers == on) return;
    forAllUsers = on;
    // Switching on with the folder at userFolder moves it to machineFolder, while a folder the
    // user typed stays.
    if (folder == (on ? userFolder : machineFolder)) folder = on ? machineFolder : userFolder;
    if (!on) installService = false;
}

bool CanSendComment(TextView comment) { return !IsBlankText(comment); }

Text RemainingCharactersText(const TextCatalog& texts, TextView comment) {
    Text text = texts.General(GeneralText::CharactersRemaining);
    // Never below zero: a comment of 1000 units leaves 24, and one of 1100 leaves 0.
    const int remaining =
        kMaxCommentLength - int(std::min<size_t>(comment.size(), kMaxCommentLength));
    ReplaceAll(text, u"%ld", FormatIntegerText(remaining));
    return text;
}

}  // namespace qf
