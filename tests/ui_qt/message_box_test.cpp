// The boxes built in memory: KeyedMessageBox and the text field menu of their fields. With
// FERROX_SCREENSHOTS naming a folder, the boxes are also saved there as pictures
// (FERROX_FONT_SIZE sets the font size to use).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "app/language_loader.h"
#include "resources/text_resources.h"
#include "ui/qt/message_boxes.h"
#include "ui_qt/popup_menus.h"

namespace qf {
namespace {

using testing::ChooseFromMenu;
using testing::MenuStates;

class MessageBoxTest : public ::testing::Test {
  protected:
    MessageBoxTest() {
        languages_.LoadLanguageTables({});
        if (const QByteArray size = qgetenv("FERROX_FONT_SIZE"); !size.isEmpty())
            settings_.FontSize = size.toInt();
    }

    // Saves the window as a picture when asked for.
    void Snap(QWidget& window, const QString& name) {
        const QByteArray folder = qgetenv("FERROX_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        QTest::qWait(30);
        window.grab().save(QStringLiteral("%1/%2-%3pt.png")
                               .arg(QString::fromLocal8Bit(folder), name)
                               .arg(settings_.FontSize));
    }

    // Acts on the modal box above `under` once it shows, for at most two seconds.
    static void OnBoxAbove(QWidget* under, std::function<void(QWidget*)> act, int triesLeft = 400) {
        QTimer::singleShot(5, [=] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box != under && box->isVisible())
                act(box);
            else if (triesLeft > 0)
                OnBoxAbove(under, act, triesLeft - 1);
        });
    }

    // Chooses Save As in `field`'s menu and names `path` in the save box; with `asked` given,
    // the question that comes when the file exists is answered Yes.
    void SaveAs(QWidget& box, QWidget& field, const QString& path, bool* asked = nullptr) {
        bool chosen = false;
        OnBoxAbove(&box, [&](QWidget* shown) {
            auto* dialog = qobject_cast<QFileDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->defaultSuffix(), "txt");
            EXPECT_EQ(dialog->nameFilters().value(0), "Text Files (*.txt *.TXT)");
            if (asked)
                OnBoxAbove(dialog, [&](QWidget* question) {
                    *asked = true;
                    qobject_cast<QMessageBox*>(question)->button(QMessageBox::Yes)->click();
                });
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();  // public there
            chosen = true;
        });
        ChooseFromMenu(field, ToQString(texts_.General(GeneralText::SaveAs)));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return chosen && QApplication::activeModalWidget() == nullptr; }, 3000));
    }

    TextCatalog texts_;
    LanguageLoader languages_{texts_, TextResource, ProcessPathContext(u"/"),
                              [](TextView, TextView) {}};
    Settings settings_;
};

TEST_F(MessageBoxTest, ReadOnlyMessageMenuGreysEditingAndCopiesOnlyASelection) {
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    KeyedMessageBox box(nullptr, settings_, texts_, u"Title", u"First line\r\nSecond line", u"Okay",
                        u"Okay", u"Okay");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    auto* text = box.findChild<QTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);

    using States = std::map<QString, bool>;
    EXPECT_EQ(MenuStates(*text), (States{{"Undo", false},
                                         {"Cut", false},
                                         {"Copy", false},
                                         {"Paste", false},
                                         {"Delete", false},
                                         {"Select All", true},
                                         {"Save As", true}}));
    text->setTextCursor(text->document()->find(QStringLiteral("Second")));
    const States selected = MenuStates(*text);
    EXPECT_TRUE(selected.at("Copy"));
    EXPECT_FALSE(selected.at("Cut") || selected.at("Paste") || selected.at("Delete"));
    Snap(box, "message-text-menu");

    ChooseFromMenu(*text, QStringLiteral("Copy"));
    QTest::qWait(10);
    EXPECT_EQ(QApplication::clipboard()->text(), "Second");
    ChooseFromMenu(*text, QStringLiteral("Select All"));
    QTest::qWait(10);
    EXPECT_EQ(text->textCursor().selectedText().size(), text->toPlainText().size());
}

TEST_F(MessageBoxTest, SaveAsWritesTitleAndTextInUtf16AndAsksBeforeReplacing) {
    KeyedMessageBox box(nullptr, settings_, texts_, u"Box \u00e9", u"One\r\nTwo", u"Okay", u"Okay",
                        u"Okay");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    auto* text = box.findChild<QTextEdit*>(QStringLiteral("text"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.txt"));

    SaveAs(box, *text, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    static constexpr char16_t kSaved[] = u"Box \u00e9\r\n\r\nOne\r\nTwo\r\n\r\n";
    const QByteArray expected =  // on a little-endian machine
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char*>(kSaved), sizeof kSaved - sizeof(char16_t));
    EXPECT_EQ(file.readAll(), expected);
    file.close();

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("older and longer content than the box's text");
    file.close();
    bool asked = false;
    SaveAs(box, *text, path, &asked);
    EXPECT_TRUE(asked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

}  // namespace
}  // namespace qf
