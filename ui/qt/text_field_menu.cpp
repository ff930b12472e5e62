/*
 * A right-click menu for line edits, text edits and plain text edits. StateOf reads the field's
 * undo, selection, read-only, clipboard and echo state. TextFieldMenu turns that state into items,
 * and BuildTextFieldMenu turns the items into QActions. A chosen action is queued and later run by
 * RunCommand. RunCommand either saves the field's text to a file or performs the edit on the
 * field. AttachTextFieldMenus wires this into every such field under a window that exists at the
 * time of the call.
 */
#include "ui/qt/text_field_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "base/string_ids.h"
#include "platform/files.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/message_boxes.h"
#include "ui/text_field_menu.h"

namespace qf {
namespace {

// The number is octal: the owner can read and write the saved file, and everyone else can only
// read it.
constexpr unsigned kSavedFileMode = 0644;

bool ClipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// QTextEdit and QPlainTextEdit share these members without a common base that has them.
template <typename Edit>
TextFieldState DocumentState(const Edit& edit) {
    return {edit.document()->isUndoAvailable(), edit.textCursor().hasSelection(), edit.isReadOnly(),
            ClipboardHasText()};
}

template <typename Edit>
void RunOnDocument(Edit& edit, int command) {
    switch (command) {
        case kCmdFieldUndo: return edit.undo();
        case kCmdFieldCut: return edit.cut();
        case kCmdFieldCopy: return edit.copy();
        case kCmdFieldPaste: return edit.paste();
        case kCmdFieldSelectAll: return edit.selectAll();
        case kCmdFieldDelete: {
            QTextCursor cursor = edit.textCursor();
            cursor.removeSelectedText();
            return edit.setTextCursor(cursor);
        }
    }
}

// Only line edits report a fifth value, which is true when the echo mode hides the text, as
// password fields do. A widget of any other type gets a default state.
TextFieldState StateOf(const QWidget& field) {
    if (auto* line = qobject_cast<const QLineEdit*>(&field))
        return {line->isUndoAvailable(), line->hasSelectedText(), line->isReadOnly(),
                ClipboardHasText(), line->echoMode() != QLineEdit::Normal};
    if (auto* edit = qobject_cast<const QTextEdit*>(&field)) return DocumentState(*edit);
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(&field)) return DocumentState(*plain);
    return {};
}

// A command the field's type does not handle, or a widget of another type, does nothing.
void RunOnField(QWidget& field, int command) {
    if (auto* line = qobject_cast<QLineEdit*>(&field)) {
        switch (command) {
            case kCmdFieldUndo: return line->undo();
            case kCmdFieldCut: return line->cut();
            case kCmdFieldCopy: return line->copy();
            case kCmdFieldPaste: return line->paste();
            case kCmdFieldDelete: return line->del();  // the selection, as Delete is greyed without
            case kCmdFieldSelectAll: return line->selectAll();
        }
    } else if (auto* edit = qobject_cast<QTextEdit*>(&field)) {
        RunOnDocument(*edit, command);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&field)) {
        RunOnDocument(*plain, command);
    }
}

// The field's text with the line ends the saved file uses.
QString FieldText(const QWidget& field) {
    QString text;
    if (auto* line = qobject_cast<const QLineEdit*>(&field))
        text = line->text();
    else if (auto* edit = qobject_cast<const QTextEdit*>(&field))
        text = edit->toPlainText();
    else if (auto* plain = qobject_cast<const QPlainTextEdit*>(&field))
        text = plain->toPlainText();
    // Every line end becomes CR LF, so "a\nb" is saved as "a\r\nb".
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The save box is owned by the field's window, and that window's title goes into the file along
// with the text.
void SaveFieldText(QWidget& field, const Settings& settings, const TextCatalog& texts) {
    QWidget* box = field.window();
    QFileDialog dialog(box, {}, {}, QtFileFilter(texts.General(GeneralText::TextFilesFilter)));
    dialog.setObjectName(QStringLiteral("saveText"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(ToQString(kTextFieldFileExtension));
    dialog.selectFile(ToQString(kTextFieldFileName));
    // Nothing happens when the box is cancelled or returns no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string path = dialog.selectedFiles().first().toStdString();
    // The bytes are written through ReplaceFileAtomically with mode 0644.
    const Status written = ReplaceFileAtomically(
        path, TextFieldFileBytes(FromQString(box->windowTitle()), FromQString(FieldText(field))),
        kSavedFileMode);
    // When the write fails, the error is shown as "<ErrorOccurred text>: <message>".
    if (written) return;
    const Text title = texts.General(GeneralText::ErrorOccurred);
    OkayMessageBox(box, settings, texts, title,
                   title + u": " + Utf8ToText(written.error().Message()));
}

void RunCommand(QWidget& field, int command, const Settings& settings, const TextCatalog& texts) {
    if (command == kCmdFieldSaveAs) return SaveFieldText(field, settings, texts);
    RunOnField(field, command);
}

QPoint GlobalPosition(QWidget& field, const QPoint& pos) {
    // A text edit's position arrives in its viewport's coordinates.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&field))
        return area->viewport()->mapToGlobal(pos);
    return field.mapToGlobal(pos);
}

// The menu is built anew on each right-click, so it reflects the field and the clipboard at that
// moment.
void AttachTextFieldMenu(QWidget& field, const Settings& settings, const TextCatalog& texts) {
    field.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        &field, &QWidget::customContextMenuRequested, &field,
        [&field, &settings, &texts](const QPoint& pos) {
            // Focus moves to the field first, as a left click would.
            field.setFocus(Qt::MouseFocusReason);
            // exec blocks until the menu closes. The temporary unique_ptr then deletes the menu at
            // the end of the statement.
            BuildTextFieldMenu(field, settings, texts)->exec(GlobalPosition(field, pos));
        });
}

}  // namespace

// The menu has no parent, and the returned pointer is its only owner. Each action stores its
// command in data().
std::unique_ptr<QMenu> BuildTextFieldMenu(QWidget& field, const Settings& settings,
                                          const TextCatalog& texts) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("textFieldMenu"));
    menu->setFont(ProgramFont(settings));
    for (const MenuItem& item : TextFieldMenu(texts, StateOf(field))) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQString(item.caption));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        // The connection's context is the field, so the action does nothing once the field is
        // gone. The QPointer also catches a field that is destroyed between queuing the command
        // and running it.
        QObject::connect(
            action, &QAction::triggered, &field,
            [field = QPointer<QWidget>(&field), command = item.command, &settings, &texts] {
                // The menu's own loop has ended before Save As opens its box.
                QTimer::singleShot(0, field, [=, &settings, &texts] {
                    if (field) RunCommand(*field, command, settings, texts);
                });
            });
    }
    return menu;
}

// findChildren searches all descendants. Fields created after this call get the default menu.
void AttachTextFieldMenus(QWidget& box, const Settings& settings, const TextCatalog& texts) {
    for (QWidget* field : box.findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(field) || qobject_cast<QTextEdit*>(field) ||
            qobject_cast<QPlainTextEdit*>(field))
            AttachTextFieldMenu(*field, settings, texts);
    }
}

}  // namespace qf
