/*
 * Builds older binary settings files item by item and checks that LoadSettingsContent reads each
 * item into the settings and engine state, or reports why it stopped. Build writes one fixed
 * layout from the fields of LegacyFile, so each test changes only what it is about: version,
 * string width, product name, note bytes, counts or limits. The fixture applies load-time defaults
 * before every load, so any item a file lacks shows its default afterwards.
 */
#include "config/legacy_settings.h"

#include <gtest/gtest.h>

#include "config/pfo_limits.h"
#include "net/address.h"
#include "settings_fixture.h"

namespace qf {
namespace {

// Writes the items of an older binary settings file in their order.
class LegacyFileWriter {
  public:
    // Every file starts with the same 16 bytes, written before any item.
    explicit LegacyFileWriter(bool wideStrings) : wide_(wideStrings) {
        bytes_ =
            std::string("\x3A\x0C\x1F\x6B\x27\x5D\x8B\x4E\x9A\x40\x2C\x7E\x51\xD3\xB8\x40", 16);
    }
    // Integers are little-endian, with byte index holding bits 8*index and up, and size picks 1, 2
    // or 4 bytes. Port 7001 (0x1B59) is written as 0x59 0x1B.
    LegacyFileWriter& Integer(uint32_t value, int size = 4) {
        for (int index = 0; index < size; ++index)
            bytes_ += static_cast<char>(value >> (8 * index) & 0xFF);
        return *this;
    }
    LegacyFileWriter& Byte(uint8_t value) { return Integer(value, 1); }
    LegacyFileWriter& Port(uint16_t value) { return Integer(value, 2); }
    LegacyFileWriter& Zeros(size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    // Eight-bit strings are given as their bytes; wide ones are written as UTF-16.
    LegacyFileWriter& String(const std::string& text) {
        // The length prefix counts stored bytes, so a wide string of n UTF-16 units is prefixed
        // with 2n.
        const std::string stored = wide_ ? Utf16(Utf8ToText(text)) : text;
        Integer(static_cast<uint32_t>(stored.size()));
        bytes_ += stored;
        return *this;
    }
    LegacyFileWriter& Addresses(std::initializer_list<std::array<uint8_t, 4>> addresses) {
        // The prefix counts bytes at four per IPv4 address, so two addresses give 8 and an empty
        // list gives 0.
        Integer(static_cast<uint32_t>(addresses.size() * 4));
        for (const auto& address : addresses)
            bytes_.append(reinterpret_cast<const char*>(address.data()), 4);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

  private:
    static std::string Utf16(TextView text) {
        // This is the text-settings encoding of the string minus its first two bytes.
        return testing_support::SettingsBytes(text).substr(2);
    }

    bool wide_;
    std::string bytes_;
};

// The defaults describe a complete version 1.1 file with two PFOs; tests override single fields
// with designated initializers.
struct LegacyFile {
    uint32_t major = 1, minor = 1;
    bool wide = false;
    std::string product = "Quillmark Ferrox";
    std::string note = "caf\xC3\xA9";  // valid UTF-8
    uint32_t pfos = 2;
    int32_t maxSessions = 20, udpSessionTimeout = 30000, dtfipInterval = 500;
};

std::string Build(const LegacyFile& shape) {
    LegacyFileWriter file(shape.wide);
    // Any version above 1.0 counts as newer, which means 20 columns and the dynamic-filter and
    // note items per PFO.
    const bool newer = shape.major > 1 || (shape.major == 1 && shape.minor > 0);
    file.String(shape.product).Integer(shape.major).Integer(shape.minor).Zeros(16);
    file.Integer(1).Byte(0).String("unused");  // old language 1: German
    // These are the window position and then the state. uint32_t(-20) writes the two's-complement
    // bytes, which the loader reads back as -20.
    file.Integer(uint32_t(-20)).Integer(30).Integer(800).Integer(600).Integer(1);
    const int columns = newer ? 20 : 6;
    for (int column = 0; column < columns; ++column)
        file.Integer(static_cast<uint32_t>(column + 100));  // orders
    for (int column = 0; column < columns; ++column)
        file.Integer(static_cast<uint32_t>(column + 200));  // widths
    file.Integer(shape.pfos);
    for (uint32_t index = 0; index < shape.pfos; ++index) {
        file.Byte(1).Integer(17).Byte(1).Byte(0).String("");
        // The port rises by one per PFO (7001, 7002, ...), so each PFO and its place in the file
        // can be identified.
        file.Byte(192).Byte(168).Byte(0).Byte(2).Port(uint16_t(7001 + index)).String("10.0.0.8");
        file.Port(53).Integer(uint32_t(shape.maxSessions));
        file.Integer(uint32_t(shape.udpSessionTimeout)).Byte(1).Byte(1);
        // The accept list holds one range and the reject list is empty. The loader keeps reject as
        // null and ends the accept list with an entry whose low bound is empty.
        file.Addresses({{10, 0, 0, 0}, {10, 0, 0, 255}}).Addresses({});
        // A version 1.0 PFO ends here.
        if (!newer) continue;
        file.Byte(1).String("/var/filter.txt").Integer(uint32_t(shape.dtfipInterval));
        file.Byte(1).String(shape.note);
    }
    file.String("0.0.0.0").String("example.net").Byte(1).Byte(0).Byte(1).Port(81).Port(82);
    file.Integer(50).Integer(4000);
    file.Byte(1).Byte(0).Byte(1).Byte(0).Byte(1);
    file.String("host").String("1.0.0.0").String("2.0.0.0").String("3.0.0.0").String("4.0.0.0");
    // The old percent templates are converted on load: "%Y-%MY-%D" becomes "yyyy-MM-dd", and "%DAT
    // %E" becomes "\\r\\n#DAT #E".
    file.Zeros(5).Byte(1).String("%Y-%MY-%D").String("/var/log/x.txt").String("%DAT %E");
    file.Integer(9).String("/srv/profiles").String("/srv/logs").Zeros(4);
    file.Byte(1).Byte(1).Byte(0).Byte(1);
    file.String("/srv/strings.txt").String("/srv/dtfip").Integer(0).Integer(5);
    file.Byte(1).Byte(0).Byte(0);
    return file.bytes();
}

class LegacySettingsTest : public testing_support::SettingsTest {
  protected:
    SettingsLoadResult LoadBytes(const std::string& bytes) {
        // Defaults are reapplied before every load, so a short or refused file leaves known
        // values, such as the default remote host checked after a cut.
        ApplyLoadTimeDefaults(settings, engine, texts);
        return LoadSettingsContent(bytes, settings, engine, texts, options, prompts);
    }
    // at() throws for a missing index, so an absent PFO fails the test instead of reading past the
    // list.
    const PFO& PFOAt(size_t index) { return *engine.pfos.Snapshot().at(index); }
};

TEST_F(LegacySettingsTest, ReadsEveryItemOfAFileOfVersion1_1) {
    // A PFO made before loading makes the later count of 2 prove that the list is emptied first.
    engine.pfos.CreateAndAppend(engine);
    EXPECT_EQ(LoadBytes(Build({})), SettingsLoadResult::Applied);
    EXPECT_TRUE(prompts.shown.empty());
    // The old language item 1 is read as choice 3.
    EXPECT_EQ(settings.LanguageChoice, 3);
    EXPECT_EQ(settings.WindowPosition.Left, -20);
    EXPECT_EQ(settings.WindowPosition.Bottom, 600);
    EXPECT_EQ(settings.WindowState, 1u);
    EXPECT_EQ(settings.Columns[16].Order, 116);
    EXPECT_EQ(settings.Columns[16].Width, 216);
    EXPECT_EQ(settings.Columns[16].WidthExpanded, 85) << "not in the file";

    ASSERT_EQ(engine.pfos.Count(), 2) << "the list is emptied first";
    const PFO& pfo = PFOAt(0);
    EXPECT_TRUE(pfo.config.Bounce);
    EXPECT_EQ(pfo.config.protocol, Protocol::UDP);
    EXPECT_TRUE(pfo.Enabled);
    EXPECT_EQ(pfo.config.LocalIP, u"192.168.0.2") << "the address stands in for a blank interface";
    EXPECT_EQ(pfo.config.LocalPort, 7001);
    EXPECT_EQ(pfo.config.RemoteHost, u"10.0.0.8");
    EXPECT_EQ(pfo.config.RemotePort, 53);
    EXPECT_EQ(pfo.config.MaxSessions, 20);
    EXPECT_EQ(pfo.config.UDPSessionTimeout, 30000);
    EXPECT_TRUE(pfo.config.ForwardICMPForUDP && pfo.config.EnableIPFilter &&
                pfo.config.EnableDTFIPFilter);
    ASSERT_NE(pfo.filters.AcceptRanges, nullptr);
    EXPECT_EQ(FormatAddress((*pfo.filters.AcceptRanges)[0].high), u"10.0.0.255");
    EXPECT_TRUE((*pfo.filters.AcceptRanges)[1].low.isEmpty());
    EXPECT_EQ(pfo.filters.RejectRanges, nullptr);
    EXPECT_EQ(pfo.config.DTFIPFilePath, u"/var/filter.txt");
    EXPECT_EQ(pfo.config.DTFIPInterval, 500);
    EXPECT_TRUE(pfo.config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate);
    EXPECT_EQ(pfo.config.Note, u"caf\u00E9");
    EXPECT_EQ(PFOAt(1).config.LocalPort, 7002);

    EXPECT_EQ(engine.defaults.LocalIP, u"0.0.0.0");
    EXPECT_EQ(engine.defaults.RemoteHost, u"example.net");
    EXPECT_TRUE(engine.defaults.CheckBounce);
    EXPECT_FALSE(engine.defaults.CheckTCP);
    EXPECT_EQ(engine.defaults.RemotePort, 82);
    EXPECT_EQ(engine.defaults.UDPSessionTimeout, 4000);
    EXPECT_TRUE(engine.defaults.ForwardICMPForUDP);
    EXPECT_TRUE(settings.Minimization.SystemTrayIconEnabled);
    EXPECT_FALSE(settings.DataFormatBitsPerSecond);
    EXPECT_EQ(settings.PFOFilterDialog.SourceIPMustNotBeTo, u"4.0.0.0");

    EXPECT_TRUE(settings.AutoLog.Enabled);
    EXPECT_EQ(settings.DateAndTimeParameters, u"yyyy-MM-dd");
    EXPECT_EQ(settings.AutoLog.LogEntryParameters, u"\\r\\n#DAT #E");
    EXPECT_EQ(settings.AutoLog.UpdateInterval, 9);
    EXPECT_EQ(settings.PFOFilterDialog.DefaultFolder, u"/srv/profiles");
    EXPECT_TRUE(settings.AutoLog.NoLogBadIP);
    EXPECT_TRUE(settings.Minimization.HasBeforeMinimized);
    EXPECT_EQ(settings.LanguageStringsFilePath, u"/srv/strings.txt");
    EXPECT_EQ(settings.DTFIPFilterDefaultFolder, u"/srv/dtfip");
    EXPECT_EQ(settings.SortFromColumn, 5);
    EXPECT_TRUE(settings.RequestForCommentsShowOnExit);
}

// Columns past the sixth are not in a 1.0 file and keep 0, and the PFO count still matches without
// the dynamic-filter items.
TEST_F(LegacySettingsTest, Version1_0HasSixColumnsAndNoDynamicFilterFields) {
    LoadBytes(Build({.major = 1, .minor = 0}));
    EXPECT_EQ(settings.Columns[5].Width, 205);
    EXPECT_EQ(settings.Columns[6].Width, 0) << "the compact default";
    ASSERT_EQ(engine.pfos.Count(), 2);
    EXPECT_FALSE(PFOAt(0).config.EnableDTFIPFilter);
    EXPECT_EQ(settings.SortFromColumn, 5);
}

// A product name stored as UTF-16 switches every later string to UTF-16, including the defaults
// and each PFO's note.
TEST_F(LegacySettingsTest, AProductNameInUTF16MakesEveryStringUTF16) {
    LoadBytes(Build({.wide = true}));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(engine.defaults.RemoteHost, u"example.net");
    EXPECT_EQ(PFOAt(0).config.Note, u"caf\u00E9");
}

// Note bytes that are not valid UTF-8 are decoded as Windows-1252 instead.
TEST_F(LegacySettingsTest, EightBitTextThatIsNotUTF8IsWindows1252) {
    LoadBytes(Build({.note = "50\x80 \xE9"}));
    EXPECT_EQ(PFOAt(0).config.Note, u"50\u20AC \u00E9");
}

// A foreign file raises one prompt and applies nothing: the existing PFO and language choice 0
// stay.
TEST_F(LegacySettingsTest, AnotherProductsFileIsForeign) {
    engine.pfos.CreateAndAppend(engine);
    EXPECT_EQ(LoadBytes(Build({.product = "Other Forwarder"})), SettingsLoadResult::Foreign);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].ends_with(u"Default settings will be used."));
    EXPECT_EQ(engine.pfos.Count(), 1);
    EXPECT_EQ(settings.LanguageChoice, 0);
}

TEST_F(LegacySettingsTest, ReadingStopsQuietlyAtTheFirstIncompleteItem) {
    const std::string whole = Build({});
    // Cut at the second PFO's port (7002): the first PFO stays, the second and all later
    // items do not.
    const size_t secondPort = whole.find(std::string("\x5A\x1B", 2));
    ASSERT_NE(secondPort, std::string::npos);
    // Kept aside before a save, since most of it was not applied.
    EXPECT_EQ(LoadBytes(whole.substr(0, secondPort)), SettingsLoadResult::Damaged);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(settings.WindowPosition.Left, -20);
    ASSERT_EQ(engine.pfos.Count(), 1);
    EXPECT_EQ(engine.defaults.RemoteHost, u"www.example.com");
    // Every other cut is read without harm as well.
    for (size_t length = 16; length < whole.size(); length += 7)
        EXPECT_TRUE(MustKeepAside(LoadBytes(whole.substr(0, length)))) << length;
}

// Numbers that wrap or mean weeks are kept in range; a list longer than any real one is read
// up to the most PFOs a list holds, and the file is to be kept aside.
TEST_F(LegacySettingsTest, NumbersAreKeptInRangeAndTheListIsCapped) {
    // A max-sessions value of -1 is read as 0, while a timeout of 5 and an interval of -1 are
    // raised to their minimums. The file still counts as Applied.
    EXPECT_EQ(LoadBytes(Build({.maxSessions = -1, .udpSessionTimeout = 5, .dtfipInterval = -1})),
              SettingsLoadResult::Applied);
    ASSERT_EQ(engine.pfos.Count(), 2);
    EXPECT_EQ(PFOAt(1).config.MaxSessions, 0);
    EXPECT_EQ(PFOAt(1).config.UDPSessionTimeout, kMinUDPSessionTimeout);
    EXPECT_EQ(PFOAt(1).config.DTFIPInterval, kMinDTFIPInterval);

    // With one PFO more than the limit, the first kMaxPFOs are kept, the last carrying port 7001 +
    // kMaxPFOs - 1, and the result says TooManyPFOs.
    EXPECT_EQ(LoadBytes(Build({.pfos = uint32_t(kMaxPFOs) + 1})), SettingsLoadResult::TooManyPFOs);
    EXPECT_EQ(engine.pfos.Count(), kMaxPFOs);
    EXPECT_EQ(PFOAt(kMaxPFOs - 1).config.LocalPort, 7001 + kMaxPFOs - 1);
}

TEST_F(LegacySettingsTest, ANewerFileAsksUnlessTheCallerGaveThePath) {
    // Version 2.1 asks first. The prompt answer gives NewerDeclined and no PFO is loaded. With
    // explicitPath set, the question is skipped and the file loads.
    EXPECT_EQ(LoadBytes(Build({.major = 2, .minor = 1})), SettingsLoadResult::NewerDeclined);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].ends_with(u"Should I attempt to load it?"));
    EXPECT_EQ(engine.pfos.Count(), 0);

    prompts.shown.clear();
    options.explicitPath = true;
    LoadBytes(Build({.major = 2, .minor = 1}));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(engine.pfos.Count(), 2);
}

// When the command line chose the language, the choice and the strings file path are left as they
// were. Reading goes on past them, so SortFromColumn is still loaded.
TEST_F(LegacySettingsTest, LanguageItemsAreSkippedWhenTheCommandLineChoseTheLanguage) {
    options.languageGiven = true;
    settings.LanguageChoice = 7;
    LoadBytes(Build({}));
    EXPECT_EQ(settings.LanguageChoice, 7);
    EXPECT_EQ(settings.LanguageStringsFilePath, u"");
    EXPECT_EQ(settings.SortFromColumn, 5);
}

}  // namespace
}  // namespace qf
