/*
 * Checks the built-in text resources as the language loader produces them. It covers exact strings
 * at fixed ids, counts of filled entries and line-break handling. It also checks the named ids
 * against their English texts, the language names and the completeness of every built-in
 * translation. The fixture loads the English tables once in its constructor, with a message
 * callback that only counts, so a test can assert that loading raised no message.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/language_loader.h"
#include "config/language_codes.h"
#include "resources/text_resources.h"

namespace qf {
namespace {

// The built-in resources, as the program loads them.
class EnglishTablesTest : public testing::Test {
  protected:
    // loader_ is declared after catalog_ and messages_, and members are built in declaration
    // order, so both exist before the loader receives them.
    EnglishTablesTest()
        : loader_(catalog_, TextResource,
                  {u"/nowhere", [](const std::string&) { return std::optional<Text>(); }},
                  [this](TextView, TextView) { ++messages_; }) {
        loader_.LoadLanguageTables({});
    }

    // Counts filled entries; empty slots are ids the tables do not use.
    static int NonEmpty(std::span<const Text> table) {
        return static_cast<int>(
            std::count_if(table.begin(), table.end(), [](const Text& t) { return !t.empty(); }));
    }

    TextCatalog catalog_;
    int messages_ = 0;
    LanguageLoader loader_;
};

TEST_F(EnglishTablesTest, EventAndLogTextsAreExact) {
    const std::pair<int, TextView> program[] = {
        {133, u"Session rejected - unable to resolve Outbound-Local (OL) address"},
        {134, u"Session ended"},
        {135, u"Session rejected - bad IP"},
        {136, u"Session rejected - too many threads"},
        {137, u"Session rejected - too many sessions"},
        {138, u"Session rejected - too many threads"},
        {139, u"Session rejected - allocation fault"},
        {140, u"Session rejected - unable to resolve remote host"},
        {141, u"Session rejected - unable to create new socket"},
        {142, u"Session rejected - unable to establish remote host connection"},
        {143, u"Session accepted"},
        {148, u"Session rejected - bad socket"},
        {1001,
         u"\\r\\n[#E], Local IP: #LIP, Local port: #LPort, Protocol: #P, Connector's IP: "
         u"#CIP, Connector's port: #CPort, Time: [#DAT]"},
        {1002,
         u"\\r\\n[#DAT]\t#E\t#P\t#CIP:#CPort -> #LIP:#LPort -> #OLIP:#OLPort -> "
         u"#RHost:#RPort"},
        {1003,
         u"\\r\\n[#DAT]\t#E\t#P\t#CIP:#CPort -> #LIP:#LPort -> #OLIP:#OLPort -> "
         u"#RHost:#RPort#G#Z"},
        {1011, u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt"},
        {1015, u"Unable to open the file for data logging! The data will not be logged."},
    };
    for (const auto& [id, text] : program) EXPECT_EQ(catalog_.Program(id), text) << id;
    // The date-and-time format used for the "[#DAT]" placeholder.
    EXPECT_EQ(catalog_.General(62), u"yyyy.MM.dd - HH:mm:ss.fff");
}

TEST_F(EnglishTablesTest, EveryListedEntryIsLoadedWithItsPlaceholdersFilled) {
    const auto tables = catalog_.Snapshot();
    // Both tables hold exactly 194 filled entries.
    EXPECT_EQ(NonEmpty(tables->program), 194);
    EXPECT_EQ(NonEmpty(tables->general), 194);
    for (std::span<const Text> table :
         {std::span<const Text>(tables->program), std::span<const Text>(tables->general)}) {
        // No "ProgName" placeholder may survive loading; e.g. entry 11 shows the product name in
        // its place.
        for (const Text& text : table) EXPECT_EQ(text.find(u"ProgName"), Text::npos);
    }
    EXPECT_EQ(catalog_.Program(0), u"");
    EXPECT_EQ(catalog_.Program(11), u"Quillmark Ferrox - configuration for automatic logging");
    EXPECT_EQ(catalog_.Program(270), u"Welcome to Quillmark Ferrox");
    EXPECT_EQ(catalog_.Program(119), u"~\\_Client_/~");
    EXPECT_EQ(catalog_.General(0), u"Okay");
    EXPECT_EQ(catalog_.General(606), u"Install Quillmark Ferrox v2.0");
    EXPECT_EQ(catalog_.General(623),
              u"Would you like to install version v2.0 of Quillmark Ferrox?");
    EXPECT_EQ(catalog_.General(644), u"This program starts when you log in to the desktop.");
    EXPECT_EQ(messages_, 0);
}

TEST_F(EnglishTablesTest, LineBreaksStandInTheZoneOrComeFromEscapes) {
    // Entries 905 and 906 hold a real CR LF, and 906 keeps no backslash once its escapes are
    // turned into line breaks.
    EXPECT_TRUE(catalog_.Program(905).starts_with(u"Purpose:\r\nAllows administrator"));
    EXPECT_TRUE(catalog_.Program(906).starts_with(u"Purpose:\r\nAllow administrator"));
    EXPECT_EQ(catalog_.Program(906).find(u'\\'), Text::npos);
    EXPECT_EQ(catalog_.Program(192),
              u"There is currently one or more session, choosing Yes will close all current "
              u"sessions\r\n\r\nAre you sure you wish to continue?");
    // A backslash that belongs to a folder path stays in the text.
    EXPECT_TRUE(catalog_.Program(44).find(u"Programs\\Startup\\ folder") != Text::npos);
}

// Both texts are either empty or filled; an empty english passes the second check because find of
// an empty string returns 0.
void ExpectNamedText(int id, const Text& text, TextView english) {
    EXPECT_EQ(text.empty(), english.empty()) << id;
    EXPECT_NE(text.find(english), Text::npos) << id;
}

// The names the code uses stand for the texts the English tables hold at their numbers.
TEST_F(EnglishTablesTest, NamedEntriesHoldTheirTexts) {
// The X-macro lists expand to one ExpectNamedText call per named entry.
#define QF_PROGRAM(name, id, english) \
    ExpectNamedText(id, catalog_.Program(ProgramText::name), english);
#define QF_GENERAL(name, id, english) \
    ExpectNamedText(id, catalog_.General(GeneralText::name), english);
    QF_PROGRAM_TEXTS(QF_PROGRAM)
    QF_GENERAL_TEXTS(QF_GENERAL)
#undef QF_PROGRAM
#undef QF_GENERAL
}

TEST_F(EnglishTablesTest, LanguageNamesInTheirOwnLanguages) {
    EXPECT_EQ(catalog_.LanguageName(0), u"English");
    EXPECT_EQ(catalog_.LanguageName(1), u"Please choose your language");
    // Entries come in pairs per language, with the name at 2 × index: 0 is "English" and 1 holds
    // English's language prompt.
    EXPECT_EQ(catalog_.LanguageName(2 * *FindLanguageIndex(u"de")), u"Deutsch");
    EXPECT_EQ(catalog_.LanguageName(2 * *FindLanguageIndex(u"zh")), u"\u4E2D\u6587");
    for (int entry = 0; entry < 2 * kBuiltInLanguages; ++entry) {
        EXPECT_FALSE(catalog_.LanguageName(entry).empty()) << entry;
    }
    // The entry one past the last pair is empty.
    EXPECT_TRUE(catalog_.LanguageName(2 * kBuiltInLanguages).empty());
}

// A translated language replaces English texts, never empties one; besides them it may
// only add the translation credit line.
TEST_F(EnglishTablesTest, EveryBuiltInLanguageGivesCompleteTables) {
    const auto english = catalog_.Snapshot();
    for (int index = 0; index < kBuiltInLanguages; ++index) {
        // Each language is loaded in turn and compared with the English snapshot taken before any
        // of them.
        loader_.LoadLanguage(index, {});
        const auto tables = catalog_.Snapshot();
        for (int id = 0; id < StringTableSet::kEntries; ++id) {
            const auto slot = static_cast<size_t>(id);
            // The translation credit is the one program entry a language may fill where English
            // leaves it empty.
            if (id != static_cast<int>(ProgramText::TranslationCredit)) {
                EXPECT_EQ(tables->program[slot].empty(), english->program[slot].empty())
                    << index << " program " << id;
            }
            EXPECT_EQ(tables->general[slot].empty(), english->general[slot].empty())
                << index << " general " << id;
        }
    }
}

}  // namespace
}  // namespace qf
