#pragma once
// The settings boxes on the desktop: each draws its logic object of ui/settings_boxes.h (or,
// for the text input box, the one text it edits), forwards every change and runs modally.

#include <QWidget>
#include <functional>

#include "base/text_catalog.h"
#include "ui/settings_boxes.h"

namespace qf {

// True when closed with Okay; `text` then holds what was typed (an empty text included).
bool RunTextInputBox(QWidget* owner, const Settings& settings, const TextCatalog& texts,
                     TextView title, Text& text);
void RunMinimisationBox(QWidget* owner, MinimisationBox& box, const Settings& settings,
                        const TextCatalog& texts);
void RunDateTimeFormatBox(QWidget* owner, DateTimeFormatBox& box, const Settings& settings,
                          const TextCatalog& texts);
// `busyTitle` shows (true) and ends (false) the main window's busy title while the local
// interfaces are listed.
void RunWebInterfaceBox(QWidget* owner, WebInterfaceBox& box, const Settings& settings,
                        const TextCatalog& texts, const std::function<void(bool)>& busyTitle);

}  // namespace qf
