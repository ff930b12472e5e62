#pragma once
// The context menu of the text fields of the boxes built in memory (message boxes, settings
// boxes, the feedback form), as data, and the file its Save As writes. A view reads the field's
// state, draws the menu and hands the chosen command to the field.

#include <string>

#include "base/text_catalog.h"
#include "ui/menus.h"

namespace qf {

// Cut to Undo carry the platform's numbers of the edit messages they stand for.
enum TextFieldCommand : int {
    kCmdFieldCut = 768,
    kCmdFieldCopy = 769,
    kCmdFieldPaste = 770,
    kCmdFieldDelete = 771,
    kCmdFieldUndo = 772,
    kCmdFieldSelectAll = 2055,
    kCmdFieldSaveAs = 2056,
};

struct TextFieldState {
    bool canUndo = false;
    bool hasSelection = false;
    bool readOnly = false;
    bool clipboardHasText = false;
    // A password field: its text never leaves it, neither by the clipboard nor by a file.
    bool masked = false;
};

Menu TextFieldMenu(const TextCatalog& texts, const TextFieldState& field);

// Save As: the box's title, CR LF, the field's text, CR LF; UTF-16 little-endian after FF FE.
std::string TextFieldFileBytes(TextView title, TextView fieldText);
inline constexpr char16_t kTextFieldFileName[] = u"Message Text";
inline constexpr char16_t kTextFieldFileExtension[] = u"txt";

}  // namespace qf
