#pragma once
// The language chooser without widgets: its rows and their order, where the focus starts and
// what each control does. A desktop window draws the rows and forwards the clicks; once it
// has closed, Finish loads the chosen language and records it in the settings record.
// Main thread only, like the string tables it reads.

#include <functional>
#include <vector>

#include "base/text_catalog.h"
#include "config/settings.h"

namespace qf {

inline constexpr int kLanguageButtonBase = 100;  // + the language index
inline constexpr int kStringsFileButton = 300;
inline constexpr int kFontSizeSpin = 600;

struct LanguageChooserRow {
    int controlId = 0;
    int languageIndex = 0;
    Text name;    // the language's own name, the button's caption
    Text prompt;  // "Please choose your language" in that language
};

class LanguageChooser {
  public:
    // Loads a language over English (the string-table loader's LoadLanguage).
    using LoadLanguage = std::function<void(int index, TextView stringsFilePath)>;

    // Starts from the choice the settings record holds.
    LanguageChooser(const TextCatalog& texts, Settings& settings, LoadLanguage load);

    // Every built-in language, English included, in the chooser's order; the strings file has
    // its own button (kStringsFileButton).
    std::vector<LanguageChooserRow> Rows() const;
    // The control that has the focus when the window opens: the current language's button.
    int FocusControl() const;

    // A language button: its language becomes the choice and the window closes.
    void PressLanguageButton(int controlId);
    // The file box of the strings-file button returned `fullPath`. An existing file becomes
    // the choice and the window closes (true); otherwise the window is shown again (false).
    bool ChooseStringsFile(TextView fullPath, bool exists);
    // The spin control moved by `step`: the dialog font size, kept within 6..24, is stored
    // in the settings record; the window is rebuilt at that size.
    int StepFontSize(int step);

    // The window has closed, by a choice or without one: loads the chosen language and
    // records it in the settings record.
    void Finish();

  private:
    const TextCatalog& texts_;
    Settings& settings_;
    LoadLanguage load_;
    int index_;
    Text stringsFilePath_;
};

}  // namespace qf
