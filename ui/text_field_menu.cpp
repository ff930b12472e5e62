/*
 * Builds the text field menu's items from the field's state, and the bytes that Save As writes.
 */
#include "ui/text_field_menu.h"

namespace qf {

Menu TextFieldMenu(const TextCatalog& texts, const TextFieldState& field) {
    const bool editable = !field.readOnly;
    const bool selected = field.hasSelection;
    // A masked field disables Cut, Copy and Save As, but Delete stays enabled for an editable
    // selection.
    const bool leaves = !field.masked;
    auto item = [&texts](int command, GeneralText caption, bool enabled) {
        return MenuItem{command, texts.General(caption), enabled};
    };
    // Select All is enabled in every state, while Undo and Paste also need an editable field.
    return {
        item(kCmdFieldUndo, GeneralText::Undo, field.canUndo && editable),
        MenuItem{},
        item(kCmdFieldCut, GeneralText::Cut, selected && editable && leaves),
        item(kCmdFieldCopy, GeneralText::Copy, selected && leaves),
        item(kCmdFieldPaste, GeneralText::Paste, field.clipboardHasText && editable),
        item(kCmdFieldDelete, GeneralText::Delete, selected && editable),
        MenuItem{},
        item(kCmdFieldSelectAll, GeneralText::SelectAll, true),
        MenuItem{},
        item(kCmdFieldSaveAs, GeneralText::SaveAs, leaves),
    };
}

std::string TextFieldFileBytes(TextView title, TextView fieldText) {
    Text content(title);
    content += u"\r\n";
    content += fieldText;
    content += u"\r\n";
    // The byte order mark comes first, then the whole content as UTF-16 little-endian, with the
    // title and the text each followed by CR LF.
    return std::string(kUtf16LEByteOrderMark) + TextToUtf16LE(content);
}

}  // namespace qf
