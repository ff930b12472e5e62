/*
 * Checks the translated string tables in the program's text resources against their English zone.
 * ReadRawZone cuts a zone into id-to-text entries with its own regex rather than the program's
 * parser. EntryFaults compares one translation with its English entry: placeholders, escapes, line
 * breaks, separators, numbers, stray characters and text left in English. A self-test feeds
 * EntryFaults known damage first. The fixture's tests then require every chooser language to have
 * both zones, every English id to be translated without faults, and the program's parser to read
 * each zone exactly as the raw reader does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/string_zone.h"
#include "base/string_ids.h"
#include "base/text_catalog.h"
#include "base/text_tools.h"
#include "config/language_codes.h"
#include "config/text_files.h"
#include "resources/text_resources.h"

namespace qf {
namespace {

// Entries as the zone holds them, before the escapes and placeholders are replaced: id to
// UTF-8 text. Read independently of the program's parser, which a test below compares with.
using RawZone = std::map<int, std::string>;

constexpr std::string_view kEntryStart = "\r\n[";
// Marks where the next zone begins, and so where the current zone's entries end.
constexpr std::string_view kZoneStart = "\r\n[Zone_";

// Drops a leading UTF-8 byte-order mark, so the decoded text that the parser test builds does not
// start with one.
std::string_view ResourceBytes(int resourceId) {
    std::string_view bytes = TextResource(resourceId);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

// Builds a zone header by upper-casing the code's ASCII letters, so "pt-br" gives "[Zone_PT-BR]".
std::string ZoneHeader(std::string_view code) {
    std::string header = "[Zone_";
    for (char c : code) header += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return header + "]";
}

// The zone's entries, or nothing when the resource has no such zone. An entry starts at
// CR LF "[" digits "]" tab, the form every shipped file uses.
std::optional<RawZone> ReadRawZone(std::string_view content, std::string_view header,
                                   std::vector<std::string>& faults) {
    // The header counts only when a line break follows it directly.
    const size_t headerAt = content.find(std::string(header) + "\r\n");
    if (headerAt == std::string_view::npos) return std::nullopt;
    // The zone starts before the header's own CR LF, so the first entry also begins with "\r\n["
    // and the entry pattern matches it like the others.
    const size_t begin = headerAt + header.size();
    size_t end = content.find(kZoneStart, begin);
    // With no later zone, the last zone runs to the end of the content, less a final CR LF.
    // Otherwise the last entry would carry a trailing line break that entries cut at the next
    // "\r\n[" do not have.
    if (end == std::string_view::npos) end = content.size() - (content.ends_with("\r\n") ? 2 : 0);
    const std::string zone(content.substr(begin, end - begin));
    // An entry's text runs from after its tab up to the CR LF that starts the next entry, so any
    // line breaks inside a multi-line entry stay in its text.
    static const std::regex entry("\r\n\\[([0-9]+)\\]\t");
    RawZone entries;
    std::sregex_iterator it(zone.begin(), zone.end(), entry), last;
    for (; it != last; ++it) {
        const auto next = std::next(it);
        const size_t textStart = static_cast<size_t>(it->position() + it->length());
        const size_t textEnd = next == last ? zone.size() : static_cast<size_t>(next->position());
        const int id = std::stoi((*it)[1]);
        // emplace keeps the first text for a repeated id and records the repeat as a fault instead
        // of overwriting.
        if (!entries.emplace(id, zone.substr(textStart, textEnd - textStart)).second)
            faults.push_back(std::string(header) + " id " + std::to_string(id) + " twice");
    }
    return entries;
}

// Gives every match of the pattern in text order, which the order-sensitive comparisons below rely
// on.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), last; it != last; ++it)
        found.push_back(it->str());
    return found;
}

std::vector<std::string> Sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// Advances one character past each hit, so overlapping hits count: "aa" occurs twice in "aaa".
size_t Count(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Wraps the items in parentheses, space-separated, for fault messages: {"2","5"} gives "(2 5)" and
// no items give "()".
std::string Joined(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : " ") + item;
    return "(" + joined + ")";
}

// Entries whose English text is a template or format that every language keeps as it is.
bool KeptAsIs(std::string_view english) {
    // The prefixes are compared with the escapes exactly as written in the resource text, where a
    // line break template appears as escaped characters and not as a real CR LF.
    return english.starts_with("\\\\r\\\\n") || english.starts_with("[#") ||
           english.starts_with("yyyy.");
}

// An identical translation counts as untranslated only when the English has at least three words
// of three or more letters. "Status" kept as "Status" therefore passes.
bool LooksUntranslated(const std::string& english, const std::string& translated) {
    static const std::regex word("[A-Za-z]{3,}");
    return translated == english && !KeptAsIs(english) && Matches(english, word).size() >= 3;
}

// Checks the decoded text, so invalid UTF-8 shows up as a replacement character. A CR counts as a
// line end only when followed by LF, and an LF only when preceded by CR, so a lone CR or LF is
// reported as a control character. Only the first control character is reported.
std::vector<std::string> StrayCharacters(const std::string& utf8) {
    std::vector<std::string> faults;
    const Text text = Utf8ToText(utf8);
    if (text.find(u'\uFFFD') != Text::npos) faults.push_back("replacement character");
    if (text.find(u'\uFEFF') != Text::npos) faults.push_back("byte-order mark");
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool lineEnd = (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ||
                             (c == u'\n' && i > 0 && text[i - 1] == u'\r');
        if (c < 0x20 && c != u'\t' && !lineEnd) {
            faults.push_back("control character " + std::to_string(int(c)));
            break;
        }
    }
    // Flags HTML-like tags, character entities, a zone header inside an entry, and double
    // asterisks.
    static const std::regex markup("<[A-Za-z/!][^>]*>|&#?[A-Za-z0-9]+;|\\[Zone_|\\*\\*");
    if (std::regex_search(utf8, markup)) faults.push_back("markup");
    return faults;
}

// What differs between an English entry and its translation, as the zone holds both.
std::vector<std::string> EntryFaults(const std::string& english, const std::string& translated) {
    // Format directives and escapes are compared in order, because swapping "%s" and "%ld" would
    // change which argument each takes. Hash words and bracketed words are compared sorted,
    // because a language may move them within the sentence.
    static const std::regex directive(
        "%[-+#0]*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcspn%]");
    static const std::regex hashWord("#[A-Za-z]+");
    static const std::regex bracketWord("\\[[^\\[\\]\\s]+\\]");
    static const std::regex escape(R"(\\\\[rnt]|\\[rnt"'])");
    std::vector<std::string> faults;
    // A blank translation returns at once with the single fault "blank"; no other check runs.
    if (IsBlankText(Utf8ToText(translated))) return {"blank"};
    auto compare = [&](const char* what, const std::vector<std::string>& want,
                       const std::vector<std::string>& got) {
        if (want != got)
            faults.push_back(std::string(what) + " " + Joined(got) + " instead of " + Joined(want));
    };
    compare("format directives", Matches(english, directive), Matches(translated, directive));
    compare("# words", Sorted(Matches(english, hashWord)), Sorted(Matches(translated, hashWord)));
    compare("bracketed words", Sorted(Matches(english, bracketWord)),
            Sorted(Matches(translated, bracketWord)));
    compare("escapes", Matches(english, escape), Matches(translated, escape));
    // Counts real CR LF pairs in the stored text, separately from the escaped ones that the escape
    // comparison handles.
    if (Count(english, "\r\n") != Count(translated, "\r\n")) faults.push_back("line breaks");
    if (Count(english, "|") != Count(translated, "|")) faults.push_back("| separators");
    // Numbers stay (a caption such as "2 sessions" has its number replaced); a language may
    // write more of them, as digits for words.
    static const std::regex number("[0-9]+");
    std::vector<std::string> missing;
    // The difference of two sorted lists works as a multiset difference. English "2 of 2" against
    // a translation holding one "2" reports "(2)" missing, while numbers only the translation has
    // are ignored.
    std::ranges::set_difference(Sorted(Matches(english, number)),
                                Sorted(Matches(translated, number)), std::back_inserter(missing));
    if (!missing.empty()) faults.push_back("numbers missing " + Joined(missing));
    for (std::string& stray : StrayCharacters(translated)) faults.push_back(std::move(stray));
    if (LooksUntranslated(english, translated)) faults.push_back("untranslated");
    return faults;
}

struct Table {
    const char* name;
    int resourceId;
    // Example: the program table allows the translation credit id in a translation, though its
    // English entry is empty.
    std::set<int> extraIds;  // ids a translation may hold that English leaves empty
};

const Table kTables[] = {
    {"program", kProgramStringsResource, {static_cast<int>(ProgramText::TranslationCredit)}},
    {"general", kGeneralStringsResource, {}},
};

// Every language code the chooser offers, except English, which is the reference.
std::vector<TextView> TranslatedCodes() {
    std::vector<TextView> codes;
    for (TextView code : LanguageCodes())
        if (code != u"en") codes.push_back(code);
    return codes;
}

std::string Utf8(TextView text) { return TextToUtf8(text); }

TEST(TranslationChecks, CatchEachKindOfDamage) {
    const std::string english =
        "Install version #ProgVersion of #ProgName at [LocalAddressAndPort]?\\r\\nError %s: %ld";
    const std::string good =
        "#ProgName in Version #ProgVersion an [LocalAddressAndPort] installieren?\\r\\nFehler %s: "
        "%ld";
    // The good translation reorders the hash words and the bracketed word, and still has no
    // faults.
    EXPECT_EQ(EntryFaults(english, good), std::vector<std::string>());
    const std::pair<std::string, std::string> damaged[] = {
        {"format directives", "#ProgName #ProgVersion [LocalAddressAndPort]?\\r\\nFehler %ld: %s"},
        {"format directives", "#ProgName #ProgVersion [LocalAddressAndPort]?\\r\\nFehler %s"},
        {"# words", "#ProgNameAndVersion [LocalAddressAndPort]?\\r\\nFehler %s: %ld"},
        {"# words", "Quillmark Ferrox #ProgVersion [LocalAddressAndPort]?\\r\\nFehler %s: %ld"},
        {"bracketed words", "#ProgName #ProgVersion [LokaleAdresse]?\\r\\nFehler %s: %ld"},
        {"escapes", "#ProgName #ProgVersion [LocalAddressAndPort]?\r\nFehler %s: %ld"},
        {"escapes", "#ProgName #ProgVersion [LocalAddressAndPort]?\\\\r\\\\nFehler %s: %ld"},
        {"blank", " \t"},
        {"replacement character",
         "#ProgName #ProgVersion [LocalAddressAndPort]?\\r\\nFehl\xEF\xBF\xBD %s: %ld"},
        {"markup", "#ProgName #ProgVersion <b>[LocalAddressAndPort]</b>?\\r\\nFehler %s: %ld"},
        {"markup", "#ProgName #ProgVersion [LocalAddressAndPort]?\\r\\nFehler&nbsp;%s: %ld"},
        {"untranslated", english},
    };
    // Each damaged text only has to produce a fault starting with the expected kind; further
    // faults from the same damage are allowed.
    for (const auto& [fault, translated] : damaged) {
        const std::vector<std::string> faults = EntryFaults(english, translated);
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                                [&](const std::string& f) { return f.starts_with(fault); }))
            << fault << " not found in " << translated;
    }
    EXPECT_EQ(EntryFaults("Okay|Cancel", "OK"), std::vector<std::string>{"| separators"});
    EXPECT_EQ(EntryFaults("One\r\nTwo", "Eins Zwei"), std::vector<std::string>{"line breaks"});
    EXPECT_EQ(EntryFaults("2 sessions", "Sitzungen"),
              std::vector<std::string>{"numbers missing (2)"});
    // A number written as a digit where the English used a word is accepted, since only numbers
    // missing from the English side are faults.
    EXPECT_EQ(EntryFaults("in two digits", "2\u6841"), std::vector<std::string>());
    EXPECT_EQ(EntryFaults("Status", "Status"), std::vector<std::string>());
    // A kept-as-is template copied unchanged is not flagged as untranslated.
    EXPECT_EQ(EntryFaults("\\\\r\\\\n[#DAT]\t#E", "\\\\r\\\\n[#DAT]\t#E"),
              std::vector<std::string>());
}

// Every zone of every language the resources hold, against English.
class TranslatedTablesTest : public testing::Test {
  protected:
    // Each language present in either resource, by code.
    static std::vector<TextView> PresentCodes() {
        // The inner break stops after the first table that holds the language's zone, so each code
        // is listed once.
        std::vector<TextView> present;
        for (TextView code : TranslatedCodes()) {
            for (const Table& table : kTables) {
                if (ResourceBytes(table.resourceId).find(ZoneHeader(Utf8(code)) + "\r\n") !=
                    std::string_view::npos) {
                    present.push_back(code);
                    break;
                }
            }
        }
        return present;
    }
};

// No language of the chooser is left half English.
TEST_F(TranslatedTablesTest, EveryLanguageHasBothTables) {
    for (TextView code : TranslatedCodes()) {
        for (const Table& table : kTables) {
            std::vector<std::string> faults;
            // ReadRawZone gives an empty optional when the zone header is absent, so this fails
            // for each missing zone.
            EXPECT_TRUE(
                ReadRawZone(ResourceBytes(table.resourceId), ZoneHeader(Utf8(code)), faults))
                << Utf8(code) << " has no " << table.name << " zone";
        }
    }
}

TEST_F(TranslatedTablesTest, EveryEnglishEntryIsTranslatedWithItsPlaceholders) {
    for (const Table& table : kTables) {
        std::vector<std::string> faults;
        const std::string_view content = ResourceBytes(table.resourceId);
        // The English zone must exist; each other language's entries are measured against it.
        const RawZone english = *ReadRawZone(content, "[Zone_EN]", faults);
        for (TextView code : PresentCodes()) {
            const std::string where = Utf8(code) + " " + table.name + " ";
            const auto zone = ReadRawZone(content, ZoneHeader(Utf8(code)), faults);
            if (!zone) continue;
            for (const auto& [id, text] : english) {
                const auto found = zone->find(id);
                if (found == zone->end()) {
                    faults.push_back(where + std::to_string(id) + ": missing");
                    continue;
                }
                for (const std::string& fault : EntryFaults(text, found->second))
                    faults.push_back(where + std::to_string(id) + ": " + fault);
            }
            // Ids the translation holds but English does not are faults unless the table allows
            // them. Their text is still checked for stray characters.
            for (const auto& [id, text] : *zone) {
                if (english.contains(id)) continue;
                if (!table.extraIds.contains(id))
                    faults.push_back(where + std::to_string(id) + ": not an English id");
                for (const std::string& fault : StrayCharacters(text))
                    faults.push_back(where + std::to_string(id) + ": " + fault);
            }
        }
        // Faults are collected first and then reported one failure each, so a single run lists
        // every problem in the table.
        for (const std::string& fault : faults) ADD_FAILURE() << fault;
    }
}

// The program's parser must find exactly the entries the files were written with: a
// continuation line that starts with "[" would cut an entry short.
TEST_F(TranslatedTablesTest, TheProgramsParserReadsEveryEntryAsWritten) {
    for (const Table& table : kTables) {
        const std::string_view content = ResourceBytes(table.resourceId);
        // The parser reads the whole resource decoded and with normalized line ends, while the raw
        // reader works on the undecoded bytes.
        const Text wide = NormalizeLineEnds(Utf8ToText(content));
        for (TextView code : PresentCodes()) {
            std::vector<std::string> faults;
            const auto zone = ReadRawZone(content, ZoneHeader(Utf8(code)), faults);
            if (!zone) continue;
            // A fresh table set for each language, so ids parsed for one language cannot satisfy
            // another's checks.
            StringTableSet parsed;
            FillTableFromZone(parsed.program, wide, Utf8ToText(ZoneHeader(Utf8(code))));
            for (const auto& [id, text] : *zone) {
                // The parser's entry must equal the raw text after the zone replacements it
                // applies.
                EXPECT_EQ(Utf8(parsed.program[size_t(id)]),
                          Utf8(ApplyZoneReplacements(Utf8ToText(text))))
                    << Utf8(code) << " " << table.name << " " << id;
            }
            // Equal counts of non-empty parsed entries and raw entries show the parser neither
            // split one entry into two nor lost one.
            const auto entries = std::count_if(parsed.program.begin(), parsed.program.end(),
                                               [](const Text& t) { return !t.empty(); });
            EXPECT_EQ(size_t(entries), zone->size()) << Utf8(code) << " " << table.name;
        }
    }
}

}  // namespace
}  // namespace qf
