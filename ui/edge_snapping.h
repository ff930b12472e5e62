#pragma once
// Windows that are let go near an edge of the work area or of the screens lie flush with it.

namespace qf {

// Edges inclusive, as screens report them (right = left + width - 1).
struct ScreenArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct WindowPlacement {
    int x = 0;  // the frame's top-left corner
    int y = 0;
    int width = 0;  // the frame's size
    int height = 0;
    int border = 0;  // the side border: half of frame width minus client width
};

struct ScreenLayout {
    ScreenArea primaryWorkArea;  // without panels and docks
    ScreenArea primaryScreen;
    ScreenArea virtualScreen;  // every monitor together
    int monitorCount = 1;
};

// Nearer than this to an edge snaps to it.
inline constexpr int kSnapDistance = 20;

// The position the window snaps to: against the primary work area (or the primary screen when
// the window's centre lies off it), then, with several monitors, against all of them.
WindowPlacement SnapToEdges(WindowPlacement window, const ScreenLayout& screens);

}  // namespace qf
