/*
 * Tests the installer, remover and feedback windows by clicking their buttons directly. Callbacks
 * record what each window hands over and return success or failure as each test sets it. Each
 * window is shown without a modal loop through Snapshot, so clicks return at once and visibility
 * afterwards shows whether it closed. Message boxes from the feedback window are closed by a timer
 * poll armed just before the click that opens them.
 */
#include "ui/qt/setup_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/language_loader.h"
#include "resources/text_resources.h"

namespace qf {
namespace {

// The windows shown without their own loop, buttons clicked as a user would; with
// FERROX_SCREENSHOT_DIR set each window is also saved as a picture there.
class SetupWindowsTest : public ::testing::Test {
  protected:
    // The language tables supply the captions and messages that the tests compare.
    SetupWindowsTest() { languages_.LoadLanguageTables({}); }

    // Shows the window and waits until it is exposed; a picture is saved only when the variable
    // names a folder.
    static void Snapshot(QWidget& window, const char* name) {
        const QByteArray folder = qgetenv("FERROX_SCREENSHOT_DIR");
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (!folder.isEmpty())
            window.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + ".png");
    }

    template <class T>
    static T* Child(QWidget& window, const char* name) {
        // EXPECT rather than ASSERT: a missing child is reported by name and null is returned.
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Closes the next message box once it shows, keeping its text.
    static void CloseNextBox(QString* text) {
        // Retries every 5 ms, with no limit, until a message box is the active modal widget.
        QTimer::singleShot(5, [text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return CloseNextBox(text);
            *text = box->text();
            box->accept();
        });
    }

    TextCatalog texts_;
    LanguageLoader languages_{texts_, TextResource, ProcessPathContext(u"/"),
                              [](TextView, TextView) {}};
    Settings settings_;
};

TEST_F(SetupWindowsTest, InstallerEnablesItsChoicesByTheRulesAndInstallsWhatWasChosen) {
    InstallerForm form;
    // Both folders are given, so the all-users box can switch between them.
    form.userFolder = form.folder = u"/home/u/.local/opt/quillmark-ferrox-2.0";
    form.machineFolder = u"/opt/quillmark-ferrox-2.0";
    // With this offer set, the keep-settings box shows and the import box does not.
    form.offerKeepSettingsFile = true;
    std::vector<InstallerForm> installs;
    // The install callback returns this, so the first install fails and the second succeeds.
    bool answer = false;
    InstallerBox box(settings_, texts_, form, [&](const InstallerForm& chosen) {
        installs.push_back(chosen);
        return answer;
    });
    Snapshot(box, "installer");
    auto* folder = Child<QLineEdit>(box, "folder");
    auto* menu = Child<QCheckBox>(box, "menuEntry");
    auto* extended = Child<QCheckBox>(box, "extended");
    auto* allUsers = Child<QCheckBox>(box, "forAllUsers");
    auto* service = Child<QCheckBox>(box, "service");
    EXPECT_EQ(box.findChild<QCheckBox*>(QStringLiteral("importSettings")), nullptr);
    EXPECT_NE(box.findChild<QCheckBox*>(QStringLiteral("keepSettings")), nullptr);

    EXPECT_TRUE(extended->isEnabled());
    // Once the menu-entry box is clicked, the extended and service boxes are disabled.
    menu->click();
    EXPECT_FALSE(extended->isEnabled());
    EXPECT_FALSE(service->isEnabled());
    // For all users the folder becomes the machine folder and the service can be chosen.
    allUsers->click();
    EXPECT_EQ(folder->text(), QStringLiteral("/opt/quillmark-ferrox-2.0"));
    EXPECT_TRUE(service->isEnabled());
    service->click();
    allUsers->click();  // back to one user: the service goes with it
    EXPECT_EQ(folder->text(), QStringLiteral("/home/u/.local/opt/quillmark-ferrox-2.0"));
    EXPECT_FALSE(service->isChecked());
    // keyClicks types at the cursor, so /x is added to the user folder, as installs[1].folder
    // shows.
    QTest::keyClicks(folder, "/x");

    // A failed installation keeps the window open; a successful one closes it.
    Child<QPushButton>(box, "install")->click();
    EXPECT_TRUE(box.isVisible());
    answer = true;
    Child<QPushButton>(box, "install")->click();
    EXPECT_FALSE(box.isVisible());
    // Both attempts were handed over; the second carries the final choices.
    ASSERT_EQ(installs.size(), 2u);
    EXPECT_EQ(installs[1].folder, u"/home/u/.local/opt/quillmark-ferrox-2.0/x");
    EXPECT_FALSE(installs[1].menuEntry);
    EXPECT_FALSE(installs[1].forAllUsers);
    EXPECT_FALSE(installs[1].installService);
}

TEST_F(SetupWindowsTest, RemoverRemovesOnItsButton) {
    int removals = 0;
    // Each call of the callback counts one removal.
    RemovalBox box(settings_, texts_, [&] { ++removals; });
    Snapshot(box, "remover");
    Child<QPushButton>(box, "remove")->click();
    EXPECT_EQ(removals, 1);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(SetupWindowsTest, FeedbackSendsOnlyAFilledCommentAndStaysOpenWhenTheServerFailed) {
    // Set here, so the do-not-show box below can be seen to clear it.
    settings_.RequestForCommentsShowOnExit = true;
    std::vector<Text> sent;
    // The failed answer comes first; its last text is what the message box must show.
    FeedbackAnswer answer{false, u"An error occurred", u"no server"};
    FeedbackBox box(nullptr, settings_, texts_, true, [&](const Text& comment) {
        sent.push_back(comment);
        return answer;
    });
    auto* comment = Child<QPlainTextEdit>(box, "comment");
    auto* send = Child<QPushButton>(box, "send");
    auto* remaining = Child<QLabel>(box, "remaining");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(remaining->text(), QStringLiteral("1024 characters remaining."));
    // A comment of only blanks keeps send disabled.
    comment->setPlainText(QStringLiteral(" \n "));
    EXPECT_FALSE(send->isEnabled());
    // 1100 characters are cut to the 1024 limit, leaving 0 remaining.
    comment->setPlainText(QString(1100, QLatin1Char('x')));
    EXPECT_EQ(comment->toPlainText().size(), 1024);
    EXPECT_EQ(remaining->text(), QStringLiteral("0 characters remaining."));
    comment->setPlainText(QStringLiteral("a bé"));
    EXPECT_TRUE(send->isEnabled());
    Snapshot(box, "feedback");

    QString shown;
    // Each call handles one box, so it is armed again before every send.
    CloseNextBox(&shown);
    send->click();
    EXPECT_EQ(shown, QStringLiteral("no server"));
    EXPECT_TRUE(box.isVisible());
    answer = {true, u"Server response", u"Thanks"};
    CloseNextBox(&shown);
    send->click();
    EXPECT_EQ(shown, QStringLiteral("Thanks"));
    EXPECT_FALSE(box.isVisible());
    // The failed send keeps the window and its comment, so both sends carry the same text.
    EXPECT_EQ(sent, (std::vector<Text>{u"a bé", u"a bé"}));

    Child<QCheckBox>(box, "doNotShow")->click();
    EXPECT_FALSE(settings_.RequestForCommentsShowOnExit);
}

}  // namespace
}  // namespace qf
