#pragma once
// Pieces the desktop's dialogs and boxes are built from: a modal window with the program's
// face, widths in dialog units, and buttons and check boxes named by their control numbers so
// that tests and the accessibility tree find them.

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "base/text_catalog.h"
#include "config/settings.h"

namespace qf {

// Title, face (font, icon, colours) and a name the style sheet knows.
void PrepareDialog(QDialog& dialog, const Settings& settings, TextView title,
                   bool textFieldsKeepProfile = false);

// Pixels per dialog unit of the widget's font: a quarter of its average character width across,
// an eighth of its height down.
QSizeF DialogUnitPixels(const QWidget& widget);
// `units` horizontal dialog units of the widget's font, in whole pixels.
int DialogUnitsX(const QWidget& widget, int units);
// Sizes the dialog `units` dialog units wide (wider when its contents need it) and as high as
// its contents are at that width; a fixed size unless `resizable`.
void SizeDialog(QDialog& dialog, int units, bool resizable);

QPushButton* MakeButton(QWidget* parent, TextView caption, const char* name);
QCheckBox* MakeCheckBox(QWidget* parent, TextView caption, int controlId);
// A check box whose caption wraps at the row's width; clicking the caption toggles it. The
// box itself is the row's child named "box<controlId>".
QWidget* MakeWrappingCheckBox(QWidget* parent, TextView caption, int controlId);
QCheckBox* CheckBoxOf(QWidget* row);

// A row of buttons, right-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

// The dialog's widget called `name` (tests and views look controls up this way).
template <typename Widget>
Widget* Control(const QObject& dialog, const QString& name) {
    return dialog.findChild<Widget*>(name);
}

}  // namespace qf
