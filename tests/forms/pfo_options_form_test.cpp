/*
 * Tests the port-forward options dialog in two layers. The first is the free functions over
 * PFOOptionsValues: ordered checks with their messages, writing into a PFOConfig and reading back,
 * destination rows, number parsing, control enabling and the advanced caption. The second is
 * PFOOptionsForm, whose Okay runs those checks, asks about unresolvable addresses through
 * OptionsPrompts and writes its target. A new PFO is written directly and its values become the
 * engine defaults. An edit fills a separate copy that ApplyEdit later has a worker copy onto each
 * selected PFO. Messages are compared in their English words, so all tests share one lazily built
 * English catalog.
 */
#include "forms/pfo_options_form.h"

#include <gtest/gtest.h>

#include "app/language_loader.h"
#include "engine/engine_fixture.h"
#include "forms/advanced_options_form.h"
#include "forms/pfo_options_commit.h"
#include "resources/text_resources.h"

namespace qf {
namespace {

// The English tables, as every message is checked in its words.
struct EnglishTexts {
    EnglishTexts() { loader.LoadLanguageTables({}); }
    TextCatalog texts;
    // Declared after texts, because members are built in declaration order and the loader is
    // handed that catalog.
    LanguageLoader loader{texts, TextResource, ProcessPathContext(u"/"), {}};
};

// A function-local static builds the tables once on first use, and every test shares them.
const TextCatalog& English() {
    static EnglishTexts english;
    return english.texts;
}

// Shared by the cases that put a control character into an address field.
constexpr const char16_t* kControlRefusal =
    u"The text contains control characters that are not allowed here.";
constexpr const char16_t* kNoRemoteHost =
    u"A remote host address must be entered, or the client's IP address used (bounce).";

// A UDP value set that passes every check, so each case changes only what it tests.
PFOOptionsValues ValidUDP() {
    PFOOptionsValues values;
    values.protocol = Protocol::UDP;
    values.localIP = u"127.0.0.1";
    values.localPort = 5000;
    values.remoteHost = u"127.0.0.1";
    values.remotePort = 6000;
    values.maxSessions = 10;
    values.udpSessionTimeout = 60000;
    return values;
}

// Each case changes the valid set and expects the first failing check's field and message, or no
// problem when the field is empty. The paired cases fix the order: session count comes before the
// local port, and ports come before control characters in addresses.
TEST(PFOOptionsValuesTest, ChecksComeInOrderWithTheirMessages) {
    struct Case {
        const char* name;
        // Captureless lambdas in the table convert to this function pointer.
        void (*change)(PFOOptionsValues&);
        std::optional<FieldRef> field;
        const char16_t* message;
    };
    const Case cases[] = {
        {"valid", [](PFOOptionsValues&) {}, std::nullopt, u""},
        {"sessions 0", [](PFOOptionsValues& v) { v.maxSessions = 0; },
         FieldRef{OptionsField::MaxSessions}, u"Maximum simultaneous sessions must not be zero."},
        {"sessions 1", [](PFOOptionsValues& v) { v.maxSessions = 1; }, std::nullopt, u""},
        {"sessions before port",
         [](PFOOptionsValues& v) {
             // A negative count gets the same message as zero and is reported before the bad local
             // port.
             v.maxSessions = -3;
             v.localPort = 0;
         },
         FieldRef{OptionsField::MaxSessions}, u"Maximum simultaneous sessions must not be zero."},
        {"udp time-out 999", [](PFOOptionsValues& v) { v.udpSessionTimeout = 999; },
         FieldRef{OptionsField::UDPSessionTimeout},
         u"Minimum valid UDP session inactivity timeout is 1000."},
        {"tcp time-out 5",
         [](PFOOptionsValues& v) {
             // The time-out is checked only for UDP, so 5 passes for TCP.
             v.protocol = Protocol::TCP;
             v.udpSessionTimeout = 5;
         },
         std::nullopt, u""},
        {"local port 0", [](PFOOptionsValues& v) { v.localPort = 0; },
         FieldRef{OptionsField::LocalPort}, u"The local port must be between 1 and 65535."},
        {"local port 70000", [](PFOOptionsValues& v) { v.localPort = 70000; },
         FieldRef{OptionsField::LocalPort}, u"The local port must be between 1 and 65535."},
        {"OL port 0", [](PFOOptionsValues& v) { v.olPort = 0; }, std::nullopt, u""},
        {"OL port -1", [](PFOOptionsValues& v) { v.olPort = -1; }, FieldRef{OptionsField::OLPort},
         u"The Outbound-Local (OL) port must be between 0 and 65535."},
        {"OL port 65536", [](PFOOptionsValues& v) { v.olPort = 65536; },
         FieldRef{OptionsField::OLPort},
         u"The Outbound-Local (OL) port must be between 0 and 65535."},
        {"remote port 0", [](PFOOptionsValues& v) { v.remotePort = 0; },
         FieldRef{OptionsField::RemotePort}, u"The remote port must be between 1 and 65535."},
        {"destination port",
         [](PFOOptionsValues& v) {
             // Row 1's port is out of range, so the focus names row 1 of the destination ports.
             v.destinations = {{u"10.0.0.1", 53}, {u"10.0.0.2", 70000}};
         },
         FieldRef{OptionsField::DestinationPort, 1},
         u"The remote port must be between 1 and 65535."},
        {"empty destination row",
         [](PFOOptionsValues& v) {
             // A row with only a blank host still has its port checked. Dropping empty rows
             // happens only when writing.
             v.destinations = {{u"10.0.0.1", 53}, {u" ", 0}};
         },
         FieldRef{OptionsField::DestinationPort, 1},
         u"The remote port must be between 1 and 65535."},
        {"destination without port",
         [](PFOOptionsValues& v) {
             v.destinations = {{u"10.0.0.1", 0}};
         },
         FieldRef{OptionsField::DestinationPort, 0},
         u"The remote port must be between 1 and 65535."},
        {"tcp time-out no number",
         [](PFOOptionsValues& v) {
             v.protocol = Protocol::TCP;
             // Unlike the real value 5, an unreadable time-out is refused even for TCP, with the
             // UDP message.
             v.udpSessionTimeout = kUnreadableNumber;
         },
         FieldRef{OptionsField::UDPSessionTimeout},
         u"Minimum valid UDP session inactivity timeout is 1000."},
        {"OL port no number", [](PFOOptionsValues& v) { v.olPort = kUnreadableNumber; },
         FieldRef{OptionsField::OLPort},
         u"The Outbound-Local (OL) port must be between 0 and 65535."},
        {"destination port no number",
         [](PFOOptionsValues& v) {
             // An unreadable port in an empty row still gets the port range message.
             v.destinations = {{u"", kUnreadableNumber}};
         },
         FieldRef{OptionsField::DestinationPort, 0},
         u"The remote port must be between 1 and 65535."},
        {"local address tab", [](PFOOptionsValues& v) { v.localIP = u"127.0.0.1\t"; },
         FieldRef{OptionsField::LocalIP}, kControlRefusal},
        {"OL address line break",
         [](PFOOptionsValues& v) { v.olAddress = u"x\r\nWebInterface.AllowedHostNames\tevil"; },
         FieldRef{OptionsField::OLAddress}, kControlRefusal},
        {"remote host escape", [](PFOOptionsValues& v) { v.remoteHost = u"a\x1b[2J"; },
         FieldRef{OptionsField::RemoteHost}, kControlRefusal},
        {"remote host with bounce still checked",
         [](PFOOptionsValues& v) {
             // Bounce removes the need for a remote host but not the control-character check on
             // it.
             v.bounce = true;
             v.remoteHost = u"a\x7f";
         },
         FieldRef{OptionsField::RemoteHost}, kControlRefusal},
        {"destination host NUL",
         [](PFOOptionsValues& v) {
             // The host of row 1 carries a NUL, which the explicit length of 2 keeps in the Text.
             v.destinations = {{u"10.0.0.1", 53}, {Text(u"b\0", 2), 54}};
         },
         FieldRef{OptionsField::DestinationHost, 1}, kControlRefusal},
        {"ports before addresses",
         [](PFOOptionsValues& v) {
             // Both fields are bad and the port message wins.
             v.localIP = u"\n";
             v.remotePort = 0;
         },
         FieldRef{OptionsField::RemotePort}, u"The remote port must be between 1 and 65535."},
        {"tcp without remote host",
         [](PFOOptionsValues& v) {
             v.protocol = Protocol::TCP;
             // A remote host made only of blanks counts as missing for TCP.
             v.remoteHost = u" ";
         },
         FieldRef{OptionsField::RemoteHost}, kNoRemoteHost},
        {"tcp bounce without remote host",
         [](PFOOptionsValues& v) {
             v.protocol = Protocol::TCP;
             v.bounce = true;
             // With bounce, TCP needs no remote host at all.
             v.remoteHost = u"";
         },
         std::nullopt, u""},
    };
    for (const Case& c : cases) {
        PFOOptionsValues values = ValidUDP();
        c.change(values);
        // Only the first problem comes back, or nothing when every check passes.
        const auto problem = CheckOptionsValues(values, English());
        ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.name;
        if (!problem) continue;
        EXPECT_EQ(problem->field, *c.field) << c.name;
        EXPECT_EQ(problem->message, Text(c.message)) << c.name;
    }
    EXPECT_EQ(InvalidValueTitle(English()), u"Invalid value specified");
}

// Writing strips the angle brackets and URL schemes from addresses and keeps only b from b"'?. It
// drops rows whose host is empty or blank, and leaves fields outside the dialog, such as Note,
// alone.
TEST(PFOOptionsValuesTest, WritingCleansAddressesAndDropsEmptyRows) {
    PFOOptionsValues values = ValidUDP();
    values.localIP = u"<127.0.0.1>";
    values.remoteHost = u"http://www.example.com";
    values.destinations = {
        {u"https://a.example", 53}, {u"", 0}, {u"10.0.0.3", 54}, {u"  ", 0}, {u"b\"'?", 55}};
    PFOConfig config;
    config.Note = u"kept";
    WriteOptionsValues(values, config);
    EXPECT_EQ(config.LocalIP, u"127.0.0.1");
    EXPECT_EQ(config.RemoteHost, u"www.example.com");
    // Five rows go in and two have no host, so three remain in their order.
    ASSERT_EQ(config.ExtraRemoteDestinations.size(), 3u);
    EXPECT_EQ(config.ExtraRemoteDestinations[0].host, u"a.example");
    EXPECT_EQ(config.ExtraRemoteDestinations[1].host, u"10.0.0.3");
    EXPECT_EQ(config.ExtraRemoteDestinations[1].port, 54);
    EXPECT_EQ(config.ExtraRemoteDestinations[2].host, u"b");
    EXPECT_EQ(config.protocol, Protocol::UDP);
    EXPECT_EQ(config.Note, u"kept");

    // What was written reads back as the same fields.
    const PFOOptionsValues read = OptionsValuesOf(config);
    // The UDP time-out also survives the round trip.
    EXPECT_EQ(read.remoteHost, u"www.example.com");
    EXPECT_EQ(read.destinations.size(), 3u);
    EXPECT_EQ(read.udpSessionTimeout, 60000);
}

// Removing row 1 of three closes the gap, and an index past the end fails. Adding succeeds only
// while fewer than kMaxDestinationRows rows exist.
TEST(PFOOptionsValuesTest, RowsAreAddedUpToTheLimitAndRemovedInPlace) {
    PFOOptionsValues values;
    values.destinations = {{u"a", 1}, {u"b", 2}, {u"c", 3}};
    ASSERT_TRUE(RemoveDestinationRow(values, 1));
    ASSERT_EQ(values.destinations.size(), 2u);
    EXPECT_EQ(values.destinations[0].host, u"a");
    EXPECT_EQ(values.destinations[1].host, u"c");
    // Only two rows remain, so index 2 no longer exists.
    EXPECT_FALSE(RemoveDestinationRow(values, 2));

    // One below the limit, so exactly one more row fits.
    values.destinations.resize(kMaxDestinationRows - 1);
    EXPECT_TRUE(AddDestinationRow(values));
    EXPECT_FALSE(AddDestinationRow(values));
    EXPECT_EQ(values.destinations.size(), kMaxDestinationRows);
}

// Blanks around the digits are allowed and empty or blank text reads as 0. Too many digits
// saturate to INT32_MAX. Signs, an exponent, inner blanks, letters or a line break give
// kUnreadableNumber, which the range checks above then refuse.
TEST(PFOOptionsValuesTest, NumberFieldsReadOnlyDigitsWithBlanksAround) {
    const std::pair<TextView, int32_t> cases[] = {
        {u"8080", 8080},
        {u" 8080\t", 8080},
        {u"", 0},
        {u"  ", 0},
        {u"0", 0},
        {u"99999999999", INT32_MAX},
        {u"1e3", kUnreadableNumber},
        {u"8o80", kUnreadableNumber},
        {u"80 80", kUnreadableNumber},
        {u"18-131", kUnreadableNumber},
        {u"-1", kUnreadableNumber},
        {u"+80", kUnreadableNumber},
        {u"abc", kUnreadableNumber},
        {u"80\r\nx", kUnreadableNumber},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadNumberField(text), expected) << TextToUtf8(text);
}

// The first flag follows not-bounce, the middle four follow UDP, and the last needs UDP without
// bounce. For example, UDP with bounce gives false, four trues, then false.
TEST(PFOOptionsValuesTest, EnablingFollowsProtocolAndBounce) {
    PFOOptionsValues values;
    values.protocol = Protocol::TCP;
    EXPECT_EQ(EnablingOf(values), (OptionsEnabling{true, false, false, false, false, false}));
    values.bounce = true;
    EXPECT_EQ(EnablingOf(values), (OptionsEnabling{false, false, false, false, false, false}));
    values.protocol = Protocol::UDP;
    EXPECT_EQ(EnablingOf(values), (OptionsEnabling{false, true, true, true, true, false}));
    values.bounce = false;
    EXPECT_EQ(EnablingOf(values), (OptionsEnabling{true, true, true, true, true, true}));
}

// The caption counts the options that are on, so two set gives (2).
TEST(PFOOptionsValuesTest, AdvancedCaptionCountsTheOptionsOn) {
    AdvancedOptions options;
    EXPECT_EQ(AdvancedOptionsCaption(options, English()), u"Advanced options (0)");
    options.TCP_NoDelay = options.Address_ReUse = true;
    EXPECT_EQ(AdvancedOptionsCaption(options, English()), u"Advanced options (2)");
}

// Toggle returns a warning only when UDP_Port_Bind is turned on while Address_ReUse is on, and it
// keeps both on. Turning port bind off and on again repeats the warning, while other options give
// none.
TEST(AdvancedOptionsFormTest, ReuseWithPortBindWarnsAndKeepsBoth) {
    AdvancedOptionsForm form({}, English());
    EXPECT_FALSE(form.Toggle(AdvancedOption::Address_ReUse, true));
    const auto warning = form.Toggle(AdvancedOption::UDP_Port_Bind, true);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find(u"Problems may result"), Text::npos);
    EXPECT_TRUE(form.values.Address_ReUse && form.values.UDP_Port_Bind);
    EXPECT_FALSE(form.Toggle(AdvancedOption::UDP_Port_Bind, false));
    EXPECT_FALSE(form.Toggle(AdvancedOption::TCP_KeepAlive, true));
    EXPECT_TRUE(form.Toggle(AdvancedOption::UDP_Port_Bind, true));

    // Okay stores the form's choices as the engine's latest advanced options, and an option never
    // toggled stays off.
    EngineState engine;
    form.Okay(engine);
    EXPECT_TRUE(engine.defaults.latestAdvancedOptions.TCP_KeepAlive);
    EXPECT_TRUE(engine.defaults.latestAdvancedOptions.UDP_Port_Bind);
    EXPECT_FALSE(engine.defaults.latestAdvancedOptions.TCP_NoDelay);
}

// Records what Okay shows and answers its questions from a list.
class ScriptedPrompts : public OptionsPrompts {
  public:
    void ShowError(TextView title, TextView text) override {
        shown.push_back(Text(title) + u": " + Text(text));
    }
    // Each question takes the next answer in order. Once the list is used up, every answer is no.
    bool AskYesNo(TextView title, TextView text) override {
        asked.push_back(Text(text));
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    }
    std::vector<Text> shown, asked;
    std::vector<bool> answers;
};

class PFOOptionsFormTest : public testing::EngineTest {
  protected:
    // Literal addresses resolve; names never do, so no test waits for a name service.
    SpecificationCheck literalsOnly = [](TextView spec) {
        // Only digits, dots and colons pass, and so does an empty spec. Any letter makes a name
        // unresolvable.
        return spec.empty() || spec.find_first_not_of(u"0123456789.:") == TextView::npos;
    };
    ScriptedPrompts prompts;
};

// ForNewPFO starts from the engine defaults and targets the PFO itself. Okay writes it at once and
// makes its values the new defaults, so the next created PFO starts with remote port 6000.
TEST_F(PFOOptionsFormTest, NewPFOIsWrittenDirectlyAndBecomesTheDefault) {
    PFOPtr pfo = CreatePFO(engine);
    PFOOptionsForm form = PFOOptionsForm::ForNewPFO(pfo, English());
    EXPECT_EQ(form.values.localPort, engine.defaults.LocalPort);
    EXPECT_EQ(&form.Target(), pfo.get());
    form.values = ValidUDP();
    form.values.destinations = {{u"127.0.0.2", 7000}};
    const auto result = form.Okay(prompts, literalsOnly);
    EXPECT_TRUE(result.close);
    EXPECT_TRUE(prompts.shown.empty() && prompts.asked.empty());
    EXPECT_EQ(pfo->config.LocalPort, 5000);
    EXPECT_EQ(pfo->config.protocol, Protocol::UDP);
    EXPECT_EQ(engine.defaults.LocalPort, 5000);
    EXPECT_TRUE(engine.defaults.CheckUDP);
    EXPECT_FALSE(engine.defaults.CheckTCP);
    ASSERT_EQ(engine.defaults.ExtraRemoteDestinations.size(), 1u);
    EXPECT_EQ(CreatePFO(engine)->config.RemotePort, 6000);
}

// The failing check's message is shown under the common title and the focus lands on its field.
// The dialog stays open and the PFO keeps its old port.
TEST_F(PFOOptionsFormTest, RangeErrorKeepsTheDialogOpenOnItsField) {
    PFOPtr pfo = CreatePFO(engine);
    PFOOptionsForm form = PFOOptionsForm::ForNewPFO(pfo, English());
    form.values = ValidUDP();
    form.values.localPort = 70000;
    const auto result = form.Okay(prompts, literalsOnly);
    EXPECT_FALSE(result.close);
    EXPECT_EQ(result.focus, FieldRef{OptionsField::LocalPort});
    EXPECT_EQ(prompts.shown,
              std::vector<Text>{u"Invalid value specified: The local port must be between 1 and "
                                u"65535."});
    EXPECT_NE(pfo->config.LocalPort, 70000);
}

// Okay asks about the local address, then the remote host, then each destination in row order. The
// first no stops it with the focus on that field, and nothing is written.
TEST_F(PFOOptionsFormTest, UnresolvableAddressesAreAskedAboutInOrder) {
    PFOPtr pfo = CreatePFO(engine);
    PFOOptionsForm form = PFOOptionsForm::ForNewPFO(pfo, English());
    form.values = ValidUDP();
    form.values.localIP = u"no-such-interface";
    form.values.remoteHost = u"";
    form.values.destinations = {{u"10.0.0.1", 53}, {u"far.away", 53}};

    prompts.answers = {true, false};  // keep the local name, refuse the empty remote host
    auto result = form.Okay(prompts, literalsOnly);
    EXPECT_FALSE(result.close);
    EXPECT_EQ(result.focus, FieldRef{OptionsField::RemoteHost});
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0],
              u"The following address is not currently resolvable:\r\nno-such-interface\r\n\r\n"
              u"Would you like to continue anyway?");
    EXPECT_NE(pfo->config.LocalIP, u"no-such-interface");

    prompts.asked.clear();
    // Row 0 resolves without a question, so the third answer refuses row 1's host.
    prompts.answers = {true, true, false};
    result = form.Okay(prompts, literalsOnly);
    EXPECT_EQ(result.focus, (FieldRef{OptionsField::DestinationHost, 1}));
    EXPECT_EQ(prompts.asked.size(), 3u);

    // With bounce the remote side is not resolved at all.
    prompts.asked.clear();
    // With bounce, only the local address is asked about, and yes lets Okay write it.
    prompts.answers = {true};
    form.values.bounce = true;
    EXPECT_TRUE(form.Okay(prompts, literalsOnly).close);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(pfo->config.LocalIP, u"no-such-interface");
}

// An edit of a PFO with a session asks once whether to go on. Answering no keeps the dialog open
// with no field focused and changes neither the PFO nor the defaults.
TEST_F(PFOOptionsFormTest, EditOfAPFOWithSessionsAnsweredNoChangesNothing) {
    PFOPtr pfo = AddUDPPFO(testing::FreePort(), 9);
    // The session count is faked only for the Okay call and reset right after it.
    pfo->SessionCount = 1;
    PFOOptionsForm form = PFOOptionsForm::ForEdit(pfo, English());
    // An edit targets a copy, not the PFO itself.
    EXPECT_NE(&form.Target(), pfo.get());
    form.values.remotePort = 4444;
    const auto result = form.Okay(prompts, literalsOnly);
    pfo->SessionCount = 0;
    EXPECT_FALSE(result.close);
    EXPECT_FALSE(result.focus);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_NE(prompts.asked[0].find(u"There is currently one or more session"), Text::npos);
    EXPECT_EQ(pfo->config.RemotePort, 9);
    EXPECT_NE(engine.defaults.RemotePort, 4444);
}

// Okay on an edit fills only the copy. ApplyEdit hands that copy to a worker, which gives each
// selected PFO the same options while each keeps its own note and enabled state.
TEST_F(PFOOptionsFormTest, EditOfASelectionGivesEachPFOItsOwnCopy) {
    PFOPtr first = AddUDPPFO(testing::FreePort(), 9);
    PFOPtr second = AddUDPPFO(testing::FreePort(), 10);
    first->config.Note = u"first note";
    second->config.Note = u"second note";
    second->Enabled = true;

    PFOOptionsForm form = PFOOptionsForm::ForEdit(first, English());
    form.values.remoteHost = u"127.0.0.1";
    form.values.destinations = {{u"127.0.0.3", 53}, {u"127.0.0.4", 54}, {u"127.0.0.5", 55}};
    // Removing row 1 leaves the .3 and .5 destinations.
    ASSERT_TRUE(RemoveDestinationRow(form.values, 1));
    form.values.advanced.TCP_NoDelay = true;
    ASSERT_TRUE(form.Okay(prompts, literalsOnly).close);
    EXPECT_TRUE(first->config.ExtraRemoteDestinations.empty());  // not before the worker ran
    ASSERT_TRUE(form.ApplyEdit({first, second}, display));

    // The copy is applied asynchronously, so this waits holding both config locks to avoid reading
    // a list mid-write.
    ASSERT_TRUE(WaitUntil([&] {
        std::scoped_lock locks(first->ConfigLock, second->ConfigLock);
        return first->config.ExtraRemoteDestinations.size() == 2 &&
               second->config.ExtraRemoteDestinations.size() == 2;
    }));
    for (const PFOPtr& pfo : {first, second}) {
        std::lock_guard lock(pfo->ConfigLock);
        EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].host, u"127.0.0.3");
        EXPECT_EQ(pfo->config.ExtraRemoteDestinations[1].host, u"127.0.0.5");
        EXPECT_TRUE(pfo->config.TCP_NoDelay);
        // The second PFO takes the first one's local port too, since every option comes from the
        // one copy.
        EXPECT_EQ(pfo->config.LocalPort, first->config.LocalPort);
    }
    EXPECT_EQ(first->config.Note, u"first note");
    EXPECT_EQ(second->config.Note, u"second note");
    EXPECT_FALSE(first->Enabled);
    EXPECT_TRUE(second->Enabled);
    StopEverything();
}

// A cut-short phrase does not reveal the option, while the full phrase does, and it stays shown
// after other text. IsICMPRevealPhrase rejects a phrase that has a leading blank.
TEST_F(PFOOptionsFormTest, ICMPOptionAppearsForItsPhrasesAndStays) {
    PFOOptionsForm form = PFOOptionsForm::ForNewPFO(CreatePFO(engine), English());
    EXPECT_FALSE(form.LocalIPTyped(u"icmp pleas"));
    EXPECT_TRUE(form.LocalIPTyped(u"ICMP Please"));
    EXPECT_TRUE(form.LocalIPTyped(u"127.0.0.1"));
    for (TextView phrase : {u"show icmp option", u"let me relay icmp", u"IcmpForUdp",
                            u"expert mode", u"I know what I'm doing"})
        EXPECT_TRUE(IsICMPRevealPhrase(phrase));
    EXPECT_FALSE(IsICMPRevealPhrase(u" expert mode"));
}

}  // namespace
}  // namespace qf
