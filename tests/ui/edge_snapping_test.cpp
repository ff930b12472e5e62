#include "ui/edge_snapping.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

// A 1920x1080 primary screen with a 40-pixel panel at the bottom and a second monitor at its
// right; windows 400x300 with a 4-pixel border.
ScreenLayout TwoMonitors() {
    ScreenLayout screens;
    screens.primaryScreen = {0, 0, 1919, 1079};
    screens.primaryWorkArea = {0, 0, 1919, 1039};
    screens.virtualScreen = {0, 0, 3199, 1079};
    screens.monitorCount = 2;
    return screens;
}

TEST(EdgeSnapping, SnapsNearEdgesAndLeavesTheRestAlone) {
    const struct {
        const char* name;
        int x, y;
        int expectedX, expectedY;
    } cases[] = {
        {"free", 500, 400, 500, 400},
        {"left, border off screen", 15, 400, -4, 400},
        {"19 pixels is near", 19 - 4, 400, -4, 400},
        {"20 pixels is not", 20 - 4, 400, 16, 400},
        {"top", 500, -12, 500, 0},
        {"right of the work area", 1919 + 4 - 400 - 10, 400, 1919 + 4 - 400, 400},
        {"above the panel", 500, 1039 + 4 - 300 + 7, 500, 1039 + 4 - 300},
        {"on the second monitor: its bottom", 2500, 1079 + 4 - 300 - 5, 2500, 1079 + 4 - 300},
        {"on the second monitor: the far right", 3199 + 4 - 400 - 3, 500, 3199 + 4 - 400, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement snapped = SnapToEdges({c.x, c.y, 400, 300, 4}, TwoMonitors());
        EXPECT_EQ(snapped.x, c.expectedX);
        EXPECT_EQ(snapped.y, c.expectedY);
    }
}

// With one monitor: a window whose centre is off the primary screen snaps to the screen, not
// to the work area; one on it snaps to the work area only (no second round).
TEST(EdgeSnapping, OneMonitorUsesTheScreenWhenTheCentreIsOffIt) {
    ScreenLayout screens = TwoMonitors();
    screens.monitorCount = 1;
    EXPECT_EQ(SnapToEdges({500, 1070, 400, 30, 4}, screens).y, 1079 + 4 - 30);
    EXPECT_EQ(SnapToEdges({500, 780, 400, 300, 4}, screens).y, 780);
    EXPECT_EQ(SnapToEdges({500, 780, 400, 300, 4}, TwoMonitors()).y, 1079 + 4 - 300);
}

}  // namespace
}  // namespace qf
