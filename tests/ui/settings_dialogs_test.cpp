// The settings boxes and dialogs without widgets: what they show, enable and store.

#include <gtest/gtest.h>

#include "config/pfo_record.h"
#include "logging/english.h"
#include "support/scripted_system.h"
#include "temp_folder.h"
#include "ui/log_settings.h"
#include "ui/miscellaneous_settings.h"
#include "ui/range_creator.h"
#include "ui/settings_boxes.h"
#include "ui/small_windows.h"
#include "web/digest.h"

namespace qf {
namespace {

// Answers Yes/No questions as told and records every message.
class RecordingPrompts : public UserPrompts {
  public:
    // Each message is kept as "title / text", so a test can compare against one string.
    void ShowMessage(TextView title, TextView text, MessageIcon) override {
        messages.push_back(Text(title) + u" / " + Text(text));
    }
    bool AskYesNo(TextView, TextView) override {
        ++questions;
        return yes;
    }
    // Answers with the close key, as if the user closed the window.
    Text AskKeyed(TextView, TextView, TextView, TextView, TextView closeKey) override {
        return Text(closeKey);
    }
    std::vector<Text> messages;
    int questions = 0;
    bool yes = true;
};

// Loads the English catalog, so expected messages can be written as plain English strings.
class SettingsDialogsTest : public ::testing::Test {
  protected:
    SettingsDialogsTest() { testing::LoadEnglish(texts_); }
    TextCatalog texts_;
    Settings settings_;
    EngineState engine_;
    RecordingPrompts prompts_;
};

TEST_F(SettingsDialogsTest, MinimisationBoxEnablesTrayDetailsAndApplies) {
    settings_.Minimization.SystemTrayIconEnabled = true;
    WindowBehaviour behaviour(settings_.Minimization, texts_, prompts_, true);
    int applied = 0;
    // The callback counts how many times Apply reached the caller.
    MinimisationBox box(settings_.Minimization, behaviour, [&] { ++applied; });
    EXPECT_TRUE(box.Enabled(MinimisationBox::HideWhenMinimised));
    EXPECT_FALSE(box.ApplyEnabled());

    // Unchecking the tray icon disables the two boxes that depend on it but leaves the close box
    // usable. Apply becomes available because the box now differs from the stored settings.
    box.SetChecked(MinimisationBox::TrayIcon, false);
    EXPECT_FALSE(box.Enabled(MinimisationBox::TrayOnlyWhenMinimised));
    EXPECT_FALSE(box.Enabled(MinimisationBox::HideWhenMinimised));
    EXPECT_TRUE(box.Enabled(MinimisationBox::OnClose));
    EXPECT_TRUE(box.ApplyEnabled());
    EXPECT_TRUE(settings_.Minimization.SystemTrayIconEnabled);  // nothing stored before Apply

    box.SetChecked(MinimisationBox::OnEscape, true);
    box.SetChecked(MinimisationBox::OnClose, true);
    box.Apply();
    EXPECT_FALSE(settings_.Minimization.SystemTrayIconEnabled);
    EXPECT_TRUE(settings_.Minimization.MinimizeOnClose);
    // The behaviour was built on the same Minimization settings, so it sees the stored escape
    // choice at once.
    EXPECT_TRUE(behaviour.MinimiseOnEscape());
    EXPECT_FALSE(box.ApplyEnabled());
    EXPECT_EQ(applied, 1);
}

TEST_F(SettingsDialogsTest, DateTimeFormatBoxPreviewsAndAppliesOnlyAChange) {
    settings_.DateAndTimeParameters = u"yyyy-MM-dd";
    int applied = 0;
    DateTimeFormatBox box(settings_, texts_, [&] { ++applied; });
    LocalDateTime moment{};
    moment.year = 2026;
    moment.month = 3;
    moment.day = 2;
    moment.hour = 14;
    moment.minute = 5;
    moment.second = 9;
    moment.millisecond = 7;
    // The preview formats the given moment with the current template, so the stored "yyyy-MM-dd"
    // gives "2026-03-02".
    EXPECT_EQ(box.Preview(moment), u"2026-03-02");
    box.SetTemplate(u"HH:mm:ss.fff");
    EXPECT_TRUE(box.ApplyEnabled());
    // "fff" is the millisecond padded to three digits, so 7 shows as "007".
    EXPECT_EQ(box.Preview(moment), u"14:05:09.007");
    box.SetTemplate(u"yyyy-MM-dd");  // the stored template typed back
    // Apply is enabled only while the typed template differs from the stored one.
    EXPECT_FALSE(box.ApplyEnabled());

    // Default loads the built-in template into the box without storing it; Apply stores it.
    box.Default();
    EXPECT_EQ(box.Template(), u"yyyy.MM.dd - HH:mm:ss.fff");
    box.Apply();
    EXPECT_EQ(settings_.DateAndTimeParameters, u"yyyy.MM.dd - HH:mm:ss.fff");
    EXPECT_FALSE(box.ApplyEnabled());
    EXPECT_EQ(applied, 1);
    box.SetTemplate(Text(300, u'y'));
    // A longer template is cut to kMaxLength characters.
    EXPECT_EQ(box.Template().size(), DateTimeFormatBox::kMaxLength);
}

TEST_F(SettingsDialogsTest, WebInterfaceBoxReadsNumbersLenientlyAndHashesANewPassword) {
    WebInterfaceSettings& web = settings_.WebInterface;
    web.AccessPasswordHash = AccessPasswordHashOf(u"old");
    WebInterfaceBox box(web, AccessPasswordHashOf, [] { return std::vector<Text>{u"127.0.0.1"}; });
    WebInterfaceBox::Fields fields = box.Initial();
    // The password field starts as the stored hash, so okaying it untouched keeps that hash, as
    // checked below.
    EXPECT_EQ(fields.password, web.AccessPasswordHash);
    EXPECT_EQ(fields.port, u"8060");
    EXPECT_FALSE(box.Changed());

    struct Case {
        Text port, clients, perIP;
        uint16_t wantPort;
        int32_t wantClients, wantPerIP;
    };
    // Each row shows how a typed text is stored. "70000" becomes 65535, an empty port becomes 8060
    // and "8o81" keeps its digits as 881. For clients, "0" becomes 1, "12x3" becomes 123 and
    // "1000000" becomes 999999. For connections per IP, an empty field becomes 5 and "-4" becomes
    // 1.
    for (const Case& c :
         {Case{u"70000", u"0", u"", 65535, 1, 5}, Case{u"", u"12x3", u"-4", 8060, 123, 1},
          Case{u"8o81", u"1000000", u"7", 881, 999999, 7}}) {
        fields.port = c.port;
        fields.maxClients = c.clients;
        fields.maxConnectionsPerIP = c.perIP;
        box.Okay(fields);
        EXPECT_EQ(web.ListeningPort, c.wantPort) << TextToUtf8(c.port);
        EXPECT_EQ(web.MaxSimultaneousClients, c.wantClients) << TextToUtf8(c.clients);
        EXPECT_EQ(web.MaxConnectionsPerIP, c.wantPerIP) << TextToUtf8(c.perIP);
    }
    EXPECT_TRUE(box.Changed());
    EXPECT_EQ(web.AccessPasswordHash, AccessPasswordHashOf(u"old"));  // field left as it was

    fields.enabled = true;
    fields.address = u"::1";
    fields.password = u"secret";
    box.Okay(fields);
    EXPECT_TRUE(web.Enabled);
    EXPECT_EQ(web.ListeningAddress, u"::1");
    EXPECT_EQ(web.AccessPasswordHash, AccessPasswordHashOf(u"secret"));
    // The stored hash of a new password is 32 characters long.
    EXPECT_EQ(web.AccessPasswordHash.size(), 32u);
    fields.password = u"";
    box.Okay(fields);
    EXPECT_EQ(web.AccessPasswordHash, u"");  // authentication off
}

class MiscellaneousSettingsTest : public SettingsDialogsTest {
  protected:
    // Builds a fresh dialog each time, so it reads the settings as they stand; its callback counts
    // applies.
    MiscellaneousSettingsDlg Dialog() {
        return {settings_, engine_, texts_, prompts_, system_, [this] { ++applied_; }};
    }
    testing::ScriptedSystem system_;
    int applied_ = 0;
};

TEST_F(MiscellaneousSettingsTest, FontSizeIsClampedWhenApplied) {
    // Typed sizes are kept within 6 to 24 at Apply: 30 becomes 24, 3 becomes 6 and 13 stays.
    for (auto [typed, stored] : {std::pair{u"30", 24}, std::pair{u"3", 6}, std::pair{u"13", 13}}) {
        MiscellaneousSettingsDlg dialog = Dialog();
        dialog.SetFontSizeText(typed);
        EXPECT_TRUE(dialog.ApplyEnabled());
        dialog.Apply();
        EXPECT_EQ(settings_.FontSize, stored);
        EXPECT_FALSE(dialog.ApplyEnabled());
    }
    MiscellaneousSettingsDlg dialog = Dialog();
    // Stepping up stops at the same upper bound of 24.
    for (int i = 0; i < 20; ++i) dialog.StepFontSize(1);
    EXPECT_EQ(dialog.FontSizeText(), u"24");
}

TEST_F(MiscellaneousSettingsTest, ApplyIsEnabledOnlyWhileABoxDiffersAndStoresEveryBox) {
    MiscellaneousSettingsDlg dialog = Dialog();
    EXPECT_FALSE(dialog.ApplyEnabled());
    dialog.SetChecked(MiscellaneousSettingsDlg::LockToEdges, false);
    EXPECT_TRUE(dialog.ApplyEnabled());
    dialog.SetChecked(MiscellaneousSettingsDlg::LockToEdges, true);
    // Setting the box back to its stored value disables Apply again.
    EXPECT_FALSE(dialog.ApplyEnabled());

    dialog.SetChecked(MiscellaneousSettingsDlg::BindOnlyWhileUp, false);
    dialog.SetChecked(MiscellaneousSettingsDlg::AutoApplyAdvanced, true);
    dialog.SetChecked(MiscellaneousSettingsDlg::BitsPerSecond, false);
    dialog.SetChecked(MiscellaneousSettingsDlg::IPv4Localhost, false);
    // Starting at login goes to the scripted system, not to the settings.
    dialog.SetChecked(MiscellaneousSettingsDlg::StartsAtLogin, true);
    dialog.Apply();
    EXPECT_FALSE(engine_.preferences.BindPortsOnlyWhileUp);
    EXPECT_TRUE(engine_.defaults.AutoApplyLatestAdvancedOptions);
    EXPECT_FALSE(settings_.DataFormatBitsPerSecond);
    EXPECT_FALSE(engine_.preferences.resolve.useIPv4LocalhostResolve);
    EXPECT_TRUE(system_.login);
    EXPECT_EQ(applied_, 1);
    // Elevation is requested only through the service box.
    EXPECT_EQ(system_.elevations, 0);  // the service box was not touched
}

TEST_F(MiscellaneousSettingsTest, ServiceBoxAsksAndRestartsElevated) {
    struct Case {
        bool yes;
        ElevatedOutcome outcome;
        Text word;
        bool checkedAfter, installedAfter;
        size_t messages;
    };
    // Each row gives the prompt answer, the scripted elevation result and its reported word, then
    // the expected box state, install state and message count. Only a completed elevation that
    // reports SUCCESS leaves the service installed.
    const Case cases[] = {
        {false, ElevatedOutcome::Done, u"SUCCESS", false, false, 0},  // No: box back
        {true, ElevatedOutcome::Cancelled, u"", false, false, 0},     // cancelled: box back
        {true, ElevatedOutcome::Failed, u"", true, false, 1},         // box keeps its state
        {true, ElevatedOutcome::Done, u"ERROR_ACCESS_DENIED", false, false, 1},
        {true, ElevatedOutcome::Done, u"SUCCESS", true, true, 1},
    };
    for (const Case& c : cases) {
        // Both scripted objects are reset so the counts of questions, messages and installs start
        // at zero for each case.
        system_ = testing::ScriptedSystem();
        prompts_ = RecordingPrompts();
        prompts_.yes = c.yes;
        system_.outcome = c.outcome;
        system_.word = c.word;
        MiscellaneousSettingsDlg dialog = Dialog();
        dialog.SetChecked(MiscellaneousSettingsDlg::Service, true);
        dialog.Apply();
        const std::string label = TextToUtf8(c.word) + (c.yes ? " yes" : " no");
        EXPECT_EQ(prompts_.questions, 1) << label;
        EXPECT_EQ(dialog.Checked(MiscellaneousSettingsDlg::Service), c.checkedAfter) << label;
        EXPECT_EQ(system_.installed, c.installedAfter) << label;
        ASSERT_EQ(prompts_.messages.size(), c.messages) << label;
        // A failed restart shows the unable-to-restart text, followed by a blank line and further
        // text.
        if (c.outcome == ElevatedOutcome::Failed) {
            EXPECT_NE(prompts_.messages[0].find(u"I was unable to restart the program.\r\n\r\nwhy"),
                      Text::npos);
        }
    }
}

TEST_F(SettingsDialogsTest, RangeCreatorCountsEveryPortUpAndKeepsTheTemplate) {
    PFOPtr model = CreatePFO(engine_);
    model->config.LocalIP = u"127.0.0.1";
    model->config.LocalPort = 8000;
    model->config.RemoteHost = u"127.0.0.1";
    model->config.RemotePort = 9000;
    model->config.protocol = Protocol::UDP;
    model->config.ExtraRemoteDestinations = {{u"127.0.0.2", 5000}};
    // The template is stored in the settings as a PFO record, and 3 is the stored count.
    settings_.RangeCreatorPFOText = WritePFORecord(*model);
    settings_.RangeCreatorPortCount = 3;

    Text pasted;
    // The dialog hands the generated record text to this callback, which parses it into the engine
    // and returns how many PFOs were created.
    RangeCreatorDlg dialog(engine_, settings_, texts_, prompts_, [&](TextView records) {
        pasted = Text(records);
        return ParsePFORecordList(engine_, records, false, kCurrentRecordVersion).created;
    });
    EXPECT_TRUE(dialog.Configured());
    // Ranges show as "first -- last": a start of 8000 with a count of 3 ends at 8002.
    EXPECT_EQ(dialog.LocalRange(), u"8000 -- 8002");
    EXPECT_EQ(dialog.RemoteRange(), u"9000 -- 9002");
    EXPECT_EQ(dialog.CreatePFOs(), 3);
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> ports;
    {
        // The PFO list is read under its lock.
        std::lock_guard lock(engine_.pfos.PFOListLock);
        for (const PFOPtr& pfo : engine_.pfos.Items())
            ports.emplace_back(pfo->config.LocalPort, pfo->config.RemotePort,
                               pfo->config.ExtraRemoteDestinations.at(0).port);
    }
    // Each created PFO has its local, remote and extra destination ports raised by its position in
    // the range.
    EXPECT_EQ(ports, (std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>{
                         {8000, 9000, 5000}, {8001, 9001, 5001}, {8002, 9002, 5002}}));
    // Creating PFOs leaves the template at its starting ports.
    EXPECT_EQ(dialog.Template().config.LocalPort, 8000);
    EXPECT_EQ(dialog.Template().config.ExtraRemoteDestinations[0].port, 5000);
    EXPECT_EQ(prompts_.messages.back(), u"Success / " + texts_.Program(19));

    dialog.SetCount(0);
    // The count is kept within 1 to 256.
    EXPECT_EQ(dialog.Count(), 1);
    dialog.SetCount(999);
    EXPECT_EQ(dialog.Count(), 256);
    // Closing stores the count and the template back into the settings, and the template text is
    // unchanged.
    dialog.Close();
    EXPECT_EQ(settings_.RangeCreatorPortCount, 256);
    EXPECT_EQ(settings_.RangeCreatorPFOText, WritePFORecord(*model));
}

TEST_F(SettingsDialogsTest, RangeCreatorStopsBeforePortsWouldWrap) {
    settings_.RangeCreatorPortCount = 5;
    int added = 0;
    RangeCreatorDlg dialog(engine_, settings_, texts_, prompts_, [&](TextView records) {
        return added = ParsePFORecordList(engine_, records, false, kCurrentRecordVersion).created;
    });
    // With no stored template, the dialog starts unconfigured.
    EXPECT_FALSE(dialog.Configured());
    dialog.Template().config.LocalPort = 65533;
    dialog.Template().config.RemotePort = 80;
    // A count of 5 from 65533 would pass 65535, so creation stops after three PFOs.
    EXPECT_EQ(dialog.CreatePFOs(), 3);  // 65533..65535
    std::lock_guard lock(engine_.pfos.PFOListLock);
    EXPECT_EQ(engine_.pfos.Items().back()->config.LocalPort, 65535);
}

TEST_F(SettingsDialogsTest, WelcomeSwitchesTheProfileOnlyWhenChanged) {
    int switches = 0;
    WelcomeDlg welcome(settings_);
    EXPECT_FALSE(welcome.AllColumns());
    welcome.SetCheckForUpdates(false);
    // This choice is written to the settings at once, not on Okay.
    EXPECT_FALSE(settings_.CheckForUpdatesOnStartup);  // taken at once
    // The profile switch runs only when Okay is given true. Both calls below still leave the
    // welcome screen turned off and mark the program as having run.
    welcome.Okay(false, [&] { ++switches; });
    EXPECT_EQ(switches, 0);
    welcome.Okay(true, [&] { ++switches; });
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(settings_.ShowWelcomeScreen);
    EXPECT_TRUE(settings_.ProgramHasRunBefore);
    EXPECT_EQ(AboutVersionLine(), u"v2.0.2 [ 2026-03-02 ]  U Linux");
}

class LogSettingsTest : public SettingsDialogsTest {
  protected:
    LogSettingsTest() {
        // Paths are rooted in a temporary folder, so chosen files can be stored relative to it.
        paths_ = ProcessPathContext(Utf8ToText(folder_.path().string()));
        settings_.AutoLog.LogEntryParameters = u"#E";
    }
    LogSettingsHooks Hooks() {
        // One hook counts applies and the other counts saves.
        return {[this] { ++applied_; }, [this] { ++saved_; }};
    }
    testing_support::TempFolder folder_;
    PathContext paths_;
    int applied_ = 0, saved_ = 0;
};

// Okay returns a problem with its message, title and field. The path is checked before the
// interval, and nothing is applied or saved while a problem is returned.
TEST_F(LogSettingsTest, AutoLogOkayChecksPathThenIntervalOnlyWhenLogging) {
    AutoLogSettingsDlg dialog(settings_, texts_, paths_, Hooks());
    AutoLogSettingsDlg::Fields fields = dialog.Initial();
    fields.enabled = true;
    fields.path = u"  ";
    fields.interval = u"0";
    std::optional<OkayProblem> problem = dialog.Okay(fields);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, u"The file path entered is not valid.");
    EXPECT_EQ(problem->title, u"An error occurred");
    EXPECT_EQ(problem->field, AutoLogSettingsDlg::kPathField);

    fields.path = u"log.txt";
    problem = dialog.Okay(fields);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, u"The update interval must not be zero.");
    EXPECT_EQ(problem->title, u"Invalid value specified");
    EXPECT_EQ(problem->field, AutoLogSettingsDlg::kIntervalField);
    EXPECT_EQ(applied_ + saved_, 0);

    fields.path = u"a\tb.txt";  // would split its settings line
    fields.interval = u"5";
    EXPECT_TRUE(dialog.Okay(fields));

    // With logging off, the interval isn't checked, so zero is accepted. The fields are stored,
    // then applied and saved once.
    fields.enabled = false;
    fields.path = u"log.txt";
    fields.interval = u"0";
    EXPECT_FALSE(dialog.Okay(fields));
    EXPECT_EQ(settings_.AutoLog.FilePath, u"log.txt");
    EXPECT_EQ(settings_.AutoLog.UpdateInterval, 0);
    EXPECT_FALSE(settings_.AutoLog.Enabled);
    EXPECT_EQ(applied_, 1);
    EXPECT_EQ(saved_, 1);
}

TEST_F(LogSettingsTest, AutoLogChooserAndTemplates) {
    AutoLogSettingsDlg dialog(settings_, texts_, paths_, Hooks());
    const Text chosen = Utf8ToText(folder_.path().string()) + u"/logs/connections.txt";
    // A chosen file inside the program folder is stored relative to it. Its folder becomes the
    // default folder, which the chooser reopens as an absolute path.
    EXPECT_EQ(dialog.FileChosen(chosen), u"logs/connections.txt");
    EXPECT_EQ(settings_.AutoLog.FilePath, u"logs/connections.txt");
    EXPECT_EQ(settings_.AutoLog.DefaultFolder, u"logs");
    EXPECT_EQ(dialog.ChooserFolder(), Utf8ToText(folder_.path().string()) + u"/logs");
    const std::vector<AutoLogSettingsDlg::Choice> templates = dialog.DefaultTemplates();
    ASSERT_EQ(templates.size(), 3u);
    EXPECT_EQ(templates[1].value, texts_.Program(ProgramText::LogEntryTemplate));
    // The caption has no tab, while the value keeps the catalog template exactly.
    EXPECT_EQ(templates[1].caption.find(u'\t'), Text::npos);
    EXPECT_NE(templates[1].caption.find(u"]   #E   #P"), Text::npos);
}

TEST_F(LogSettingsTest, DataLogOkayNeedsATemplateWhileLogging) {
    DataLogSettingsDlg dialog(settings_, engine_.preferences, texts_, paths_, Hooks());
    DataLogSettingsDlg::Fields fields = dialog.Initial();
    fields.enabled = true;
    fields.fileTemplate = u" ";
    // A template of only spaces is rejected while logging is enabled, and nothing is stored.
    const std::optional<OkayProblem> problem = dialog.Okay(fields);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message,
              u"For data logging to be enabled, a filename syntax must be specified.");
    EXPECT_FALSE(engine_.preferences.DataLogEnabled);

    fields.fileTemplate = dialog.DefaultTemplate();
    // FolderChosen returns the folder relative to the program folder, as stored below.
    fields.folder = dialog.FolderChosen(Utf8ToText(folder_.path().string()) + u"/capture");
    fields.combine = true;
    EXPECT_FALSE(dialog.Okay(fields));
    EXPECT_EQ(settings_.DataLogFolderPath, u"capture");
    EXPECT_EQ(settings_.DataLogFilenameParameters, u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt");
    EXPECT_TRUE(engine_.preferences.DataLogEnabled);
    EXPECT_TRUE(engine_.preferences.DataLogCombineData);
    // Okay returned no problem, and the settings were saved once.
    EXPECT_EQ(saved_, 1);
}

}  // namespace
}  // namespace qf
