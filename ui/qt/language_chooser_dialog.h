#pragma once
// The language chooser's window: draws the rows of LanguageChooser (each language's prompt
// beside a button with its own name), the strings-file button and the font-size spin, and
// forwards every click. When it closes the chooser loads and records the language.

#include <QWidget>

#include "ui/language_chooser.h"

namespace qf {

void RunLanguageChooser(QWidget* owner, LanguageChooser& chooser, const Settings& settings,
                        const TextCatalog& texts);

}  // namespace qf
