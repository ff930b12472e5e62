/*
 * Modal desktop windows for miscellaneous settings, the port range creator, the welcome screen and
 * About. Each one builds its widgets on the stack inside a single function and runs exec. Every
 * lambda captures locals by reference, which stays valid because the dialog lives only until the
 * function returns. Except for About, each window forwards clicks and edits to its logic object
 * and redraws from it through a local refresh or show lambda. The logic object decides what is
 * checked, what text the fields hold and whether Apply is enabled.
 */
#include "ui/qt/small_dialogs.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "base/string_ids.h"
#include "config/product.h"
#include "ui/qt/dialog_parts.h"
#include "ui/qt/message_boxes.h"

namespace qf {
namespace {

QLabel* Label(QWidget* parent, TextView text) {
    auto* label = new QLabel(ToQString(text), parent);
    label->setWordWrap(true);
    return label;
}

// A number field whose arrows step through the dialog's own rule, and whose text the user
// may type freely (the rule clamps it when it is applied).
class SteppedField : public QSpinBox {
  public:
    SteppedField(QWidget* parent, std::function<void(int)> step)
        : QSpinBox(parent), step_(std::move(step)) {
        // The range applies only to typed values. The arrows never change the value themselves,
        // because stepBy hands them to the rule.
        setRange(0, 999);
    }
    // Arrow clicks, arrow keys and page keys all arrive here as a signed step count, so the value
    // changes only through the callback and the redraw that follows it.
    void stepBy(int steps) override { step_(steps); }
    // Both arrows stay enabled at every value, so the rule can be asked to step past 0 or 999.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

  private:
    std::function<void(int)> step_;
};

}  // namespace

void RunMiscellaneousSettings(QWidget* owner, MiscellaneousSettingsDlg& logic,
                              const Settings& settings, const TextCatalog& texts) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.Program(ProgramText::MiscellaneousTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(ToQString(texts.Program(ProgramText::DataFormatting)), &dialog);
    auto* groupLayout = new QVBoxLayout(group);
    layout->addWidget(group);
    QPushButton* apply = MakeButton(&dialog, texts.General(GeneralText::Apply), "apply");
    std::vector<std::pair<MiscellaneousSettingsDlg::Box, QCheckBox*>> boxes;
    QSpinBox* size = nullptr;
    // `size` is captured by reference, so refresh sees the field assigned further down. Refresh
    // first runs only after that assignment.
    auto refresh = [&] {
        for (auto [which, box] : boxes) box->setChecked(logic.Checked(which));
        // The blocker keeps this programmatic setValue from emitting the spin box's own signals.
        const QSignalBlocker quiet(size);
        // If the text is not a number, toInt gives 0.
        size->setValue(ToQString(logic.FontSizeText()).toInt());
        apply->setEnabled(logic.ApplyEnabled());
    };
    for (const MiscellaneousSettingsDlg::BoxRow& row : logic.Boxes()) {
        // Rows whose box is BitsPerSecond go into the data formatting group, and every other row
        // goes straight into the dialog's layout.
        QWidget* line = MakeWrappingCheckBox(&dialog, row.caption, row.controlId);
        (row.box == MiscellaneousSettingsDlg::BitsPerSecond ? groupLayout : layout)
            ->addWidget(line);
        QCheckBox* box = CheckBoxOf(line);
        boxes.emplace_back(row.box, box);
        const MiscellaneousSettingsDlg::Box which = row.box;
        // Each click is handed to the logic object and then redrawn from it, so the logic object
        // may also change other boxes or the Apply state.
        QObject::connect(box, &QCheckBox::clicked, &dialog, [&, which](bool checked) {
            logic.SetChecked(which, checked);
            refresh();
        });
    }
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(Label(&dialog, texts.General(GeneralText::FontSizeLabel) + u":"), 1);
    // The arrows step through the logic object's rule, and the field is then redrawn with the
    // value it reports.
    size = new SteppedField(&dialog, [&](int steps) {
        logic.StepFontSize(steps);
        refresh();
    });
    size->setObjectName(QStringLiteral("field1145"));
    size->setValue(0);
    // Typed text goes to the logic object without a redraw, so the field keeps exactly what the
    // user typed. Only the Apply state is updated.
    QObject::connect(size->findChild<QLineEdit*>(), &QLineEdit::textEdited, &dialog,
                     [&](const QString& text) {
                         logic.SetFontSizeText(FromQString(text));
                         apply->setEnabled(logic.ApplyEnabled());
                     });
    fontRow->addWidget(size);
    layout->addLayout(fontRow);
    QPushButton* okay = MakeButton(&dialog, texts.General(GeneralText::Okay), "okay");
    QPushButton* cancel = MakeButton(&dialog, texts.General(GeneralText::Cancel), "cancel");
    okay->setDefault(true);
    layout->addLayout(ButtonRow({okay, apply, cancel}));
    // PrepareDialog runs again so the window's look follows the settings as they stand after
    // Apply.
    QObject::connect(apply, &QPushButton::clicked, &dialog, [&] {
        logic.Apply();
        PrepareDialog(dialog, settings, texts.Program(ProgramText::MiscellaneousTitle));
        refresh();
    });
    // Okay applies the settings and closes. Cancel closes without applying, but it does not undo
    // an earlier Apply.
    QObject::connect(okay, &QPushButton::clicked, &dialog, [&] {
        logic.Apply();
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    refresh();
    SizeDialog(dialog, 300, false);
    dialog.exec();
}

void RunRangeCreator(QWidget* owner, RangeCreatorDlg& logic, const Settings& settings,
                     const TextCatalog& texts, const ConfigurePFO& configure) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.Program(ProgramText::RangeCreatorMenu));
    auto* layout = new QVBoxLayout(&dialog);
    QPushButton* configureButton =
        MakeButton(&dialog, texts.Program(ProgramText::ConfigurePFO), "configure");
    layout->addWidget(configureButton);
    layout->addWidget(Label(&dialog, texts.Program(ProgramText::RangeCreatorNote)));
    auto* record = new QPlainTextEdit(&dialog);
    record->setObjectName(QStringLiteral("field1148"));
    record->setReadOnly(true);
    record->setMinimumHeight(record->fontMetrics().lineSpacing() * 4);
    layout->addWidget(record, 1);
    auto* grid = new QGridLayout;
    auto readOnly = [&](const char* name) {
        auto* field = new QLineEdit(&dialog);
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        return field;
    };
    QLineEdit* local = readOnly("field1013");
    QLineEdit* remote = readOnly("field1015");
    auto* count = new QSpinBox(&dialog);
    count->setObjectName(QStringLiteral("field1014"));
    count->setRange(RangeCreatorDlg::kMinCount, RangeCreatorDlg::kMaxCount);
    // The starting value is set before valueChanged is connected, so it does not reach SetCount.
    count->setValue(logic.Count());
    grid->addWidget(Label(&dialog, texts.Program(ProgramText::ColumnLocalPort)), 0, 0);
    grid->addWidget(local, 0, 1);
    grid->addWidget(Label(&dialog, texts.Program(ProgramText::PortCount)), 1, 0);
    grid->addWidget(count, 1, 1);
    grid->addWidget(Label(&dialog, texts.Program(ProgramText::ColumnRemotePort)), 2, 0);
    grid->addWidget(remote, 2, 1);
    layout->addLayout(grid);
    QPushButton* create = MakeButton(&dialog, texts.Program(ProgramText::CreatePFOs), "create");
    QPushButton* close = MakeButton(&dialog, texts.General(GeneralText::Close), "close");
    layout->addLayout(ButtonRow({create, close}));

    auto show = [&] {
        record->setPlainText(ToQString(logic.TemplateText()));
        local->setText(ToQString(logic.LocalRange()));
        remote->setText(ToQString(logic.RemoteRange()));
    };
    // Each change of the count goes to the logic object and then redraws the template text and
    // both port ranges.
    QObject::connect(count, &QSpinBox::valueChanged, &dialog, [&](int value) {
        logic.SetCount(value);
        show();
    });
    QObject::connect(configureButton, &QPushButton::clicked, &dialog, [&] {
        // When the options dialog is closed without Okay, nothing is recorded and nothing is
        // redrawn.
        if (!configure(&dialog, logic.TemplatePFO())) return;
        logic.TemplateConfigured();
        show();
    });
    // Create leaves the window open, so several batches can be made from one template.
    QObject::connect(create, &QPushButton::clicked, &dialog, [&] { logic.CreatePFOs(); });
    QObject::connect(close, &QPushButton::clicked, &dialog, [&] {
        logic.Close();
        dialog.accept();
    });
    show();
    SizeDialog(dialog, 300, true);
    dialog.exec();
}

// The two radio buttons share the group box as their parent, so Qt keeps exactly one of them
// checked.
bool RunWelcome(QWidget* owner, WelcomeDlg& logic, const Settings& settings,
                const TextCatalog& texts) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.Program(ProgramText::WelcomeTitle));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(Label(&dialog, texts.Program(ProgramText::WelcomeText)));
    auto* group = new QGroupBox(ToQString(texts.Program(ProgramText::WelcomeColumns)), &dialog);
    auto* groupLayout = new QVBoxLayout(group);
    auto* common =
        new QRadioButton(ToQString(texts.Program(ProgramText::WelcomeCommonColumns)), group);
    common->setObjectName(QStringLiteral("radio1128"));
    auto* all = new QRadioButton(ToQString(texts.Program(ProgramText::WelcomeAllColumns)), group);
    all->setObjectName(QStringLiteral("radio1129"));
    (logic.AllColumns() ? all : common)->setChecked(true);
    groupLayout->addWidget(common);
    groupLayout->addWidget(all);
    layout->addWidget(group);
    QWidget* updates =
        MakeWrappingCheckBox(&dialog, texts.General(GeneralText::CheckUpdatesOnStartup), 1157);
    CheckBoxOf(updates)->setChecked(logic.CheckForUpdates());
    // The updates choice is written on each click, not when Okay is pressed.
    QObject::connect(CheckBoxOf(updates), &QCheckBox::clicked, &dialog,
                     [&](bool checked) { logic.SetCheckForUpdates(checked); });
    layout->addWidget(updates);
    QPushButton* okay = MakeButton(&dialog, texts.General(GeneralText::Okay), "okay");
    okay->setDefault(true);
    QObject::connect(okay, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addLayout(ButtonRow({okay}));
    SizeDialog(dialog, 220, false);
    dialog.exec();
    // The radio choice is read after exec however the window was closed, including by Escape, so
    // closing it still returns the choice on screen.
    return all->isChecked();
}

// About has no logic object. It shows the product name, the version line, an optional translation
// credit, a home page link and an update check.
void RunAbout(QWidget* owner, const Settings& settings, const TextCatalog& texts,
              const std::function<void()>& checkForUpdates) {
    QDialog dialog(owner);
    PrepareDialog(dialog, settings, texts.General(GeneralText::AboutTitle));
    auto* layout = new QVBoxLayout(&dialog);
    QLabel* name = Label(&dialog, kProductName);
    QFont large = name->font();
    // The name's font is twice the inherited size, for example 9pt becomes 18pt. The style sheet
    // then sets the same size and weight again.
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    name->setFont(large);
    name->setStyleSheet(
        QStringLiteral("font-size: %1pt; font-weight: bold;").arg(large.pointSize()));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    QLabel* version = Label(&dialog, AboutVersionLine());
    version->setObjectName(QStringLiteral("label1088"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    // When the catalog's translation credit is empty, no label is added for it.
    if (const Text credit = texts.Program(ProgramText::TranslationCredit); !credit.empty()) {
        QLabel* translation = Label(&dialog, credit);
        translation->setAlignment(Qt::AlignCenter);
        layout->addWidget(translation);
    }
    // The button is styled to look like a link and opens the home page in the system's default
    // handler.
    QPushButton* site = MakeButton(&dialog, kMakerHomePage, "site");
    site->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none;"
                       " text-decoration: underline; }"));
    QObject::connect(site, &QPushButton::clicked, &dialog,
                     [] { QDesktopServices::openUrl(QUrl(ToQString(kMakerHomePage))); });
    layout->addWidget(site);
    QPushButton* check =
        MakeButton(&dialog, texts.General(GeneralText::CheckForUpdates), "checkVersion");
    // The check button is greyed when `checkForUpdates` holds no target.
    check->setEnabled(bool(checkForUpdates));
    QObject::connect(check, &QPushButton::clicked, &dialog, [&] { checkForUpdates(); });
    QPushButton* close = MakeButton(&dialog, texts.General(GeneralText::Close), "close");
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addLayout(ButtonRow({check, close}));
    SizeDialog(dialog, 200, false);
    dialog.exec();
}

}  // namespace qf
