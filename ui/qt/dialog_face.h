#pragma once
// The face every window and box of the desktop shares: the program font ("Arial" at
// Preferences.FontSize), the program icon, the colour profile (or the desktop theme's colours
// with Preferences.UseWindowsColours), buttons that light up under the mouse, and placement of
// a saved rectangle fitted into the screen.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QWidget>

#include "base/text.h"
#include "config/settings.h"

namespace qf {

QFont ProgramFont(const Settings& settings);
// The side of a check box's or radio button's indicator in pixels: it grows with the font, so
// that it stays as tall as the caption's letters.
int IndicatorSize(const QFont& font);
const QIcon& ProgramIcon();

// Font, icon and colours for a window and its children, and edge snapping for a window. Buttons
// always keep the profile's button colours; `textFieldsKeepProfile` gives text fields the profile
// colours even with the desktop theme (as the boxes built in memory do).
void ApplyDialogFace(QWidget& window, const Settings& settings, bool textFieldsKeepProfile = false);

// Snaps the window to the screen edges after each move while Preferences.LockWindowToScreenEdges
// is set (not on Wayland, which keeps positions from applications). Once per window.
void SnapToScreenEdges(QWidget& window, const Settings& settings);

// `rect` moved (not resized, unless larger) so that no edge lies more than `margin` pixels
// outside `area`.
QRect FitRectIntoArea(QRect rect, const QRect& area, int margin);

// A file-dialog filter in the stored form ("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||")
// in Qt's form; each pattern matches both cases and "*.*" becomes "*".
QString QtFileFilter(TextView storedFilter);

// The union of all screens: the desktop a saved rectangle is fitted into.
QRect DesktopRect();

}  // namespace qf
