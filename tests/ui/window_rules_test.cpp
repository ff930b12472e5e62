/*
 * Tests the window rules that ask the user once and remember the answer. WindowBehaviour reads and
 * writes a shared MinimizationSettings and asks through a UserPrompts, here a scripted one that
 * counts its questions. Minimise, Escape and Close each check a flag saying the question was
 * answered before. They ask only while that flag is unset and leave it unset when the box is
 * closed, so the next call asks again. The last two tests cover how addresses are written into
 * copied texts.
 */
#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "logging/english.h"
#include "ui/context_menu.h"
#include "ui/window_behaviour.h"

namespace qf {
namespace {

// Answers every keyed question with the next of `answers` and counts the questions.
class ScriptedPrompts : public UserPrompts {
  public:
    // Messages are neither answered nor counted as questions.
    void ShowMessage(TextView, TextView, MessageIcon) override {}
    bool AskYesNo(TextView, TextView) override {
        ++questions;
        return yes;
    }
    // With no answer scripted it returns the close key, which is how a box closed without a choice
    // reaches WindowBehaviour. The offered keys are kept so a test can check them.
    Text AskKeyed(TextView, TextView, TextView, TextView keys, TextView closeKey) override {
        ++questions;
        lastKeys = Text(keys);
        return answer.value_or(Text(closeKey));
    }
    int questions = 0;
    bool yes = false;
    std::optional<Text> answer;  // none: the box is closed
    Text lastKeys;
};

class WindowBehaviourTest : public ::testing::Test {
  protected:
    // Every behaviour built here shares the fixture's settings and prompts, so an answer stored by
    // one is seen by the next. The flag says whether a tray exists.
    WindowBehaviour Behaviour(bool tray) { return {settings_, texts_, prompts_, tray}; }
    TextCatalog texts_;
    MinimizationSettings settings_;
    ScriptedPrompts prompts_;
};

TEST_F(WindowBehaviourTest, FirstMinimiseAsksOnceAndHidesOnlyWhereThereIsATray) {
    prompts_.yes = true;
    WindowBehaviour withTray = Behaviour(true);
    MinimiseEffect effect = withTray.Minimise();
    EXPECT_TRUE(effect.trayIcon && effect.hideWindow);
    EXPECT_TRUE(settings_.SystemTrayIconEnabled && settings_.SystemTrayOnlyWhenMinimized &&
                settings_.HideWindowWhenMinimized && settings_.HasBeforeMinimized);
    // This call finds HasBeforeMinimized set and does not ask, hence a single question.
    withTray.Minimise();
    EXPECT_EQ(prompts_.questions, 1);
    EXPECT_FALSE(withTray.TrayIconWhenShown());  // only when minimised

    effect = Behaviour(false).Minimise();  // no tray: the window stays reachable
    // The stored settings still enable the tray, yet without a tray neither effect applies.
    EXPECT_FALSE(effect.trayIcon || effect.hideWindow);
}

TEST_F(WindowBehaviourTest, EscapeAnswers) {
    WindowBehaviour behaviour = Behaviour(true);
    EXPECT_FALSE(behaviour.Escape());  // closed: nothing set, asked again
    EXPECT_FALSE(settings_.HasBeforeEscd);
    prompts_.answer = u"Nothing";
    EXPECT_FALSE(behaviour.Escape());
    EXPECT_EQ(prompts_.lastKeys, u"Minimise|HideInTray|Nothing");
    EXPECT_TRUE(settings_.HasBeforeEscd);
    EXPECT_FALSE(behaviour.Escape());  // not asked again
    // One question for the closed box and one answered Nothing; the third call asked none.
    EXPECT_EQ(prompts_.questions, 2);

    // Clearing the flag by hand forces the question again, so the next scripted answer is used.
    settings_.HasBeforeEscd = false;
    prompts_.answer = u"HideInTray";
    // HideInTray returns true and also marks minimising as already answered.
    EXPECT_TRUE(behaviour.Escape());
    EXPECT_TRUE(settings_.HideWindowWhenMinimized && settings_.SystemTrayIconEnabled &&
                settings_.HasBeforeMinimized);
    settings_.HasBeforeEscd = false;
    prompts_.answer = u"Minimise";
    EXPECT_TRUE(behaviour.Escape());
    // Minimise also returns true but turns hiding off.
    EXPECT_FALSE(settings_.HideWindowWhenMinimized);
}

TEST_F(WindowBehaviourTest, CloseQuestion) {
    WindowBehaviour behaviour = Behaviour(true);
    EXPECT_EQ(behaviour.Close(false), CloseDecision::Abandon);  // box closed: asked again
    EXPECT_FALSE(settings_.HasBeforeClosed);
    prompts_.answer = u"Minimise";
    EXPECT_EQ(behaviour.Close(false), CloseDecision::Minimise);
    EXPECT_TRUE(settings_.HasBeforeClosed && settings_.MinimizeOnClose);
    EXPECT_EQ(behaviour.Close(false), CloseDecision::Minimise);  // remembered
    EXPECT_EQ(behaviour.Close(true), CloseDecision::Shutdown);   // Exit never minimises
    // Close(true) did not ask, so only the closed box and the Minimise answer count.
    EXPECT_EQ(prompts_.questions, 2);

    settings_.HasBeforeClosed = false;
    prompts_.answer = u"Exit";
    EXPECT_EQ(behaviour.Close(false), CloseDecision::Shutdown);
    // Answering Exit stores MinimizeOnClose as false.
    EXPECT_FALSE(settings_.MinimizeOnClose);
}

// IPv6 addresses are bracketed and the zone's percent sign is written as %25. The IPv4 wildcard
// and both spellings of the IPv6 wildcard give way to the host name passed in.
TEST(CopyTextsTest, AddressForms) {
    struct Case {
        TextView address;
        uint16_t port;
        TextView expected;
    } cases[] = {
        {u"192.0.2.1", 80, u"192.0.2.1:80"},  {u"fe80::1%3", 81, u"[fe80::1%253]:81"},
        {u"0.0.0.0", 443, u"host:443"},       {u"::", 22, u"host:22"},
        {u"0:0:0:0:0:0:0:0", 22, u"host:22"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressAndPort(c.address, c.port, u"host"), c.expected) << TextToUtf8(c.address);
}

TEST(CopyTextsTest, URLLinesOfEnabledTCPPFOs) {
    TextCatalog texts;
    testing::LoadEnglish(texts);
    EngineState engine;
    // Each PFO listens on the wildcard address and forwards to the same remote endpoint. Only the
    // protocol, the port and the enabled flag vary.
    auto add = [&](Protocol protocol, uint16_t port, bool enabled) {
        PFOPtr pfo = engine.pfos.CreateAndAppend(engine);
        pfo->config.protocol = protocol;
        pfo->config.LocalIP = u"0.0.0.0";
        pfo->config.LocalPort = port;
        pfo->config.RemoteHost = u"example.org";
        pfo->config.RemotePort = 8443;
        pfo->Enabled = enabled;
        return pfo;
    };
    const std::vector<PFOPtr> pfos{add(Protocol::TCP, 443, true), add(Protocol::UDP, 53, true),
                                   add(Protocol::TCP, 8080, false), add(Protocol::TCP, 81, true)};
    // URL lines come only from enabled TCP PFOs, with port 443 giving https and other ports http.
    // Local and remote lines list all four, with the wildcard local address replaced by box. Lines
    // are joined by CRLF, with none after the last.
    const CopyTexts copies = BuildCopyTexts(pfos, u"box");
    EXPECT_EQ(copies.urlLines, u"https://box:443\r\nhttp://box:81");
    EXPECT_EQ(copies.localLines, u"box:443\r\nbox:53\r\nbox:8080\r\nbox:81");
    EXPECT_EQ(copies.remoteLines,
              u"example.org:8443\r\nexample.org:8443\r\nexample.org:8443\r\nexample.org:8443");
}

}  // namespace
}  // namespace qf
