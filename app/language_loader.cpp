/*
 * Loads string tables into the catalog from zones of the built-in resources or of an external
 * strings file. LoadLanguageTables builds the English base, installs it, then applies each
 * -Language value. ApplySavedLanguage later applies the settings' choice only if no such value
 * came. Each LoadLanguage copies the English base, overwrites it from the chosen zone and installs
 * the whole set, so the catalog is replaced rather than edited.
 */
#include "app/language_loader.h"

#include "app/string_zone.h"
#include "base/text_tools.h"
#include "config/language_codes.h"
#include "config/text_files.h"
#include "platform/files.h"
#include "resources/text_resources.h"

namespace qf {
namespace {

constexpr TextView kEnglishZone = u"[Zone_EN]";

Text ZoneHeader(TextView code) { return u"[Zone_" + AsciiUpperText(code) + u"]"; }

}  // namespace

LanguageLoader::LanguageLoader(TextCatalog& catalog, TextResourceReader resources,
                               PathContext paths, LoaderMessageSink messages)
    : catalog_(catalog),
      resources_(std::move(resources)),
      paths_(std::move(paths)),
      messages_(std::move(messages)) {}

void LanguageLoader::LoadLanguageTables(std::span<const Text> languageArguments) {
    // Resets english_ so that each start-up call begins from empty tables.
    english_ = {};
    FillFromZone(english_.languageNames, u"[Zone_General]", kGeneralStringsResource, {});
    FillFromZone(english_.program, kEnglishZone, kProgramStringsResource, {});
    FillFromZone(english_.general, kEnglishZone, kGeneralStringsResource, {});
    // Installs plain English first. languageGiven_ is cleared afterwards, so only the arguments
    // below can set it.
    LoadLanguage(0, {});
    languageGiven_ = false;
    for (const Text& value : languageArguments) ApplyLanguageArgument(value);
}

void LanguageLoader::LoadLanguage(int index, TextView stringsFilePath) {
    languageIndex_ = index;
    stringsFilePath_ = Text(stringsFilePath);
    auto tables = std::make_shared<StringTableSet>(english_);
    // Cleared in the copy, so a language without its own credit shows none rather than the English
    // one.
    tables->program[static_cast<size_t>(ProgramText::TranslationCredit)].clear();
    if (index == kExternalLanguageIndex) {
        FillFromZone(tables->program, u"[Zone_Internal]", kProgramStringsResource, stringsFilePath);
        FillFromZone(tables->general, u"[Zone_External]", kGeneralStringsResource, stringsFilePath);
    } else if (const TextView code = LanguageCode(index); !code.empty()) {
        const Text header = ZoneHeader(code);
        FillFromZone(tables->program, header, kProgramStringsResource, {});
        FillFromZone(tables->general, header, kGeneralStringsResource, {});
    }
    catalog_.Install(std::move(tables));
}

void LanguageLoader::ApplySavedLanguage(int index, TextView stringsFilePath) {
    if (index != 0 && !languageGiven_) LoadLanguage(index, stringsFilePath);
}

void LanguageLoader::ApplyLanguageArgument(TextView value) {
    int index = languageIndex_;
    Text path = stringsFilePath_;
    // Example: "de" is looked up as a code, while "lang.txt" is longer than two characters and
    // becomes an absolute path to an external file. A short value that is not found keeps the
    // current index and path, but it still counts as given.
    if (value.size() > 2) {
        index = kExternalLanguageIndex;
        path = Utf8ToText(AbsolutePath(TextToUtf8(value)));
    } else if (const auto found = FindLanguageIndex(value)) {
        index = *found;
    }
    languageGiven_ = true;
    LoadLanguage(index, path);
}

void LanguageLoader::FillFromZone(std::span<Text> table, TextView header, int resourceId,
                                  TextView filePath) const {
    // When a file is given and reads blank, the message is shown on every call. The fill then
    // falls back to the English zone of the built-in resource instead of the file's own zone.
    if (!IsBlankText(filePath)) {
        const Text content = ReadTextFileAsWide(filePath, paths_);
        if (!IsBlankText(content)) {
            FillTableFromZone(table, NormalizeLineEnds(content), header);
            return;
        }
        messages_(u"No language information found",
                  u"Language strings file is blank; English will be used...");
        header = kEnglishZone;
    }
    FillTableFromZone(table, NormalizeLineEnds(Utf8ToText(resources_(resourceId))), header);
}

}  // namespace qf
