/*
 * Moves a window onto nearby screen edges. SnapToEdges uses the window's centre to pick the
 * primary work area or the primary screen, and snaps against it. With two or more monitors it then
 * snaps against the virtual screen, which can override the first snap.
 */
#include "ui/edge_snapping.h"

#include <cstdlib>

namespace qf {
namespace {

// Strictly less, so a gap of exactly kSnapDistance does not snap.
bool Near(int a, int b) { return std::abs(a - b) < kSnapDistance; }

// Right before left and top before bottom: a window as wide as the area ends flush left.
void SnapToArea(WindowPlacement& w, const ScreenArea& area) {
    // The border offset makes the visible frame meet the edge. For example, x 100, width 200,
    // border 8 and right 299 give a visible edge of 292, which is 7 away, so x becomes 299 + 8 -
    // 200 = 107.
    if (Near(w.x + w.width - w.border, area.right)) w.x = area.right + w.border - w.width;
    if (Near(w.x + w.border, area.left)) w.x = area.left - w.border;
    // The top edge needs no border offset.
    if (Near(w.y, area.top)) w.y = area.top;
    if (Near(w.y + w.height - w.border, area.bottom)) w.y = area.bottom + w.border - w.height;
}

bool Contains(const ScreenArea& area, int x, int y) {
    return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

}  // namespace

WindowPlacement SnapToEdges(WindowPlacement window, const ScreenLayout& screens) {
    const int centreX = window.x + window.width / 2;
    const int centreY = window.y + window.height / 2;
    SnapToArea(window, Contains(screens.primaryScreen, centreX, centreY) ? screens.primaryWorkArea
                                                                         : screens.primaryScreen);
    if (screens.monitorCount >= 2) SnapToArea(window, screens.virtualScreen);
    return window;
}

}  // namespace qf
