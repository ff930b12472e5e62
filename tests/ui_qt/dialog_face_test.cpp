#include "ui/qt/dialog_face.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace qf {
namespace {

// Let go 7 pixels from the left edge, a window comes to rest with its side border just off
// it; with the setting
// off, or far from every edge, it stays where it was put.
TEST(DialogFace, AWindowLetGoNearAnEdgeSnapsToIt) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        bool lock;
        QPoint put;
        QPoint expected;
    } cases[] = {
        {true, {work.left() + 7, 100}, {work.left(), 100}},
        {false, {work.left() + 7, 100}, {work.left() + 7, 100}},
        {true, {work.left() + 60, 100}, {work.left() + 60, 100}},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.LockWindowToScreenEdges = c.lock;
        QWidget window;
        window.resize(200, 150);
        ApplyDialogFace(window, settings);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const int border = (window.frameGeometry().width() - window.width()) / 2;
        window.move(c.put);
        QTest::qWait(400);
        const QPoint expected = c.expected - QPoint(c.expected == c.put ? 0 : border, 0);
        EXPECT_EQ(window.frameGeometry().topLeft(), expected) << c.lock << " " << c.put.x();
    }
}

}  // namespace
}  // namespace qf
