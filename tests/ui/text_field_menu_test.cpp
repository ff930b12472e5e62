/*
 * Checks the text field's context menu and its saved file. TextFieldMenu builds the items from a
 * catalog and a field state, and each test reads them back by iterating the menu or through
 * FindMenuItem. TextFieldFileBytes turns a title and a text into the bytes written to disk. The
 * fixture loads the English texts first, so captions compare with plain literals.
 */
#include "ui/text_field_menu.h"

#include <gtest/gtest.h>

#include "logging/english.h"

namespace qf {
namespace {

class TextFieldMenuTest : public ::testing::Test {
  protected:
    TextFieldMenuTest() { testing::LoadEnglish(texts_); }
    TextCatalog texts_;
};

TEST_F(TextFieldMenuTest, ItemsInOrderWithTheirNumbers) {
    // A default field state still yields every item. Separators show as command 0 with an empty
    // caption, three of them among the seven commands.
    const Menu menu = TextFieldMenu(texts_, {});
    std::vector<std::pair<int, Text>> items;
    for (const MenuItem& item : menu) items.emplace_back(item.command, item.caption);
    const std::vector<std::pair<int, Text>> expected = {
        {772, u"Undo"},   {0, u""}, {768, u"Cut"},         {769, u"Copy"}, {770, u"Paste"},
        {771, u"Delete"}, {0, u""}, {2055, u"Select All"}, {0, u""},       {2056, u"Save As"}};
    EXPECT_EQ(items, expected);
}

// Which items are enabled for each state of the field.
TEST_F(TextFieldMenuTest, GreyedItems) {
    struct Case {
        const char* name;
        // Filled by position. The case names tell which flag is which, and trailing flags left out
        // stay false.
        TextFieldState field;
        // Undo, Cut, Copy, Paste, Delete, Select All, Save As
        std::array<bool, 7> enabled;
    };
    // Across these cases Select All is always enabled, and Save As is greyed only in the password
    // case.
    const Case cases[] = {
        {"nothing to do", {}, {false, false, false, false, false, true, true}},
        {"editable, everything possible",
         {true, true, false, true},
         {true, true, true, true, true, true, true}},
        {"read-only with a selection and clipboard text",
         {true, true, true, true},
         {false, false, true, false, false, true, true}},
        {"read-only without a selection",
         {false, false, true, true},
         {false, false, false, false, false, true, true}},
        {"editable, no selection",
         {true, false, false, false},
         {true, false, false, false, false, true, true}},
        {"clipboard text only",
         {false, false, false, true},
         {false, false, false, true, false, true, true}},
        {"password with a selection",
         {true, true, false, true, true},
         {true, false, false, true, true, true, false}},
    };
    // Same order as each case's enabled array, so index i pairs a command with its expected flag.
    const int commands[] = {kCmdFieldUndo,   kCmdFieldCut,       kCmdFieldCopy,  kCmdFieldPaste,
                            kCmdFieldDelete, kCmdFieldSelectAll, kCmdFieldSaveAs};
    for (const Case& c : cases) {
        const Menu menu = TextFieldMenu(texts_, c.field);
        for (size_t i = 0; i < std::size(commands); ++i)
            EXPECT_EQ(FindMenuItem(menu, commands[i])->enabled, c.enabled[i])
                << c.name << ", command " << commands[i];
    }
}

TEST_F(TextFieldMenuTest, SavedFileIsTitleAndTextInUtf16WithByteOrderMark) {
    // Expected size: the 2-byte order mark plus 15 UTF-16 units at 2 bytes each. That is 7 for the
    // title plus 2 for its CRLF, then 4 for the text plus 2 for its CRLF.
    const std::string bytes = TextFieldFileBytes(u"Title \u00e9", u"a\r\nb");
    const std::string expected(
        "\xFF\xFE"
        "T\0i\0t\0l\0e\0 \0\xE9\0\r\0\n\0"
        "a\0\r\0\n\0b\0\r\0\n\0",
        2 + 2 * 15);
    EXPECT_EQ(bytes, expected);
    // With both parts empty only the order mark and the two line ends remain: 2 + 4 × 2 = 10
    // bytes.
    EXPECT_EQ(TextFieldFileBytes(u"", u""), std::string("\xFF\xFE\r\0\n\0\r\0\n\0", 10));
}

}  // namespace
}  // namespace qf
