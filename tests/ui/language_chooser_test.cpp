/*
 * Checks the language chooser over the built-in language tables. The fixture fills one text
 * catalog through a language loader rooted in a temporary folder. Every chooser it makes shares
 * that catalog and one Settings, and gets a callback that hands the chosen index and path to the
 * loader. Tests press a button or choose a strings file, call Finish, then check the result three
 * ways: a general string of the catalog, the settings fields, and the value the formatted settings
 * file would store.
 */
#include "ui/language_chooser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/language_loader.h"
#include "base/text_tools.h"
#include "config/language_codes.h"
#include "config/settings_file.h"
#include "resources/text_resources.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing_support::TempFolder;

constexpr int kCancelCaption = 2;  // general string 2, "Cancel"

// "Cancel" as each language's own dialogs say it.
const std::map<TextView, TextView> kCancelByCode = {
    {u"en", u"Cancel"},
    {u"af", u"Kanselleer"},
    {u"nl", u"Annuleren"},
    {u"de", u"Abbrechen"},
    {u"it", u"Annulla"},
    {u"fr", u"Annuler"},
    {u"es", u"Cancelar"},
    {u"pt", u"Cancelar"},
    {u"ro", u"Renun\u021B\u0103"},
    {u"hu", u"M\u00E9gse"},
    {u"sv", u"Avbryt"},
    {u"pl", u"Anuluj"},
    {u"cs", u"Storno"},
    {u"ru", u"\u041E\u0442\u043C\u0435\u043D\u0430"},
    {u"ja", u"\u30AD\u30E3\u30F3\u30BB\u30EB"},
    {u"zh", u"\u53D6\u6D88"},
};

// The chooser over the built-in tables, as the program runs it.
class LanguageChooserTest : public testing::Test {
  protected:
    // The loader is given the catalog it fills, TextResource for the built-in tables, the
    // temporary folder's path with a lookup that returns no text for any name, and a callback that
    // ignores its two texts.
    LanguageChooserTest()
        : loader_(catalog_, TextResource,
                  {Utf8ToText(folder_.path().string()),
                   [](const std::string&) { return std::optional<Text>(); }},
                  [](TextView, TextView) {}) {
        // The tables are loaded once, before any chooser reads rows and names from catalog_.
        loader_.LoadLanguageTables({});
    }

    // Each call makes a fresh chooser. Because catalog_ and settings_ are shared, what one chooser
    // does is seen by the next one and by the checks.
    LanguageChooser Chooser() {
        return LanguageChooser(catalog_, settings_, [this](int index, TextView path) {
            loader_.LoadLanguage(index, path);
        });
    }

    // The value the settings file stores under `key`.
    Text SavedValue(TextView key) {
        // The key is found by its first occurrence followed by a blank, and the line runs to CRLF,
        // or to the end if none follows, since substr clamps the length. The value is whatever
        // follows the last '=', blank or tab, trimmed: a line "Language.Choice = DE" gives "DE".
        // An absent key gives empty text.
        const Text saved = FormatSettingsFile(settings_, engine_);
        const size_t at = saved.find(Text(key) + u" ");
        if (at == Text::npos) return {};
        const size_t end = saved.find(u"\r\n", at);
        const Text line = saved.substr(at, end - at);
        return Text(TrimCharacters(line.substr(line.find_last_of(u"= \t") + 1), u" \t"));
    }

    // Members are built in this order, so the folder and catalog exist before loader_ receives
    // them.
    TempFolder folder_;
    TextCatalog catalog_;
    LanguageLoader loader_;
    Settings settings_;
    EngineState engine_;
};

// A row's control ID is the button base plus its language index. Its name and prompt are catalog
// entries 2 x index and 2 x index + 1, so index 3 uses entries 6 and 7.
TEST_F(LanguageChooserTest, OffersEveryLanguageInItsOwnName) {
    const std::vector<LanguageChooserRow> rows = Chooser().Rows();
    ASSERT_EQ(rows.size(), size_t(kBuiltInLanguages));
    std::set<int> indexes;
    std::set<Text> names;
    for (const LanguageChooserRow& row : rows) {
        EXPECT_EQ(row.controlId, kLanguageButtonBase + row.languageIndex);
        EXPECT_EQ(row.name, catalog_.LanguageName(2 * row.languageIndex));
        EXPECT_EQ(row.prompt, catalog_.LanguageName(2 * row.languageIndex + 1));
        EXPECT_FALSE(row.prompt.empty());
        indexes.insert(row.languageIndex);
        names.insert(row.name);
    }
    EXPECT_EQ(indexes.size(), size_t(kBuiltInLanguages));
    EXPECT_EQ(names.size(), size_t(kBuiltInLanguages));
    EXPECT_TRUE(names.contains(u"English"));
    EXPECT_TRUE(names.contains(u"Deutsch"));
    EXPECT_TRUE(names.contains(u"\u65E5\u672C\u8A9E"));                          // Japanese
    EXPECT_TRUE(names.contains(u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"));  // Russian
    EXPECT_EQ(rows.front().name, u"Afrikaans");
}

// A built-in choice focuses its own button: "ru" has index 13, which gives base + 13. The external
// choice focuses the strings file button.
TEST_F(LanguageChooserTest, FocusStartsOnTheCurrentChoice) {
    settings_.LanguageChoice = *FindLanguageIndex(u"ru");
    EXPECT_EQ(Chooser().FocusControl(), kLanguageButtonBase + 13);
    settings_.LanguageChoice = kExternalLanguageIndex;
    EXPECT_EQ(Chooser().FocusControl(), kStringsFileButton);
}

// Each row gets a fresh chooser, so the check after Finish shows that row's language alone. The
// saved value is the code in upper case, so "de" is stored as "DE".
TEST_F(LanguageChooserTest, EachLanguageButtonLoadsTheLanguageAndSavesItsCode) {
    for (const LanguageChooserRow& row : Chooser().Rows()) {
        const TextView code = LanguageCode(row.languageIndex);
        LanguageChooser chooser = Chooser();
        chooser.PressLanguageButton(row.controlId);
        chooser.Finish();
        EXPECT_EQ(catalog_.General(kCancelCaption), kCancelByCode.at(code)) << TextToUtf8(code);
        EXPECT_EQ(settings_.LanguageChoice, row.languageIndex);
        EXPECT_EQ(SavedValue(u"Language.Choice"), AsciiUpperText(code));
    }
}

// Base + 99 names no row, so Finish leaves the choice at 3, the index of "de", with the German
// tables still loaded.
TEST_F(LanguageChooserTest, ClosingWithoutAChoiceKeepsTheLanguage) {
    settings_.LanguageChoice = *FindLanguageIndex(u"de");
    LanguageChooser chooser = Chooser();
    chooser.PressLanguageButton(kLanguageButtonBase + 99);  // no such language
    chooser.Finish();
    EXPECT_EQ(settings_.LanguageChoice, 3);
    EXPECT_EQ(catalog_.General(kCancelCaption), u"Abbrechen");
}

// A missing path is refused and focus falls on the first language button. The existing file is
// accepted; after Finish, program string 134 and general string 2 come from it, the choice is the
// external index with the path kept, and the file stores "Other".
TEST_F(LanguageChooserTest, StringsFileIsChosenOnlyWhenItExists) {
    const std::string path = folder_.Write(
        "mine.txt", "[Zone_Internal]\r\n[134]\tDone\r\n[Zone_External]\r\n[2]\tNo\r\n");
    LanguageChooser chooser = Chooser();
    EXPECT_FALSE(chooser.ChooseStringsFile(Utf8ToText(path + ".gone"), false));
    EXPECT_EQ(chooser.FocusControl(), kLanguageButtonBase);
    EXPECT_TRUE(chooser.ChooseStringsFile(Utf8ToText(path), true));
    chooser.Finish();
    EXPECT_EQ(catalog_.Program(134), u"Done");
    EXPECT_EQ(catalog_.General(kCancelCaption), u"No");
    EXPECT_EQ(settings_.LanguageChoice, kExternalLanguageIndex);
    EXPECT_EQ(settings_.LanguageStringsFilePath, Utf8ToText(path));
    EXPECT_EQ(SavedValue(u"Language.Choice"), u"Other");
}

// StepFontSize changes settings_.FontSize itself and clamps it: 23 + 1 + 1 gives 24, and 7 - 1 - 1
// gives 6.
TEST_F(LanguageChooserTest, FontSizeStepsStayWithinSixToTwentyFour) {
    LanguageChooser chooser = Chooser();
    settings_.FontSize = 23;
    EXPECT_EQ(chooser.StepFontSize(1), 24);
    EXPECT_EQ(chooser.StepFontSize(1), 24);
    settings_.FontSize = 7;
    EXPECT_EQ(chooser.StepFontSize(-1), 6);
    EXPECT_EQ(chooser.StepFontSize(-1), 6);
    EXPECT_EQ(settings_.FontSize, 6);
}

}  // namespace
}  // namespace qf
