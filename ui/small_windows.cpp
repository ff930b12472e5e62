/*
 * Stores the welcome window's outcome and builds the About window's version line.
 */
#include "ui/small_windows.h"

#include "config/product.h"

namespace qf {

void WelcomeDlg::Okay(bool allColumns, const std::function<void()>& switchProfile) {
    // Only a changed profile calls switchProfile.
    if (allColumns != settings_.ShowUncommonColumns) switchProfile();
    settings_.ShowWelcomeScreen = false;
    settings_.ProgramHasRunBefore = true;
}

Text AboutVersionLine() {
    return u"v" + Text(kProductFullVersion) + u" [ 2026-03-02 ]" + u"  U" + u" Linux";
}

}  // namespace qf
