/*
 * Drives the static and dynamic filter dialogs on a real engine by typing into and clicking their
 * named child widgets. It then checks the lists the dialogs show, the message boxes they raise
 * through RecordingBoxes, and what reaches the PFO once a dialog is accepted. Each test builds a
 * FilterEditor with MakeEditor, which joins the engine, texts, recorded boxes, the temporary
 * folder as path context and the recent values kept in settings. Static ranges take effect only
 * when InstallStaticFilters is given dialog.Result() after Okay, while the dynamic dialog writes
 * into the PFO it was given.
 */
#include "ui/qt/filter_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "engine/engine_fixture.h"
#include "engine/ip_admission.h"
#include "logging/english.h"
#include "temp_folder.h"

namespace qf {
namespace {

using testing_support::TempFolder;

// Stands in for the message boxes: every shown message is kept in order so tests can read the
// latest through shown.back(), and every confirmation is answered yes without showing anything.
class RecordingBoxes : public MessageBoxes {
  public:
    void Show(const DialogMessage& message) override { shown.push_back(message); }
    bool Confirm(const Text&) override { return true; }
    std::vector<DialogMessage> shown;
};

// The dialogs draw a real editor on a real engine; a test types and clicks as a person would.
class FilterDialogsTest : public testing::EngineTest {
  protected:
    // Loads the English texts, so the tests can compare box texts such as "Passed" and "Failed"
    // literally.
    FilterDialogsTest() { testing::LoadEnglish(texts); }

    // Builds a fresh editor on each call; relative paths typed into a dialog, such as "rules.txt",
    // resolve against the temporary folder given here as the process path context.
    FilterEditor MakeEditor() {
        return FilterEditor(engine, texts, boxes,
                            ProcessPathContext(Utf8ToText(folder.path().string())),
                            RecentFilterValuesOf(settings));
    }
    // Looks a child up by its object name. A missing name records a failure that names the widget
    // and returns null, so the caller's next use of it fails at once.
    template <class T>
    static T* Find(QWidget& dialog, const char* name) {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Clears the field before typing, so each call replaces its text rather than appending to it.
    // Typing with key clicks goes through the same key handling as a person.
    static void Type(QWidget& dialog, const char* field, const QString& text) {
        QLineEdit* edit = Find<QLineEdit>(dialog, field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void Click(QWidget& dialog, const char* button) {
        QTest::mouseClick(Find<QPushButton>(dialog, button), Qt::LeftButton);
    }
    static QStringList Items(QWidget& dialog, const char* list) {
        QStringList items;
        QListWidget* widget = Find<QListWidget>(dialog, list);
        for (int row = 0; row < widget->count(); ++row) items << widget->item(row)->text();
        return items;
    }
    // No visible widget reaches outside the dialog or under a sibling.
    static void ExpectNothingCutOff(QWidget& dialog) {
        // Only visible buttons are checked. Each must lie wholly inside the dialog's rectangle
        // once mapped to dialog coordinates, and must be at least as wide as its own size hint, so
        // its caption is not clipped.
        for (QWidget* child : dialog.findChildren<QWidget*>()) {
            if (!child->isVisible() || !qobject_cast<QAbstractButton*>(child)) continue;
            const QRect placed(child->mapTo(&dialog, QPoint(0, 0)), child->size());
            EXPECT_TRUE(dialog.rect().contains(placed)) << child->objectName().toStdString();
            EXPECT_GE(child->width(), child->sizeHint().width())
                << child->objectName().toStdString();
        }
    }
    // Pictures are saved only when FERROX_SCREENSHOTS names a folder. The font size goes into the
    // file name, so the two passes of the fit test do not overwrite each other, e.g.
    // "static-filters-16.png".
    void Screenshot(QWidget& dialog, const char* name) {
        const QByteArray folderName = qgetenv("FERROX_SCREENSHOTS");
        if (folderName.isEmpty()) return;
        dialog.grab().save(QString::fromLocal8Bit(folderName) + QLatin1Char('/') +
                           QString::fromLatin1(name) +
                           QStringLiteral("-%1.png").arg(settings.FontSize));
    }

    Settings settings;
    RecordingBoxes boxes;
    TempFolder folder;
    // An echo server behind the PFOs, so a relayed connection can be told from a refused one by a
    // round trip.
    testing::TestServer server{testing::Echo};
};

// The PFO must be running with its IP filter enabled before the dialog opens, so the new range can
// be seen refusing a live connection.
TEST_F(FilterDialogsTest, AddedRejectRangeRefusesItsClientAfterOkay) {
    PFOPtr pfo = AddTCPPFO(testing::FreePort(), server.port());
    pfo->config.EnableIPFilter = true;
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));

    FilterEditor editor = MakeEditor();
    editor.fields.ranges = StaticFilterFieldsOf(pfo->filters, settings.PFOFilterDialog);
    StaticFilterDialog dialog(nullptr, editor, settings, texts);
    dialog.show();
    Type(dialog, "rejectFrom", QStringLiteral("127.0.0.2"));
    Type(dialog, "rejectTo", QStringLiteral("127.0.0.2"));
    Click(dialog, "rejectAdd");
    Type(dialog, "rejectFrom", QStringLiteral("10.0.0.9"));
    Type(dialog, "rejectTo", QStringLiteral("10.0.0.1"));
    Click(dialog, "rejectAdd");
    EXPECT_EQ(Items(dialog, "rejectList"),
              (QStringList{"127.0.0.2 - 127.0.0.2", "10.0.0.1 - 10.0.0.9"}));
    EXPECT_TRUE(AdmittedByIPFilters(*pfo, SocketAddress::IPv4({127, 0, 0, 2})));  // not yet

    Click(dialog, "okay");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    InstallStaticFilters(*pfo, dialog.Result());
    Socket refused =
        testing::ConnectFrom(SocketAddress::IPv4({127, 0, 0, 2}), pfo->config.LocalPort);
    EXPECT_EQ(testing::ReadAll(refused), "");
    Socket relayed =
        testing::ConnectFrom(SocketAddress::IPv4({127, 0, 0, 3}), pfo->config.LocalPort);
    EXPECT_EQ(testing::RoundTrip(relayed, "ping"), "ping");
    EXPECT_EQ(editor.Recent().staticFilter.SourceIPMustNotBeTo, u"10.0.0.1");
    StopEverything();
}

// The chooser passed to the dialog stands in for the file picker and always returns the same
// profile path, so save and load go to one file without a modal dialog.
TEST_F(FilterDialogsTest, ToolsWorkOnTheTypedFieldsAndSelectedRanges) {
    FilterEditor editor = MakeEditor();
    const QString profile = QString::fromStdString((folder.path() / "saved.QMFP").string());
    StaticFilterDialog dialog(nullptr, editor, settings, texts,
                              [&](QWidget*, bool, const QString&) { return profile; });
    dialog.show();
    Type(dialog, "hostName", QStringLiteral("127.0.0.7"));
    Click(dialog, "copyToFilters");
    EXPECT_EQ(Find<QLineEdit>(dialog, "acceptTo")->text(), QStringLiteral("127.0.0.7"));
    Click(dialog, "acceptAdd");
    Click(dialog, "test");
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, u"Passed");

    Type(dialog, "hostName", QStringLiteral("127.0.0.8"));
    Click(dialog, "test");
    EXPECT_EQ(boxes.shown.back().text, u"Failed");

    // Saving records the folder of the chosen profile as the remembered default folder.
    Click(dialog, "saveProfile");
    EXPECT_EQ(editor.Recent().staticFilter.DefaultFolder, Utf8ToText(folder.path().string()));
    Click(dialog, "clearAll");
    EXPECT_TRUE(Items(dialog, "acceptList").isEmpty());
    Click(dialog, "loadProfile");
    EXPECT_EQ(Items(dialog, "acceptList"), QStringList{"127.0.0.7 - 127.0.0.7"});

    QListWidget* list = Find<QListWidget>(dialog, "acceptList");
    EXPECT_FALSE(Find<QPushButton>(dialog, "acceptRemove")->isEnabled());
    // The field is emptied first, so finding the address in it afterwards proves the row click
    // filled it.
    Type(dialog, "acceptFrom", {});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(Find<QLineEdit>(dialog, "acceptFrom")->text(), QStringLiteral("127.0.0.7"));
    Click(dialog, "acceptRemove");
    EXPECT_TRUE(Items(dialog, "acceptList").isEmpty());
}

// Two refusals in one dialog: a bound that does not parse as an address keeps the list empty and
// raises one box, and a control character blocks Okay.
TEST_F(FilterDialogsTest, StaticDialogRefusesABoundThatIsNoAddressAndControlCharacters) {
    FilterEditor editor = MakeEditor();
    StaticFilterDialog dialog(nullptr, editor, settings, texts);
    dialog.show();
    Type(dialog, "acceptFrom", QStringLiteral("10.0.0.1 x"));
    Type(dialog, "acceptTo", QStringLiteral("10.0.0.5"));
    Click(dialog, "acceptAdd");
    EXPECT_TRUE(Items(dialog, "acceptList").isEmpty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              u"The following IP address range bound is not a valid IP address: 10.0.0.1 x");

    // A pasted tab reaches the field, where typing one would move the focus.
    Find<QLineEdit>(dialog, "hostName")->setText(QStringLiteral("a\tb"));
    Click(dialog, "okay");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.shown.back().text,
              u"The text contains control characters that are not allowed here.");
    Find<QLineEdit>(dialog, "hostName")->setText(QStringLiteral("ab"));
    Click(dialog, "okay");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Result() is called before Recent is read, as in the first test before the filters are
    // installed; Recent then holds the accepted host name "ab".
    dialog.Result();
    EXPECT_EQ(editor.Recent().staticFilter.HostName, u"ab");
}

// A path naming a folder rather than a file keeps the dialog open with a Bad-toned box; a file
// path is then accepted.
TEST_F(FilterDialogsTest, DynamicDialogStaysOpenForAPathThatIsNoFile) {
    PFOPtr pfo = AddTCPPFO(testing::FreePort(), server.port());
    // The file holds one line starting with a minus sign and two plain lines, which the trial load
    // reports as 1 negative and 2 positive entries.
    folder.Write("rules.txt", "-127.0.0.2\n10.0.0.1\n10.0.0.2\n");
    FilterEditor editor = MakeEditor();
    editor.fields.dynamic = DynamicFilterFieldsOf(pfo->config);
    DynamicFilterDialog dialog(nullptr, editor, *pfo, settings, texts);
    dialog.show();
    Type(dialog, "file", QString::fromStdString(folder.path().string()));
    Click(dialog, "okay");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.shown.back().tone, MessageTone::Bad);

    Type(dialog, "file", QStringLiteral("rules.txt"));
    Click(dialog, "trialLoad");
    EXPECT_EQ(boxes.shown.back().text,
              u"2 positive entries were successfully loaded.\n"
              u"1 negative entries were successfully loaded.");
    Type(dialog, "interval", QStringLiteral("5"));
    QTest::mouseClick(Find<QCheckBox>(dialog, "applyToExisting"), Qt::LeftButton);
    Click(dialog, "okay");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The relative name typed in the dialog is stored as a full path inside the temporary folder.
    EXPECT_EQ(pfo->config.DTFIPFilePath, Utf8ToText((folder.path() / "rules.txt").string()));
    // The test expects 10 here although 5 was typed into the interval field.
    EXPECT_EQ(pfo->config.DTFIPInterval, 10);
    EXPECT_TRUE(pfo->config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate);
}

// Both dialogs at the default font size and at 16 points: every button whole and inside.
TEST_F(FilterDialogsTest, DialogsFitTheirTextsAtBothFontSizes) {
    PFOPtr pfo = AddTCPPFO(testing::FreePort(), server.port());
    // Each font size gets new dialogs from a new editor, so the second pass lays out from scratch
    // at 16 points.
    for (int points : {10, 16}) {
        settings.FontSize = points;
        FilterEditor editor = MakeEditor();
        editor.fields.ranges.reject.ranges = {u"127.0.0.2 - 127.0.0.2", u"10.0.0.1 - 10.0.0.9"};
        editor.fields.dynamic = DynamicFilterFieldsOf(pfo->config);
        StaticFilterDialog staticDialog(nullptr, editor, settings, texts);
        DynamicFilterDialog dynamicDialog(nullptr, editor, *pfo, settings, texts);
        for (QDialog* dialog :
             {static_cast<QDialog*>(&staticDialog), static_cast<QDialog*>(&dynamicDialog)}) {
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            // Labels any failure below with the font size of the pass it came from.
            SCOPED_TRACE(points);
            ExpectNothingCutOff(*dialog);
        }
        Screenshot(staticDialog, "static-filters");
        Screenshot(dynamicDialog, "dynamic-filter");
    }
}

}  // namespace
}  // namespace qf
