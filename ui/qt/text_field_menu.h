#pragma once
// The text field menu on the desktop: the menu of ui/text_field_menu.h drawn for a line edit,
// text edit or plain text edit as it stands, each command passed to that field. GUI thread only.

#include <QMenu>
#include <memory>

#include "base/text_catalog.h"
#include "config/settings.h"

namespace qf {

// Gives every text field inside `box` (editable lists' fields included) the menu on a
// right-button press; the field pressed takes the focus.
void AttachTextFieldMenus(QWidget& box, const Settings& settings, const TextCatalog& texts);

// The menu for `field` in its present state. Save As asks for a file in the platform's save
// box, titled by the field's window.
std::unique_ptr<QMenu> BuildTextFieldMenu(QWidget& field, const Settings& settings,
                                          const TextCatalog& texts);

}  // namespace qf
