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
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "app/language_loader.h"
#include "resources/text_resources.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/toolkit_translations.h"
#include "ui_qt/popup_menus.h"

namespace qf {
namespace {

using testing::ChooseFromMenu;
using testing::MenuStates;

// Builds KeyedMessageBox windows and plain message boxes in memory, with English texts loaded.
// FERROX_FONT_SIZE, when set, replaces the font size used for boxes and picture names.
class MessageBoxTest : public ::testing::Test {
  protected:
    MessageBoxTest() {
        languages_.LoadLanguageTables({});
        if (const QByteArray size = qgetenv("FERROX_FONT_SIZE"); !size.isEmpty())
            settings_.FontSize = size.toInt();
    }

    // Saves the window as a picture when asked for.
    void Snap(QWidget& window, const QString& name) {
        if (qgetenv("FERROX_SCREENSHOTS").isEmpty()) return;
        // Waiting lets pending paint events run before the window is grabbed.
        QTest::qWait(30);
        SavePicture(window.grab(), name);
    }

    // The box with its open menu drawn over it where it opened (the menu is a window of its own).
    void SnapWithMenu(QWidget& box, QMenu& menu, const QString& name) {
        if (qgetenv("FERROX_SCREENSHOTS").isEmpty()) return;
        QTest::qWait(30);
        // The picture covers both rectangles; each part is drawn at its offset from their shared
        // top-left, so with the box at (100, 100) and the menu at (150, 300) the menu lands at
        // (50, 200). Uncovered corners stay black.
        const QRect area = box.geometry() | menu.geometry();
        QPixmap picture(area.size());
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.drawPixmap(box.geometry().topLeft() - area.topLeft(), box.grab());
        painter.drawPixmap(menu.geometry().topLeft() - area.topLeft(), menu.grab());
        painter.end();
        SavePicture(picture, name);
    }

    void SavePicture(const QPixmap& picture, const QString& name) {
        const QString folder = QString::fromLocal8Bit(qgetenv("FERROX_SCREENSHOTS"));
        QDir().mkpath(folder);
        // The name ends in the font size, e.g. "text-menu-10pt.png", so runs at different sizes
        // keep separate pictures.
        picture.save(QStringLiteral("%1/%2-%3pt.png").arg(folder, name).arg(settings_.FontSize));
    }

    // Acts on the modal box above `under` once it shows, for at most two seconds.
    static void OnBoxAbove(QWidget* under, std::function<void(QWidget*)> act, int triesLeft = 400) {
        // Polls every 5 ms up to 400 times, about two seconds. Timers still fire while a modal box
        // runs its own loop, so the check runs while the caller is blocked. The box must differ
        // from `under`, so the dialog the caller already shows is not taken for the new one.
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
            // The question handler is armed before accepting, because accepting a name that exists
            // brings up the replace question at once.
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
        // Waits up to three seconds for the file dialog to be handled and every modal box to
        // close, so the file is complete before the caller reads it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return chosen && QApplication::activeModalWidget() == nullptr; }, 3000));
    }

    TextCatalog texts_;
    LanguageLoader languages_{texts_, TextResource, ProcessPathContext(u"/"),
                              [](TextView, TextView) {}};
    Settings settings_;
};

TEST_F(MessageBoxTest, ReadOnlyMessageMenuGreysEditingAndCopiesOnlyASelection) {
    // Text is put on the clipboard first, so a greyed Paste comes from the read-only field and not
    // from an empty clipboard.
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    KeyedMessageBox box(nullptr, settings_, texts_, u"Title", u"First line\r\nSecond line", u"Okay",
                        u"Okay", u"Okay");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    auto* text = box.findChild<QTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);

    using States = std::map<QString, bool>;
    testing::WithContextMenu(*text, [&](QMenu& menu) { SnapWithMenu(box, menu, "text-menu"); });
    EXPECT_EQ(MenuStates(*text), (States{{"Undo", false},
                                         {"Cut", false},
                                         {"Copy", false},
                                         {"Paste", false},
                                         {"Delete", false},
                                         {"Select All", true},
                                         {"Save As", true}}));
    // Selects the word "Second"; with a selection Copy becomes enabled while the editing items
    // stay greyed.
    text->setTextCursor(text->document()->find(QStringLiteral("Second")));
    const States selected = MenuStates(*text);
    EXPECT_TRUE(selected.at("Copy"));
    EXPECT_FALSE(selected.at("Cut") || selected.at("Paste") || selected.at("Delete"));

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
    // The file is expected as UTF-16 with a byte order mark: the title, an empty line, the text,
    // then an empty line. The size taken leaves out the array's final null.
    static constexpr char16_t kSaved[] = u"Box \u00e9\r\n\r\nOne\r\nTwo\r\n\r\n";
    const QByteArray expected =  // on a little-endian machine
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char*>(kSaved), sizeof kSaved - sizeof(char16_t));
    EXPECT_EQ(file.readAll(), expected);
    file.close();

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Longer content than the saved text is written first, so an equal file afterwards shows the
    // replacing save truncated it.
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

namespace qf {
namespace {

// A box's items in pixels of its dialog units: edges converted, as the box does.
class MessageBoxSizeTest : public MessageBoxTest {
  protected:
    // Converts dialog units across by the box's own unit width and rounds to the nearest pixel,
    // e.g. 5 units at 1.75 pixels each give 8.75, so 9.
    static int Across(const KeyedMessageBox& box, int units) {
        return int(std::lround(units * box.DialogUnit().width()));
    }
    static int Down(const KeyedMessageBox& box, int units) {
        return int(std::lround(units * box.DialogUnit().height()));
    }
    static QPushButton* Button(KeyedMessageBox& box, int index) {
        // Buttons are named from 16 upward, so index 0 is "button16".
        return box.findChild<QPushButton*>(QStringLiteral("button%1").arg(16 + index));
    }
    // Answers the box after `act` has run on it while it shows modally.
    // A box left open fails the test after five seconds.
    static Text RunBox(KeyedMessageBox& box, std::function<void(QWidget*)> act) {
        // The timers are set before Answer() is called, because they must fire while the box
        // shows. The five-second timer rejects a box nobody answered and records a failure.
        OnBoxAbove(nullptr, std::move(act));
        QTimer::singleShot(5000, &box, [&box] {
            ADD_FAILURE() << "box left open";
            box.done(QDialog::Rejected);
        });
        return box.Answer();
    }
};

TEST_F(MessageBoxSizeTest, BlankTextShowsOnlyTheButtons) {
    // Text of only spaces, a line break and a tab counts as blank, so no text field is made.
    KeyedMessageBox box(nullptr, settings_, texts_, u"Blank", u" \r\n\t ", u"Okay | Cancel",
                        u"okay | cancel", u"cancel");
    EXPECT_EQ(box.findChild<QTextEdit*>(QStringLiteral("text")), nullptr);
    // With no text, a 5-unit margin comes first, each button is 14 units high with 5 between, and
    // 5 remain below: 43 units in all.
    EXPECT_EQ(Button(box, 0)->y(), Down(box, 5));
    EXPECT_EQ(Button(box, 1)->y(), Down(box, 5 + 14 + 5));
    EXPECT_EQ(box.height(), Down(box, 5 + 14 + 5 + 14 + 5));
    // Clicking the first button answers with the first key, "okay".
    EXPECT_EQ(RunBox(box,
                     [this](QWidget* shown) {
                         Snap(*shown, "message-blank");
                         Button(*static_cast<KeyedMessageBox*>(shown), 0)->click();
                     }),
              u"okay");
}

TEST_F(MessageBoxSizeTest, LongLineMakesTheBoxExactly360UnitsWide) {
    Text longText = u"A long message follows.\r\n";
    for (int i = 0; i < 40; ++i) longText += u"every word of this line makes it longer ";
    KeyedMessageBox box(nullptr, settings_, texts_, u"Long", longText, u"Okay", u"Okay", u"Okay");
    // The layout caps a long line's width at 360 units.
    EXPECT_EQ(box.Layout().width, 360);
    EXPECT_EQ(box.width(), Across(box, 360));
    auto* text = box.findChild<QTextEdit*>(QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    // The field spans from 5 units to 355 units, each edge rounded on its own, so its width may
    // differ by a pixel from converting 350 units at once.
    EXPECT_EQ(text->width(), Across(box, 360 - 5) - Across(box, 5));
    box.show();
    Snap(box, "message-long");
}

TEST_F(MessageBoxSizeTest, CaptionLinesSetButtonHeightsAndResizingMovesThem) {
    KeyedMessageBox box(nullptr, settings_, texts_, u"Captions", u"Which one?",
                        u"Keep the old file\r\nas it is | Replace it\r\nwith the new\r\none",
                        u"keep | replace", u"keep");
    QPushButton* two = Button(box, 0);
    QPushButton* three = Button(box, 1);
    const int twoTop = box.Layout().buttons[0].top, threeTop = box.Layout().buttons[1].top;
    // A two-line caption gives a 33-unit button and a three-line caption 42 units.
    EXPECT_EQ(two->height(), Down(box, twoTop + 33) - Down(box, twoTop));
    EXPECT_EQ(three->height(), Down(box, threeTop + 42) - Down(box, threeTop));
    EXPECT_TRUE(two->isDefault());
    box.show();
    Snap(box, "message-two-line-captions");

    auto* text = box.findChild<QTextEdit*>(QStringLiteral("text"));
    const QRect textBefore = text->geometry(), twoBefore = two->geometry();
    box.resize(box.width() + 40, box.height() + 30);
    // Growing the box by 40 by 30 pixels widens and lengthens the text by the same amounts, while
    // the buttons move down by 30 and widen by 40.
    EXPECT_EQ(text->geometry(), textBefore.adjusted(0, 0, 40, 30));
    EXPECT_EQ(two->geometry(), twoBefore.translated(0, 30).adjusted(0, 0, 40, 0));
    // No smaller than 100 units across, nor than the buttons and some text.
    EXPECT_EQ(box.minimumWidth(), Across(box, 100));
    // The minimum height keeps the buttons and 28 units of text: the full layout height minus the
    // text's height plus 28.
    EXPECT_EQ(box.minimumHeight(), Down(box, box.Layout().height - box.Layout().textHeight + 28));
}

TEST_F(MessageBoxSizeTest, EscapeAndClosingAnswerTheCloseKey) {
    struct Case {
        const char* name;
        Text closeKey;
        bool escape;
    };
    for (const Case& c : {Case{"escape", u"later", true}, Case{"close", u"later", false},
                          Case{"escape, no close key", u"", true}}) {
        KeyedMessageBox box(nullptr, settings_, texts_, u"Close", u"text", u"Now | Later",
                            u"now | later", c.closeKey);
        const Text answer = RunBox(box, [escape = c.escape](QWidget* shown) {
            if (escape)
                QTest::keyClick(shown, Qt::Key_Escape);
            else
                shown->close();
        });
        EXPECT_EQ(answer, c.closeKey) << c.name;
    }
}

// The standard buttons follow the program's language, and return to English with it.
TEST(ToolkitTranslationsTest, StandardButtonsSpeakTheChosenLanguage) {
    // Each language code is paired with the Yes caption expected for it; the empty code and "en"
    // both give the English caption.
    const struct {
        const char16_t* code;
        const char* yes;
    } cases[] = {{u"de", "&Ja"}, {u"ja", "\u306f\u3044(&Y)"}, {u"", "&Yes"}, {u"en", "&Yes"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(UseToolkitTranslations(c.code));
        QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes))
            << QString::fromStdU16String(c.code).toStdString();
    }
}

}  // namespace
}  // namespace qf
