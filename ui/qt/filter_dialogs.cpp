/*
 * Wires the two filter dialogs to a FilterEditor, which holds every field and does the work. The
 * static dialog copies all typed texts into editor_.fields.ranges before any tool runs (Run), then
 * redraws every widget from those fields (Draw), so after each action the screen shows the
 * editor's values. The dynamic dialog copies its three fields into editor_.fields.dynamic (Take)
 * before browsing, trial-loading or committing. EditStaticFilters and EditDynamicFilter build the
 * editor from the settings on the stack, run the dialog modally, and store the editor's recent
 * values only when the user confirms.
 */
#include "ui/qt/filter_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/prompt_boxes.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/message_boxes.h"

namespace qf {
namespace {

// The filter and suffix are captured by value, so the chooser stays usable after the strings it
// was built from are gone. Save mode accepts a new file name and open mode requires an existing
// one.
FileChooser PlatformChooser(QString filter, QString defaultSuffix) {
    return [filter, defaultSuffix](QWidget* owner, bool save, const QString& folder) {
        QFileDialog dialog(owner, {}, folder, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(defaultSuffix);
        // A cancelled dialog, or one with no selection, yields an empty string, which every caller
        // treats as "do nothing".
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
}

QLineEdit* NamedEdit(QWidget* owner, const QString& name) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    return edit;
}

QLabel* WrappedLabel(const Text& text, QWidget* owner) {
    auto* label = new QLabel(ToQString(text), owner);
    label->setWordWrap(true);
    return label;
}

QStringList ListedTexts(const QListWidget& list) {
    QStringList texts;
    // Draw uses this to compare the items on screen, in order, with the editor's ranges.
    for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
    return texts;
}

// Okay and Cancel with the program's captions.
QDialogButtonBox* OkayCancel(QDialog& dialog, const TextCatalog& texts) {
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* okay = buttons->addButton(ToQString(texts.General(GeneralText::Okay)),
                                           QDialogButtonBox::AcceptRole);
    okay->setObjectName(QStringLiteral("okay"));
    // Okay is the default button, so Enter in a field accepts. The accepted signal reaches
    // accept(), which each dialog overrides to check the fields before closing.
    okay->setDefault(true);
    buttons->addButton(ToQString(texts.General(GeneralText::Cancel)), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// A chooser passed in by the caller replaces the platform dialog. The default chooser offers the
// profile-file filter and appends the QMFP suffix to a name typed without one.
StaticFilterDialog::StaticFilterDialog(QWidget* owner, FilterEditor& editor,
                                       const Settings& settings, const TextCatalog& texts,
                                       FileChooser chooseFile)
    : QDialog(owner),
      editor_(editor),
      settings_(settings),
      texts_(texts),
      chooseFile_(
          chooseFile ? std::move(chooseFile)
                     : PlatformChooser(QtFileFilter(texts.Program(ProgramText::ProfileFilesFilter)),
                                       QStringLiteral("QMFP"))) {
    setObjectName(QStringLiteral("face"));
    setWindowTitle(ToQString(texts.Program(ProgramText::StaticFiltersTitle)));
    auto* layout = new QVBoxLayout(this);

    auto* resolver = new QGroupBox(ToQString(texts.Program(ProgramText::ResolverCaption)), this);
    auto* resolverLayout = new QGridLayout(resolver);
    hostName_ = NamedEdit(resolver, QStringLiteral("hostName"));
    resolverLayout->addWidget(hostName_, 0, 0, 1, 4);
    // The lambdas below hold references into editor_, so the editor must outlive the dialog, as it
    // does in EditStaticFilters.
    FilterTools& tools = editor_.Tools();
    FilterFields& fields = editor_.fields.ranges;
    // Each button carries a slot number. Slots 0–3 fill grid row 1 and slots 4–6 fill row 2, below
    // the host-name row, because the row is 1 + place / 4 and the column is place % 4. For
    // example, slot 5 lands at row 2, column 1.
    const std::pair<QPushButton*, int> buttons[] = {
        {ToolButton(QStringLiteral("resolve"), texts.General(GeneralText::Resolve),
                    [&tools, &fields] { tools.Resolve(fields); }),
         0},
        {ToolButton(QStringLiteral("reverseResolve"), texts.General(GeneralText::ReverseResolve),
                    [&tools, &fields] { tools.ReverseResolve(fields); }),
         1},
        {ToolButton(QStringLiteral("copyToFilters"), texts.Program(ProgramText::CopyToFilters),
                    [&tools, &fields] { tools.CopyToFilters(fields); }),
         2},
        {ToolButton(QStringLiteral("test"), texts.General(GeneralText::TestUsingFilters),
                    [&tools, &fields] { tools.TestUsingFilters(fields); }),
         3},
        {ToolButton(QStringLiteral("loadProfile"), texts.Program(ProgramText::LoadFilterProfile),
                    [this] { ChooseProfile(false); }),
         4},
        {ToolButton(QStringLiteral("saveProfile"), texts.Program(ProgramText::SaveFilterProfile),
                    [this] { ChooseProfile(true); }),
         5},
        {ToolButton(QStringLiteral("clearAll"), texts.General(GeneralText::ClearAllFields),
                    [&tools, &fields] { tools.ClearAll(fields); }),
         6},
    };
    for (const auto& [button, place] : buttons)
        resolverLayout->addWidget(button, 1 + place / 4, place % 4);
    layout->addWidget(resolver);

    auto* sides = new QHBoxLayout;
    sides->addWidget(BuildSide(accept_, &FilterFields::accept, ProgramText::AcceptRangesCaption,
                               QStringLiteral("accept")));
    sides->addWidget(BuildSide(reject_, &FilterFields::reject, ProgramText::RejectRangesCaption,
                               QStringLiteral("reject")));
    layout->addLayout(sides, 1);
    // ApplyDialogFace runs after every child has been created, so all of them get the face. Draw
    // then fills the empty edits and lists from the editor's fields.
    layout->addWidget(OkayCancel(*this, texts));
    ApplyDialogFace(*this, settings);
    Draw();
}

QPushButton* StaticFilterDialog::ToolButton(const QString& name, const Text& caption,
                                            std::function<void()> tool) {
    auto* button = new QPushButton(ToQString(caption), this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    // Every tool goes through Run, so the typed texts reach the editor before the tool runs and
    // the widgets are redrawn after it.
    connect(button, &QPushButton::clicked, this, [this, tool = std::move(tool)] { Run(tool); });
    return button;
}

// `side` is a member pointer, so one builder serves both the accept and the reject side. `edited`
// binds to that member of editor_.fields.ranges, which the buttons and the list act on.
QWidget* StaticFilterDialog::BuildSide(SideWidgets& widgets, RangeSide FilterFields::*side,
                                       ProgramText caption, const QString& name) {
    auto* box = new QGroupBox(ToQString(texts_.Program(caption)), this);
    auto* grid = new QGridLayout(box);
    widgets.from = NamedEdit(box, name + QStringLiteral("From"));
    widgets.to = NamedEdit(box, name + QStringLiteral("To"));
    grid->addWidget(new QLabel(ToQString(texts_.Program(ProgramText::RangeFrom)), box), 0, 0);
    grid->addWidget(widgets.from, 0, 1);
    grid->addWidget(new QLabel(ToQString(texts_.Program(ProgramText::RangeTo)), box), 1, 0);
    grid->addWidget(widgets.to, 1, 1);
    RangeSide& edited = editor_.fields.ranges.*side;
    widgets.add = ToolButton(name + QStringLiteral("Add"), u"+",
                             [this, &edited] { editor_.Tools().AddRange(edited); });
    QListWidget* list = widgets.list = new QListWidget(box);
    // Acts on the text of the current item and does nothing when no item is current.
    widgets.remove = ToolButton(name + QStringLiteral("Remove"), u"--", [list, &edited] {
        if (const QListWidgetItem* item = list->currentItem())
            RemoveRange(edited, FromQString(item->text()));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(widgets.add);
    buttons->addWidget(widgets.remove);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);
    list->setObjectName(name + QStringLiteral("List"));
    // The list is at least eight text lines high whatever the dialog's size.
    list->setMinimumHeight(list->fontMetrics().height() * 8);
    grid->addWidget(list, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    // The item's text is copied before Run starts, because Draw may rebuild the list and delete
    // the clicked item.
    connect(list, &QListWidget::itemClicked, this, [this, &edited](QListWidgetItem* item) {
        Run([&edited, text = FromQString(item->text())] { SelectRange(edited, text); });
    });
    // Remove is enabled only while a row is current; −1 means none.
    connect(list, &QListWidget::currentRowChanged, widgets.remove,
            [remove = widgets.remove](int row) { remove->setEnabled(row >= 0); });
    return box;
}

void StaticFilterDialog::Run(const std::function<void()>& tool) {
    FilterFields& fields = editor_.fields.ranges;
    fields.hostName = FromQString(hostName_->text());
    // Both sides are taken the same way. The pairs hold pointers, so binding them by value copies
    // only the pointers.
    for (auto [side, widgets] : {std::pair{&fields.accept, &accept_}, {&fields.reject, &reject_}}) {
        side->from = FromQString(widgets->from->text());
        side->to = FromQString(widgets->to->text());
    }
    tool();
    Draw();
}

void StaticFilterDialog::Draw() {
    const FilterFields& fields = editor_.fields.ranges;
    hostName_->setText(ToQString(fields.hostName));
    for (auto [side, widgets] : {std::pair{&fields.accept, &accept_}, {&fields.reject, &reject_}}) {
        widgets->from->setText(ToQString(side->from));
        widgets->to->setText(ToQString(side->to));
        QStringList ranges;
        for (const Text& range : side->ranges) ranges << ToQString(range);
        if (ranges != ListedTexts(*widgets->list)) {
            // Rebuilt only when changed: a click on an item must not delete that item.
            const int row = widgets->list->currentRow();
            widgets->list->clear();
            widgets->list->addItems(ranges);
            // Keeps the current row where it was, or moves it to the last row when the list has
            // shrunk. For example, row 4 in a list now of 3 becomes row 2. An emptied list, or a
            // previous row of −1, gives −1, which leaves no row current.
            widgets->list->setCurrentRow(std::min(row, widgets->list->count() - 1));
        }
        widgets->remove->setEnabled(widgets->list->currentRow() >= 0);
    }
}

void StaticFilterDialog::accept() {
    // The empty tool still takes the typed texts and redraws, so MayCommitStatic judges what is on
    // screen. When it refuses, the dialog stays open.
    Run([] {});
    if (editor_.MayCommitStatic()) QDialog::accept();
}

void StaticFilterDialog::ChooseProfile(bool save) {
    // Starts in the editor's profile folder; a cancelled choice returns an empty path and nothing
    // is loaded or saved.
    const QString path = chooseFile_(this, save, ToQString(editor_.ProfileFolder()));
    if (path.isEmpty()) return;
    if (save)
        editor_.SaveProfileFile(FromQString(path),
                                ProfileHeaderNow(settings_.DateAndTimeParameters));
    else
        editor_.LoadProfileFile(FromQString(path));
}

DynamicFilterDialog::DynamicFilterDialog(QWidget* owner, FilterEditor& editor, PFO& target,
                                         const Settings& settings, const TextCatalog& texts,
                                         FileChooser chooseFile)
    : QDialog(owner), editor_(editor), target_(target) {
    // The same default as the static dialog, with the text-file filter and the txt suffix. This
    // chooser is captured by the browse button's lambda rather than kept as a member.
    if (!chooseFile)
        chooseFile = PlatformChooser(QtFileFilter(texts.General(GeneralText::TextFilesFilter)),
                                     QStringLiteral("txt"));
    setObjectName(QStringLiteral("face"));
    setWindowTitle(ToQString(texts.Program(ProgramText::DynamicFiltersTitle)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(texts.Program(ProgramText::DynamicFilterPath), this));
    auto* fileRow = new QHBoxLayout;
    file_ = NamedEdit(this, QStringLiteral("file"));
    file_->setMinimumWidth(file_->fontMetrics().averageCharWidth() * 48);
    fileRow->addWidget(file_, 1);
    auto* browse = new QPushButton(ToQString(texts.General(GeneralText::Browse)), this);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setAutoDefault(false);
    // Take runs first, so the editor holds the typed values when it supplies the starting folder.
    // A chosen path only replaces the file field's text and reaches the editor on the next action.
    connect(browse, &QPushButton::clicked, this, [this, chooseFile] {
        Take();
        const QString path = chooseFile(this, false, ToQString(editor_.DynamicFolder()));
        if (!path.isEmpty()) file_->setText(path);
    });
    fileRow->addWidget(browse);
    auto* load = new QPushButton(ToQString(texts.General(GeneralText::Load)), this);
    load->setObjectName(QStringLiteral("trialLoad"));
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, [this] {
        // The trial load reads the values just taken, not the ones the dialog opened with.
        Take();
        editor_.TrialLoadDynamicFile();
    });
    fileRow->addWidget(load);
    layout->addLayout(fileRow);
    layout->addWidget(WrappedLabel(texts.Program(ProgramText::DynamicFilterInterval), this));
    interval_ = NamedEdit(this, QStringLiteral("interval"));
    interval_->setMaximumWidth(interval_->fontMetrics().averageCharWidth() * 14);
    layout->addWidget(interval_);
    applyToExisting_ =
        new QCheckBox(ToQString(texts.Program(ProgramText::DynamicApplyToExisting)), this);
    applyToExisting_->setObjectName(QStringLiteral("applyToExisting"));
    layout->addWidget(applyToExisting_);
    layout->addStretch();
    layout->addWidget(OkayCancel(*this, texts));
    ApplyDialogFace(*this, settings);

    // The fields are filled last, from the editor, which EditDynamicFilter has loaded from the
    // PFO's config.
    const DynamicFilterFields& fields = editor_.fields.dynamic;
    file_->setText(ToQString(fields.file));
    interval_->setText(ToQString(fields.interval));
    applyToExisting_->setChecked(fields.applyToExisting);
}

void DynamicFilterDialog::Take() {
    DynamicFilterFields& fields = editor_.fields.dynamic;
    fields.file = FromQString(file_->text());
    fields.interval = FromQString(interval_->text());
    fields.applyToExisting = applyToExisting_->isChecked();
}

void DynamicFilterDialog::accept() {
    Take();
    // CommitDynamic writes into target_ when it accepts. On refusal the dialog stays open with the
    // user's input intact.
    if (editor_.CommitDynamic(target_)) QDialog::accept();
}

bool EditStaticFilters(QWidget* owner, const FilterDialogContext& context, FilterRanges& lists) {
    PromptBoxes boxes(context.prompts, context.texts.Program(ProgramText::StaticFiltersTitle));
    // The editor lives on this stack frame and so outlives the dialog, which holds it by
    // reference.
    FilterEditor editor(context.engine, context.texts, boxes, context.paths,
                        RecentFilterValuesOf(context.settings));
    editor.fields.ranges = StaticFilterFieldsOf(lists, context.settings.PFOFilterDialog);
    StaticFilterDialog dialog(owner, editor, context.settings, context.texts);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Result commits the editor's static fields. It is read only after Accepted, so a cancelled
    // dialog leaves `lists` untouched.
    lists = dialog.Result();
    StoreRecentFilterValues(context.settings, editor.Recent());
    return true;
}

bool EditDynamicFilter(QWidget* owner, const FilterDialogContext& context, PFO& target) {
    PromptBoxes boxes(context.prompts, context.texts.Program(ProgramText::DynamicFiltersTitle));
    FilterEditor editor(context.engine, context.texts, boxes, context.paths,
                        RecentFilterValuesOf(context.settings));
    {
        // The config is copied under ConfigLock. The inner scope releases the lock before the
        // dialog opens, so the lock is not held while the user edits.
        std::lock_guard lock(target.ConfigLock);
        editor.fields.dynamic = DynamicFilterFieldsOf(target.config);
    }
    DynamicFilterDialog dialog(owner, editor, target, context.settings, context.texts);
    if (dialog.exec() != QDialog::Accepted) return false;
    // `target` already holds the new settings here, because accept() committed them before
    // closing.
    StoreRecentFilterValues(context.settings, editor.Recent());
    return true;
}

}  // namespace qf
