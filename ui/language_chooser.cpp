/*
 * Holds the language choice while the chooser window is open. The constructor copies the choice
 * and strings-file path from the settings, and the button handlers change only these copies.
 * Finish loads them and writes them back. StepFontSize is the exception: it writes the settings at
 * once.
 */
#include "ui/language_chooser.h"

#include <array>

#include "config/language_codes.h"
#include "config/settings_rules.h"

namespace qf {
namespace {

// Alphabetical by code, except that Chinese keeps its place after Czech, where users of
// earlier versions find it.
constexpr std::array<TextView, kBuiltInLanguages> kChooserOrder = {
    u"af", u"cs", u"zh", u"de", u"en", u"es", u"fr", u"hu",
    u"it", u"ja", u"nl", u"pl", u"pt", u"ro", u"ru", u"sv"};

}  // namespace

LanguageChooser::LanguageChooser(const TextCatalog& texts, Settings& settings, LoadLanguage load)
    : texts_(texts),
      settings_(settings),
      load_(std::move(load)),
      index_(settings.LanguageChoice),
      stringsFilePath_(settings.LanguageStringsFilePath) {}

std::vector<LanguageChooserRow> LanguageChooser::Rows() const {
    std::vector<LanguageChooserRow> rows;
    for (TextView code : kChooserOrder) {
        // Dereferenced unchecked, so every code in kChooserOrder must be a built-in one.
        const int index = *FindLanguageIndex(code);
        // The catalog keeps two texts per language: the name at 2 * index and the prompt right
        // after it.
        rows.push_back({kLanguageButtonBase + index, index, texts_.LanguageName(2 * index),
                        texts_.LanguageName(2 * index + 1)});
    }
    return rows;
}

int LanguageChooser::FocusControl() const {
    // The strings file has no language button, so its own button takes the focus.
    if (index_ == kExternalLanguageIndex) return kStringsFileButton;
    return kLanguageButtonBase + index_;
}

void LanguageChooser::PressLanguageButton(int controlId) {
    const int index = controlId - kLanguageButtonBase;
    // An index whose LanguageCode is empty leaves the choice as it was.
    if (!LanguageCode(index).empty()) index_ = index;
}

bool LanguageChooser::ChooseStringsFile(TextView fullPath, bool exists) {
    // A missing file or empty path keeps the previous choice and path.
    if (!exists || fullPath.empty()) return false;
    index_ = kExternalLanguageIndex;
    stringsFilePath_ = Text(fullPath);
    return true;
}

int LanguageChooser::StepFontSize(int step) {
    settings_.FontSize = LimitFontSize(settings_.FontSize + step);
    return settings_.FontSize;
}

void LanguageChooser::Finish() {
    // Runs even when the window closed without a new choice, reloading the choice held since
    // construction.
    load_(index_, stringsFilePath_);
    settings_.LanguageChoice = index_;
    settings_.LanguageStringsFilePath = stringsFilePath_;
}

}  // namespace qf
