// The desktop's settings boxes, logging windows and small windows, driven through their real
// widgets from the main window's commands. With FERROX_SCREENSHOTS naming a folder, every
// window is also saved there as a picture (FERROX_FONT_SIZE sets the font size to use).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "app/language_loader.h"
#include "config/settings_file.h"
#include "engine/engine_fixture.h"
#include "modal_windows.h"
#include "platform/clock.h"
#include "resources/text_resources.h"
#include "support/scripted_system.h"
#include "ui/qt/main_window_view.h"
#include "ui/qt/qt_event_loop.h"
#include "ui_qt/disabled_look.h"
#include "ui_qt/popup_menus.h"
#include "web/digest.h"

// Lets googletest print QString values in failure messages. It sits in Qt's namespace so
// argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace qf {
namespace {

using testing::OnNextModal;
using testing::WaitFor;

// Looks a child widget up by object name. A missing one is recorded as a non-fatal failure naming
// it, and null is returned.
template <typename Widget = QWidget>
Widget* Find(QWidget* box, const char* name) {
    Widget* widget = box->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void Click(QWidget* box, const char* name) { Find<QAbstractButton>(box, name)->click(); }

// Selects the whole field first so the typed keys replace its text. Typing key by key sends real
// key events, so the field's editing signals fire as they would for a user.
void Type(QWidget* box, const char* name, const QString& text) {
    QLineEdit* field = Find<QLineEdit>(box, name);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Builds the whole desktop stack around one engine and one set of settings. Members are
// constructed in declaration order, so languages_ and controller_ come after the objects they are
// given. A test that changes settings the view reads must do so before Open.
class DialogsViewTest : public ::testing::Test {
  protected:
    DialogsViewTest() {
        // Loads no language list, then fills the settings with load-time defaults. The welcome box
        // is switched off because it would otherwise open as a modal box when the view first
        // shows.
        languages_.LoadLanguageTables({});
        ApplyLoadTimeDefaults(settings_, engine_, texts_);
        settings_.ShowWelcomeScreen = false;
        // Any FERROX_FONT_SIZE value overrides the default font size; a non-numeric one gives
        // toInt's 0.
        if (const QByteArray size = qgetenv("FERROX_FONT_SIZE"); !size.isEmpty())
            settings_.FontSize = size.toInt();
        log_.SetOptions(DefaultLogOptions(texts_));
        // The connection log receives the engine's events, which the log tail tests read back.
        engine_.eventSink = &log_;
    }

    // The view is destroyed first, while the engine still points at the log, and only then is the
    // sink cleared.
    ~DialogsViewTest() override {
        view_.reset();
        engine_.eventSink = nullptr;
    }

    // Stubs shutdown, forced exit and language loading so no command can end the test. It counts
    // saves and logging applications, records each web interface restart flag, and hashes
    // passwords for real so stored hashes can be compared. Calling it again replaces the view.
    void Open() {
        hooks_.shutdown = [] {};
        hooks_.forceExit = [] {};
        hooks_.loadLanguage = [](int, const Text&) {};
        hooks_.saveSettings = [this] { ++saves_; };
        hooks_.applyLoggingSettings = [this] { ++loggingApplied_; };
        hooks_.applyWebInterface = [this](bool restart) { webRestarts_.push_back(restart); };
        hooks_.hashPassword = AccessPasswordHashOf;
        hooks_.logSubscribers = &log_.subscribers();
        hooks_.system = &system_;
        hooks_.paths = ProcessPathContext(u"/tmp");
        view_ = std::make_unique<MainWindowView>(controller_, settings_, texts_, prompts_, hooks_);
        // ShowFirstTime can open the welcome box, so a test expecting that box registers its
        // handler before calling Open.
        view_->ShowFirstTime();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    // Answers the message box that the next click of `box` opens; returns its text.
    static QString AnswerMessage(QWidget* box, std::function<void()> click,
                                 QMessageBox::StandardButton answer = QMessageBox::Ok) {
        QString text;
        // The handler must be in place before the click opens the box.
        OnNextModal(
            [&](QWidget* message) {
                // A toolkit message box is answered with the requested button. Any other box is
                // taken as the program's own message window: its text is read from a child named
                // text and the box is accepted.
                if (auto* standard = qobject_cast<QMessageBox*>(message)) {
                    text = standard->text();
                    standard->button(answer)->click();
                } else {
                    text = Find<QTextEdit>(message, "text")->toPlainText().trimmed();
                    qobject_cast<QDialog*>(message)->accept();
                }
            },
            box);
        click();
        return text;
    }

    struct StandardMessage {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool operator==(const StandardMessage&) const = default;
    };

    // Answers the toolkit's message box that the next click of `box` opens.
    static StandardMessage AnswerStandardMessage(QWidget* box, std::function<void()> click) {
        // The placeholder text stays when the box is not a QMessageBox, so a comparison shows that
        // case. The box is accepted either way.
        StandardMessage shown{QStringLiteral("(no standard box)")};
        OnNextModal(
            [&](QWidget* message) {
                if (auto* standard = qobject_cast<QMessageBox*>(message))
                    shown = {standard->text(), standard->icon()};
                qobject_cast<QDialog*>(message)->accept();
            },
            box);
        click();
        return shown;
    }

    // Saves the window as a picture when asked for.
    void Snap(QWidget* window, const QString& name) {
        // Does nothing unless FERROX_SCREENSHOTS is set. The folder is created if needed, and the
        // short wait lets the window paint before it is grabbed.
        const QByteArray folder = qgetenv("FERROX_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        QTest::qWait(30);
        // File names end in the font size, for example about-10pt.png at 10 points.
        window->grab().save(QStringLiteral("%1/%2-%3pt.png")
                                .arg(QString::fromLocal8Bit(folder), name)
                                .arg(settings_.FontSize));
    }

    // Appends a PFO to the engine's list with loopback addresses on both sides. Callers change the
    // remote port or other fields afterwards.
    PFOPtr AddPFO(uint16_t localPort, bool enabled) {
        PFOPtr pfo = engine_.pfos.CreateAndAppend(engine_);
        pfo->config.LocalPort = localPort;
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.RemoteHost = u"127.0.0.1";
        pfo->config.RemotePort = 9000;
        pfo->Enabled = enabled;
        return pfo;
    }

    TextCatalog texts_;
    LanguageLoader languages_{texts_, TextResource, ProcessPathContext(u"/"),
                              [](TextView, TextView) {}};
    EngineState engine_;
    Settings settings_;
    ConnectionLog log_{texts_};
    testing::ScriptedSystem system_;
    QtEventLoop loop_;
    QtPrompts prompts_{settings_, texts_};
    DesktopHooks hooks_;
    // Counts calls from both the desktop hook and the controller's own save callback.
    int saves_ = 0;
    int loggingApplied_ = 0;
    std::vector<bool> webRestarts_;
    MainWindowController controller_{loop_,     engine_,  texts_,
                                     settings_, prompts_, [this] { ++saves_; }};
    std::unique_ptr<MainWindowView> view_;
};

// Starts a real forward to an echo server and measures how soon the tail shows an accepted
// session.
TEST_F(DialogsViewTest, LogTailShowsARealSessionWithin100Milliseconds) {
    Open();
    testing::TestServer server(testing::Echo);
    PFOPtr pfo = AddPFO(testing::FreePort(), true);
    pfo->config.RemotePort = server.port();
    // The controller starts the enabled PFO; the wait gives it up to five seconds to reach
    // Started.
    controller_.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pfo->Status == PFOStatus::Started; }, 5000));
    view_->RunCommand(kCmdLogTail);
    LogTailWindow* tail = view_->Dialogs().LogTail();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tail));
    EXPECT_EQ(tail->windowTitle(), "Log Tail");

    // Timed from the entry's offer, seen through a queue of the test's own: the engine's accept
    // and connect on a loaded machine are not the tail's delay.
    LogQueue offered;
    // The test's own queue, subscribed next to the tail's, tells when the log first offers an
    // entry.
    log_.subscribers().Subscribe(offered);
    Socket session = testing::ConnectTo(pfo->config.LocalPort);
    int64_t offeredAt = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // offeredAt is set once, on the first poll that finds an entry in the queue. The
            // measured delay therefore runs from that poll to the tail showing the accepted line.
            if (offeredAt == 0 && !log_.subscribers().Take(offered).empty())
                offeredAt = MonotonicMs();
            return tail->Text().toPlainText().contains("Session accepted");
        },
        2000));
    log_.subscribers().Unsubscribe(offered);
    ASSERT_NE(offeredAt, 0);
    const int64_t shownAfter = MonotonicMs() - offeredAt;
    EXPECT_LT(shownAfter, 100) << shownAfter << " ms";
    Snap(tail, "log-tail");
    session.Close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tail->Text().toPlainText().contains("Session ended"); }, 5000));
    // The test waits until the PFO has stopped and its worker is idle before stopping the
    // controller's timers.
    pfo->Enabled = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsPFORunning(*pfo) && !pfo->WorkerActive; }, 5000));
    controller_.StopTimers();
}

// Feeds entries straight into the log's subscribers and polls the tail by hand, so no engine
// traffic is involved.
TEST_F(DialogsViewTest, LogTailColoursFiltersClosesEmptyAndFollowsTheMainWindow) {
    Open();
    view_->RunCommand(kCmdLogTail);
    LogTailWindow* tail = view_->Dialogs().LogTail();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tail));
    EXPECT_TRUE(settings_.LogTailWindowIsVisible);
    auto offer = [&](const char16_t* text) {
        log_.subscribers().Offer(std::make_shared<const Text>(text), 100000);
    };
    offer(u"\r\n[1]\tSession accepted\t10.0.0.1");
    offer(u"\r\n[2]\tSession rejected\t10.0.0.2");
    tail->Poll();
    QTextDocument* document = tail->Text().document();
    ASSERT_EQ(document->blockCount(), 3);  // each entry begins with a line break
    // Accepted and rejected entries get different block backgrounds, in blocks 1 and 2 after the
    // empty first block.
    EXPECT_EQ(document->findBlockByNumber(1).blockFormat().background().color(),
              QColor(0xcc, 0xff, 0xc2));
    EXPECT_EQ(document->findBlockByNumber(2).blockFormat().background().color(),
              QColor(0xca, 0x4f, 0x3f));

    // Typing into the filter leaves only the entry containing it. Its leading CRLF shows as a
    // single newline in plain text.
    QTest::keyClicks(&tail->FilterField(), "10.0.0.2");
    EXPECT_EQ(tail->Text().toPlainText(), "\n[2]\tSession rejected\t10.0.0.2");
    tail->FilterField().clear();

    // The tail must move by the same offset as the main window, checked by polling for up to a
    // second.
    const QPoint before = tail->pos();
    view_->move(view_->pos() + QPoint(30, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tail->pos() == before + QPoint(30, 20); }, 1000))
        << tail->pos().x() << "," << tail->pos().y();

    // Escape hides the tail, stores it as not visible and drops its subscription. An entry offered
    // while it is closed is therefore never queued for it, and the reopened tail stays empty.
    QTest::keyClick(tail, Qt::Key_Escape);
    EXPECT_FALSE(tail->isVisible());
    EXPECT_FALSE(settings_.LogTailWindowIsVisible);
    EXPECT_FALSE(log_.subscribers().Any());
    offer(u"\r\nwhile closed");
    view_->RunCommand(kCmdLogTail);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tail));
    tail->Poll();
    EXPECT_EQ(tail->Text().toPlainText(), "");
}

// The box's apply button is enabled only while some value differs from the stored one.
TEST_F(DialogsViewTest, MiscellaneousSettingsClampFontSizeAndAskBeforeTheService) {
    Open();
    bool checked = false;
    OnNextModal([&](QWidget* box) {
        Snap(box, "miscellaneous");
        QPushButton* apply = Find<QPushButton>(box, "apply");
        EXPECT_FALSE(apply->isEnabled());
        // Checking and then unchecking box1137 returns it to its stored state, so apply greys
        // again.
        Click(box, "box1137");
        EXPECT_TRUE(apply->isEnabled());
        Click(box, "box1137");
        EXPECT_FALSE(apply->isEnabled());

        QLineEdit* size = Find<QSpinBox>(box, "field1145")->findChild<QLineEdit*>();
        size->selectAll();
        // 30 is above the allowed size; applying stores 24 and writes it back into the field.
        QTest::keyClicks(size, "30");
        EXPECT_TRUE(apply->isEnabled());
        Click(box, "apply");
        EXPECT_EQ(settings_.FontSize, 24);
        EXPECT_EQ(size->text(), "24");

        Click(box, "box1089");  // the service: No puts the box back
        const QString question = AnswerMessage(
            box, [&] { Click(box, "apply"); }, QMessageBox::No);
        EXPECT_TRUE(question.startsWith("Service installation or removal requires"))
            << question.toStdString();
        // Answering No leaves the service check box unchecked, and no elevation is requested.
        checked = Find<QCheckBox>(box, "box1089")->isChecked();
        Click(box, "okay");
    });
    view_->RunCommand(kCmdMiscellaneous);
    EXPECT_FALSE(checked);
    EXPECT_EQ(system_.elevations, 0);
    EXPECT_TRUE(settings_.Minimization.HasBeforeMinimized);
    // At least two saves: one from apply and one from okay.
    EXPECT_GE(saves_, 2);
}

TEST_F(DialogsViewTest, MinimisationBoxGreysTrayDetailsAndKeepsAppliedValues) {
    // The tray icon starts enabled, so its detail check boxes start enabled too.
    settings_.Minimization.SystemTrayIconEnabled = true;
    Open();
    OnNextModal([&](QWidget* box) {
        Snap(box, "minimisation");
        EXPECT_TRUE(Find<QCheckBox>(box, "box120")->isEnabled());
        Click(box, "box110");
        EXPECT_FALSE(Find<QCheckBox>(box, "box120")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(box, "box130")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(box, "apply")->isEnabled());
        // Apply stores the cleared tray setting and greys itself until the next change.
        Click(box, "apply");
        EXPECT_FALSE(Find<QPushButton>(box, "apply")->isEnabled());
        Click(box, "box220");
        Click(box, "cancel");
    });
    view_->RunCommand(kCmdMinimisation);
    EXPECT_FALSE(settings_.Minimization.SystemTrayIconEnabled);  // applied before Cancel
    EXPECT_FALSE(settings_.Minimization.MinimizeOnClose);        // not applied
}

TEST_F(DialogsViewTest, DateTimeFormatBoxPreviewsLive) {
    // A stored template other than the typed one lets the test watch the preview turn into a
    // five-character time.
    settings_.DateAndTimeParameters = u"yyyy";
    Open();
    QString preview;
    bool applyAfterTypingBack = true;
    OnNextModal([&](QWidget* box) {
        Type(box, "field300", "HH:mm");
        QLabel* shown = Find<QLabel>(box, "preview");
        // The preview follows the typing on a timer: wait for the whole template's answer.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return shown->text().size() == 5 && shown->text()[2] == ':'; }, 2000));
        preview = shown->text();
        Snap(box, "date-time-format");
        // Typing the stored template back makes the box match the settings again, which must grey
        // apply.
        Type(box, "field300", "yyyy");
        QTest::qWait(30);
        applyAfterTypingBack = Find<QPushButton>(box, "apply")->isEnabled();
        // Default restores the default template; okay then stores it and applies the logging
        // settings once.
        Click(box, "default");
        Click(box, "okay");
    });
    view_->RunCommand(kCmdDateTimeFormat);
    EXPECT_EQ(preview.size(), 5);
    EXPECT_FALSE(applyAfterTypingBack);
    EXPECT_EQ(settings_.DateAndTimeParameters, u"yyyy.MM.dd - HH:mm:ss.fff");
    EXPECT_EQ(loggingApplied_, 1);
}

// Out-of-range values are limited when stored: port 70000 becomes 65535 and 0 clients becomes 1.
// The password is stored only as its hash.
TEST_F(DialogsViewTest, WebInterfaceBoxStoresLimitedValuesAndRestartsTheInterface) {
    settings_.WebInterface.Enabled = true;
    Open();
    OnNextModal([&](QWidget* box) {
        EXPECT_GT(Find<QComboBox>(box, "field400")->count(), 0);  // the local interfaces
        Snap(box, "web-interface");
        Type(box, "field600", "70000");
        Type(box, "field800", "pw");
        QLineEdit* password = Find<QLineEdit>(box, "field800");
        password->selectAll();
        const std::map<QString, bool> menu = testing::MenuStates(*password);
        // A password never leaves its field.
        EXPECT_FALSE(menu.at("Cut") || menu.at("Copy") || menu.at("Save As"));
        EXPECT_TRUE(menu.at("Delete") && menu.at("Undo"));
        Type(box, "field900", "0");
        Click(box, "okay");
    });
    view_->RunCommand(kCmdWebInterface);
    EXPECT_EQ(settings_.WebInterface.ListeningPort, 65535);
    EXPECT_EQ(settings_.WebInterface.AccessPasswordHash, AccessPasswordHashOf(u"pw"));
    EXPECT_EQ(settings_.WebInterface.MaxSimultaneousClients, 1);
    // OK restarts the interface once, with true.
    EXPECT_EQ(webRestarts_, std::vector<bool>{true});

    OnNextModal([&](QWidget* box) { Click(box, "cancel"); });
    view_->RunCommand(kCmdWebInterface);
    EXPECT_EQ(webRestarts_, (std::vector<bool>{true, false}));  // brought to its state only
}

TEST_F(DialogsViewTest, NoteBoxTakesAnEmptiedText) {
    PFOPtr pfo = AddPFO(8080, false);
    pfo->config.Note = u"old note";
    Open();
    // The list is filled and row 0 selected so the Note command acts on this PFO.
    controller_.FillList();
    controller_.Select({0}, 0);
    OnNextModal([&](QWidget* box) {
        EXPECT_EQ(Find<QLineEdit>(box, "field200")->text(), "old note");
        // With text on the clipboard, Paste is offered in field400 but not in field200, which
        // shows the current note.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        EXPECT_FALSE(testing::MenuStates(*Find<QLineEdit>(box, "field200")).at("Paste"));
        EXPECT_TRUE(testing::MenuStates(*Find<QLineEdit>(box, "field400")).at("Paste"));
        Snap(box, "text-input");
        Find<QLineEdit>(box, "field400")->clear();
        Click(box, "okay");
    });
    view_->RunCommand(kCmdNote);
    // The note is read under the PFO's config lock.
    std::lock_guard lock(pfo->ConfigLock);
    EXPECT_EQ(pfo->config.Note, u"");
}

// An enabled auto log with an empty path and a zero interval is refused twice. The path is checked
// first and gets the focus, then the interval, and only the third okay stores the values.
TEST_F(DialogsViewTest, AutoLogDialogChecksPathAndIntervalInOrder) {
    Open();
    std::vector<StandardMessage> messages;
    bool pathFocused = false;
    OnNextModal([&](QWidget* box) {
        // The path field stays greyed until box1062 is checked.
        EXPECT_FALSE(Find<QLineEdit>(box, "field1064")->isEnabled());
        Click(box, "box1062");
        EXPECT_TRUE(Find<QLineEdit>(box, "field1064")->isEnabled());
        Find<QLineEdit>(box, "field1064")->clear();
        Type(box, "field1077", "0");
        Snap(box, "auto-log");
        messages.push_back(AnswerStandardMessage(box, [&] { Click(box, "okay"); }));
        pathFocused = box->focusWidget() == Find<QLineEdit>(box, "field1064");
        Type(box, "field1064", "connections.txt");
        messages.push_back(AnswerStandardMessage(box, [&] { Click(box, "okay"); }));
        Type(box, "field1077", "7");
        Click(box, "okay");
    });
    view_->RunCommand(kCmdAutoLog);
    EXPECT_EQ(messages, (std::vector<StandardMessage>{
                            {"The file path entered is not valid.", QMessageBox::Information},
                            {"The update interval must not be zero.", QMessageBox::NoIcon}}));
    EXPECT_TRUE(pathFocused);
    EXPECT_TRUE(settings_.AutoLog.Enabled);
    EXPECT_EQ(settings_.AutoLog.FilePath, u"connections.txt");
    EXPECT_EQ(settings_.AutoLog.UpdateInterval, 7);
    EXPECT_EQ(loggingApplied_, 1);
}

// Enabling box1136 with an empty file name syntax is refused. Default then refills the syntax,
// box1138 is checked, and okay stores all three.
TEST_F(DialogsViewTest, DataLogDialogNeedsAFileNameSyntax) {
    Open();
    StandardMessage message;
    OnNextModal([&](QWidget* box) {
        Click(box, "box1136");
        Find<QLineEdit>(box, "field1074")->clear();
        Snap(box, "data-log");
        message = AnswerStandardMessage(box, [&] { Click(box, "okay"); });
        Click(box, "default");
        Click(box, "box1138");
        Click(box, "okay");
    });
    view_->RunCommand(kCmdDataLog);
    // The expected message leaves the icon at its default, so the refusal box shows no icon.
    EXPECT_EQ(
        message,
        (StandardMessage{"For data logging to be enabled, a filename syntax must be specified."}));
    EXPECT_TRUE(engine_.preferences.DataLogEnabled);
    EXPECT_TRUE(engine_.preferences.DataLogCombineData);
    EXPECT_EQ(settings_.DataLogFilenameParameters, u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt");
}

// Each box's enabling rule, with the profile's colours and with the desktop's.
TEST_F(DialogsViewTest, DisabledControlsAreDrawnDisabledInBothColourSchemes) {
    struct Case {
        int command;
        const char* turnOff;  // the check box whose clearing disables the others, if any
        // How many controls the shared check expects to be drawn disabled.
        int disabledControls;
    };
    const Case cases[] = {
        {kCmdMinimisation, "box110", 2},
        {kCmdAutoLog, nullptr, 4},
        {kCmdDataLog, nullptr, 3},
    };
    settings_.Minimization.SystemTrayIconEnabled = true;
    // Both colour schemes are tried, and Open rebuilds the view for each so it picks up
    // UseWindowsColours.
    for (const bool desktopColours : {false, true}) {
        settings_.UseWindowsColours = desktopColours;
        Open();  // the boxes take the main window's colours
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "command " << c.command << " desktop colours " << desktopColours);
            OnNextModal([&](QWidget* box) {
                if (c.turnOff) Click(box, c.turnOff);
                Snap(box, QStringLiteral("disabled-%1-%2").arg(c.command).arg(desktopColours));
                testing::ExpectDisabledControlsDrawnDisabled(box, c.disabledControls);
                // Reject closes each box without storing anything, so the next case starts from
                // the same settings.
                qobject_cast<QDialog*>(box)->reject();
            });
            view_->RunCommand(c.command);
        }
    }
}

// The template is configured in the real options dialog, then made into the series.
TEST_F(DialogsViewTest, RangeCreatorAddsTheSeriesToTheList) {
    Open();
    QString success;
    OnNextModal([&](QWidget* box) {
        // The options dialog opens from inside the range creator, so its handler is registered
        // within the outer one, before configure is clicked.
        OnNextModal(
            [](QWidget* options) {
                // A failed ASSERT here leaves only this handler, not the test.
                auto* dialog = dynamic_cast<PFOOptionsDlg*>(options);
                ASSERT_NE(dialog, nullptr);
                dialog->LocalInterface()->setEditText(QStringLiteral("127.0.0.1"));
                for (const auto& [field, text] : {std::pair{OptionsField::LocalPort, "8000"},
                                                  {OptionsField::RemoteHost, "127.0.0.1"},
                                                  {OptionsField::RemotePort, "9000"}}) {
                    dialog->Field(field)->selectAll();
                    QTest::keyClicks(dialog->Field(field), QString::fromLatin1(text));
                }
                Click(dialog, "okay");
            },
            box);
        Click(box, "configure");
        EXPECT_TRUE(Find<QPlainTextEdit>(box, "field1148")->toPlainText().contains("8000"));
        // A count of 3 gives ranges from the start to start + 2: 8000 -- 8002 locally and 9000 --
        // 9002 remotely.
        Find<QSpinBox>(box, "field1014")->setValue(3);
        EXPECT_EQ(Find<QLineEdit>(box, "field1013")->text(), "8000 -- 8002");
        EXPECT_EQ(Find<QLineEdit>(box, "field1015")->text(), "9000 -- 9002");
        Snap(box, "range-creator");
        // Create reports success in a message box, which is answered with OK and its text kept.
        success = AnswerMessage(box, [&] { Click(box, "create"); });
        Click(box, "close");
    });
    view_->RunCommand(kCmdRangeCreator);
    EXPECT_EQ(success, "The port forwards (PFOs) were created successfully!");
    // One row per port of the series; the count and the template text are also stored in the
    // settings.
    ASSERT_EQ(controller_.RowCount(), 3u);
    EXPECT_EQ(settings_.RangeCreatorPortCount, 3);
    EXPECT_TRUE(settings_.RangeCreatorPFOText.find(u"8000") != Text::npos);
}

TEST_F(DialogsViewTest, WelcomeOnTheFirstRunSwitchesToAllColumns) {
    // The handler is set before Open because the welcome box opens as the view first shows.
    settings_.ShowWelcomeScreen = true;
    bool shown = false;
    OnNextModal([&](QWidget* box) {
        shown = true;
        EXPECT_TRUE(Find<QRadioButton>(box, "radio1128")->isChecked());
        Snap(box, "welcome");
        // radio1128 starts checked, and choosing radio1129 turns on the uncommon columns.
        Click(box, "radio1129");
        Click(box, "okay");
    });
    Open();
    // Polled for up to two seconds until the welcome flag is cleared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings_.ShowWelcomeScreen; }, 2000));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(settings_.ShowUncommonColumns);
    EXPECT_TRUE(settings_.ProgramHasRunBefore);
}

TEST_F(DialogsViewTest, AboutShowsTheVersionLineAndChecksForUpdates) {
    int checks = 0;
    // Counts the update checks started from the About box's checkVersion button.
    hooks_.checkForUpdates = [&] { ++checks; };
    Open();
    QString line;
    OnNextModal([&](QWidget* box) {
        line = Find<QLabel>(box, "label1088")->text();
        Snap(box, "about");
        Click(box, "checkVersion");
        Click(box, "close");
    });
    view_->RunCommand(kCmdAbout);
    EXPECT_EQ(line, "v2.0.2 [ 2026-03-02 ]  U Linux");
    EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace qf
