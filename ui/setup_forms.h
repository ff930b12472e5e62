#pragma once
// What the installer, the remover and the feedback form show and collect, without widgets.

#include "base/text.h"
#include "base/text_catalog.h"

namespace qf {

// The installer's choices, and which of them apply on this machine.
struct InstallerForm {
    Text folder;
    Text userFolder;     // the default for one user
    Text machineFolder;  // the default for all users
    bool menuEntry = true;
    bool extendedEntries = true;  // offered only while menuEntry is chosen
    bool desktopEntry = true;
    bool forAllUsers = false;
    bool keepSettingsFile = false;
    bool importSettings = false;
    bool installService = false;  // only for all users
    bool runAfterInstall = true;
    bool offerKeepSettingsFile = false;  // a settings file is there already
    bool offerImportSettings = false;    // an earlier version is installed

    // "For all users" switches the folder between the two defaults, unless the user typed
    // another one.
    void SetForAllUsers(bool on);
};

// The feedback form's rules: the comment is cut at kMaxCommentLength, Send is offered only for
// a comment that is not blank, and the remaining characters are counted down.
inline constexpr int kMaxCommentLength = 1024;
bool CanSendComment(TextView comment);
Text RemainingCharactersText(const TextCatalog& texts, TextView comment);

}  // namespace qf
