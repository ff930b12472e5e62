#include "ui/qt/dialog_face.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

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

// Radio captions are drawn in the profile's window colours like every caption, and indicators
// grow with the font and stand in the middle of a one-line caption.
TEST(DialogFace, RadioCaptionsAndIndicatorsFollowTheProfileAndTheFont) {
    for (int points : {10, 16}) {
        Settings settings;
        settings.FontSize = points;
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* radio = new QRadioButton(QStringLiteral("UDP"), &dialog);
        auto* check = new QCheckBox(QStringLiteral("Enable IP filtering"), &dialog);
        layout->addWidget(radio);
        layout->addWidget(check);
        ApplyDialogFace(dialog, settings);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const Colour foreground = settings.Colours.WindowForeground;
        EXPECT_EQ(radio->palette().color(QPalette::WindowText),
                  QColor(int(foreground & 0xFF), int((foreground >> 8) & 0xFF),
                         int((foreground >> 16) & 0xFF)));
        const int side = IndicatorSize(dialog.font());
        if (points == 16) EXPECT_GT(side, 14);
        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(radio), static_cast<QAbstractButton*>(check)}) {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect indicator = button->style()->subElementRect(
                radio == button ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                &option, button);
            EXPECT_EQ(indicator.height(), side) << points;
            EXPECT_LE(std::abs(indicator.center().y() - button->rect().center().y()), 1) << points;
        }
    }
}

}  // namespace
}  // namespace qf
