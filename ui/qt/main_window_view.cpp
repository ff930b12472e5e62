/*
 * Builds the main window and keeps it in step with the controller: a table of PFOs backed by
 * `model_`, global and per-selection status panels, a start-error line and five command buttons,
 * plus menus built from menu descriptions. Column order, widths and scroll positions flow both
 * ways between the header and the controller, and so does the selection; `applyingLayout_` and
 * `syncing_` stop each direction from echoing the other. Commands go first to the controller, then
 * to the view's own handlers, and the rest to `dialogs_`. Minimise, close and Escape decisions
 * come from `behaviour_`, which also decides whether the tray icon shows.
 */
#include "ui/qt/main_window_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "base/text_tools.h"
#include "config/language_codes.h"
#include "config/product.h"
#include "config/value_codecs.h"
#include "display/status_text.h"
#include "ui/qt/dialog_face.h"
#include "ui/qt/language_chooser_dialog.h"
#include "ui/qt/pfo_options_dialog.h"
#include "ui/qt/setup_windows.h"
#include "ui/qt/toolkit_translations.h"
#include "ui/tray_tooltip.h"

namespace qf {
namespace {

// The hide after a minimise waits this long, and happens only if the window is still minimised by
// then.
constexpr int kHideAfterMinimiseMs = 10;
constexpr int kTrayTooltipIntervalMs = 100;
// Used when no window rectangle has been saved yet, which is when its Top equals its Bottom.
constexpr int32_t kDefaultWidth = 760;
constexpr int32_t kDefaultHeight = 480;
// Margin handed to FitRectIntoArea when a saved rectangle is fitted onto the desktop.
constexpr int kFitMargin = 50;
// Button captions in the order of buttons_, and their commands.
constexpr std::array<std::pair<GeneralText, int>, 5> kButtons = {{{GeneralText::New, kCmdNew},
                                                                  {GeneralText::Edit, kCmdEdit},
                                                                  {GeneralText::Delete, kCmdDelete},
                                                                  {GeneralText::Start, kCmdStart},
                                                                  {GeneralText::Stop, kCmdStop}}};

// One status label pair: the caption text, a pointer to the `StatusTexts` member whose text fills
// the value label, and whether it belongs in the global panel.
struct FieldSpec {
    ProgramText caption;
    Text StatusTexts::*value;
    bool global;
};
// The order here is the order of `fields_`, and StatusChanged pairs `fields_[i]` with
// `kFields[i]`, so the two stay matched only because BuildWidgets walks this same array.
// ThreadCount is used as a caption twice: once globally and once for the selection.
constexpr std::array<FieldSpec, 9> kFields = {{
    {ProgramText::ThreadCount, &StatusTexts::threads, true},
    {ProgramText::CollectiveRate, &StatusTexts::collectiveRate, true},
    {ProgramText::ThreadCount, &StatusTexts::selectedThreads, false},
    {ProgramText::SessionCount, &StatusTexts::selectedSessions, false},
    {ProgramText::TotalSessions, &StatusTexts::selectedTotalSessions, false},
    {ProgramText::ClientBytes, &StatusTexts::selectedClientBytes, false},
    {ProgramText::ServerBytes, &StatusTexts::selectedServerBytes, false},
    {ProgramText::ClientRate, &StatusTexts::selectedClientRate, false},
    {ProgramText::ServerRate, &StatusTexts::selectedServerRate, false},
}};

// Saved widths come from a narrower font and from English: no column is drawn narrower than
// its title, and the Status column than its longest word ("Error star..." helps nobody).
int ReadableColumnWidth(const QHeaderView& header, const QFontMetrics& cells,
                        const TextCatalog& texts, int column) {
    constexpr int kCellPadding = 12;
    constexpr int kTitlePadding = 20;  // the sort arrow's room
    // The start width is the header title in the header's font, plus room for the sort arrow.
    int widest = header.fontMetrics().horizontalAdvance(
                     header.model()->headerData(column, Qt::Horizontal).toString()) +
                 kTitlePadding;
    // Only the Status column also has to fit its cell texts; every other column just needs its
    // title.
    if (column != kStatusColumn) return widest;
    constexpr PFOStatus kStatuses[] = {
        PFOStatus::Idle,    PFOStatus::Starting,      PFOStatus::ErrorStarting, PFOStatus::Started,
        PFOStatus::Stopped, PFOStatus::ErrorStopping, PFOStatus::Stopping};
    // Each of the seven statuses is measured in the list's cell font and the widest wins, plus
    // cell padding.
    for (PFOStatus status : kStatuses)
        widest =
            std::max(widest, cells.horizontalAdvance(ToQString(StatusText(texts, status, true))) +
                                 kCellPadding);
    return widest;
}

// Scroll position as a whole percentage of the range, e.g. value 150 of maximum 600 gives 25; a
// bar with no range gives 0 instead of dividing by zero.
int Percent(const QScrollBar* bar) {
    return bar->maximum() > 0 ? bar->value() * 100 / bar->maximum() : 0;
}

}  // namespace

MainWindowView::MainWindowView(MainWindowController& controller, Settings& settings,
                               const TextCatalog& texts, QtPrompts& prompts, DesktopHooks hooks)
    : controller_(controller),
      settings_(settings),
      texts_(texts),
      prompts_(prompts),
      hooks_(std::move(hooks)),
      behaviour_(settings.Minimization, texts, prompts, QSystemTrayIcon::isSystemTrayAvailable()),
      model_(controller, texts) {
    setObjectName(QStringLiteral("face"));
    // The prompts use this window as their owner until the destructor clears it.
    prompts_.SetOwner(this);
    UseToolkitTranslations(hooks_.languageCode);
    BuildWidgets();
    // Without a system tray, `tray_` stays null; UpdateTray and Retranslate check for that, and
    // the tooltip timer is never started.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>(ProgramIcon());
        connect(
            tray_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    Restore();
            });
        // The web interface and the public address come and go on their own.
        connect(&trayTooltipTimer_, &QTimer::timeout, this, [this] { UpdateTrayTooltip(); });
        trayTooltipTimer_.start(kTrayTooltipIntervalMs);
    }
    // The refresh callbacks let the dialogs update the tray, rebuild the menu bar, save the list
    // layout after reading it from the header, or rerun the column profile command.
    dialogs_ = std::make_unique<DialogCommands>(
        *this, controller_, settings_, texts_, prompts_, behaviour_, hooks_,
        MainWindowRefresh{[this] { TrayUpdate(); }, [this] { BuildMenuBar(); },
                          [this] {
                              ReadLayout();
                              controller_.SaveListLayout();
                              hooks_.saveSettings();
                          },
                          [this] { RunCommand(kCmdColumnProfile); }});
    dialogs_->SetConfigurePFO(
        [this](QWidget* owner, const PFOPtr& pfo) { return ConfigureNewPFO(owner, pfo); });
    // Retranslate runs before ApplyLayout because ReadableColumnWidth measures the header titles
    // that `model_.Retitle` sets.
    Retranslate();
    ApplyLayout();
    // The view registers as observer only once every widget exists, then pulls the initial
    // selection and status itself.
    controller_.SetObserver(this);
    controller_.AddWatcher();
    SyncSelection();
    StatusChanged();
}

MainWindowView::~MainWindowView() {
    // The dialogs go first, while the controller and prompts are still hooked up; the rest undoes
    // the constructor's registrations in reverse order.
    dialogs_.reset();
    controller_.RemoveWatcher();
    controller_.SetObserver(nullptr);
    prompts_.SetOwner(nullptr);
}

void MainWindowView::BuildWidgets() {
    ApplyDialogFace(*this, settings_);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("face"));
    auto* layout = new QVBoxLayout(central);
    listCaption_ = new QLabel(central);
    layout->addWidget(listCaption_);

    list_ = new QTableView(central);
    list_->setModel(&model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    // The filter catches Enter, the menu key and Escape on the list; see eventFilter.
    list_->installEventFilter(this);
    QHeaderView* header = list_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    // Sorting is left to the controller; the header only reports the clicked logical column.
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { controller_.ClickColumnHeader(column); });
    // Any move, resize or scroll writes the whole layout back to the controller; ApplyLayout mutes
    // these signals while it works.
    connect(header, &QHeaderView::sectionMoved, this, [this] { ReadLayout(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { ReadLayout(); });
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowHeaderMenu(pos); });
    connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { ReadLayout(); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReadLayout(); });
    // Both selection and current-row changes go to the controller, which keeps the selection
    // state.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { PushSelection(); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { PushSelection(); });
    connect(list_, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = list_->indexAt(pos);
        // A right-click on a row outside the selection selects only that row, so the menu acts on
        // what was clicked.
        if (at.isValid() && !list_->selectionModel()->isRowSelected(at.row(), {}))
            list_->selectionModel()->setCurrentIndex(
                at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A right-click on empty space clears the selection, so MakeListMenu offers the PFO menu
        // instead of the context menu.
        if (!at.isValid()) list_->clearSelection();
        ShowListMenuAt(list_->viewport()->mapToGlobal(pos));
    });
    connect(list_, &QTableView::doubleClicked, this, [this] { RunCommand(kCmdEdit); });
    layout->addWidget(list_, 1);

    auto* status = new QHBoxLayout;
    globalGroup_ = new QGroupBox(central);
    selectedGroup_ = new QGroupBox(central);
    auto* globalGrid = new QGridLayout(globalGroup_);
    auto* selectedGrid = new QGridLayout(selectedGroup_);
    // Each field is appended as a new row, caption in column 0 and value in column 1, of its
    // group's grid.
    for (const FieldSpec& spec : kFields) {
        QGroupBox* group = spec.global ? globalGroup_ : selectedGroup_;
        QGridLayout* grid = spec.global ? globalGrid : selectedGrid;
        StatusField field{new QLabel(group), new QLabel(group), spec.caption};
        // Value labels are at least as wide as a sample rate text, so changing values don't keep
        // resizing the panels.
        field.value->setMinimumWidth(
            field.value->fontMetrics().horizontalAdvance(QStringLiteral("0000.00 Mbps")));
        const int row = grid->rowCount();
        grid->addWidget(field.caption, row, 0);
        grid->addWidget(field.value, row, 1);
        fields_.push_back(field);
    }
    // A row of its own, kept while a PFO is selected, so the panel keeps its height.
    nothingSelected_ = new QLabel(selectedGroup_);
    nothingSelected_->setObjectName(QStringLiteral("nothingSelected"));
    // The nothing-selected label spans both columns below the selected fields.
    selectedGrid->addWidget(nothingSelected_, selectedGrid->rowCount(), 0, 1, 2);
    // A stretching row after the global fields keeps them at the top when the selected panel is
    // taller.
    globalGrid->setRowStretch(globalGrid->rowCount(), 1);
    status->addWidget(globalGroup_);
    status->addWidget(selectedGroup_, 1);
    layout->addLayout(status);
    // Shown only while the selected PFO has a start error; see StatusChanged.
    startError_ = new QLabel(central);
    startError_->setObjectName(QStringLiteral("startError"));
    startError_->setWordWrap(true);
    startError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    startError_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    startError_->hide();
    layout->addWidget(startError_);

    auto* buttons = new QHBoxLayout;
    // `buttons_[i]` matches `kButtons[i]`; StatusChanged enables buttons by these fixed indices,
    // and New at index 0 is left enabled.
    for (size_t i = 0; i < kButtons.size(); ++i) {
        buttons_[i] = new QPushButton(central);
        const int command = kButtons[i].second;
        connect(buttons_[i], &QPushButton::clicked, this, [this, command] { RunCommand(command); });
        buttons->addWidget(buttons_[i]);
    }
    layout->addLayout(buttons);
    setCentralWidget(central);
    ApplyListLook();
}

void MainWindowView::ApplyListLook() {
    list_->setShowGrid(settings_.ShowListInGridStyle);
    // Using the system colours means no style sheet at all.
    if (settings_.UseWindowsColours) return list_->setStyleSheet({});
    const ColourProfile& c = settings_.Colours;
    // A `Colour` holds red in its low byte, then green, then blue: 0x00336699 gives red 0x99,
    // green 0x66, blue 0x33, so the name is "#996633".
    auto css = [](Colour colour) {
        return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF))
            .name();
    };
    list_->setStyleSheet(
        QStringLiteral("QTableView { background: %1; color: %2; gridline-color: #b8b4b3; }"
                       "QTableView::item { background: %3; }"
                       "QTableView::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"
                       "QHeaderView::section { background: #ece9e8; color: black;"
                       " border: 1px solid #b8b4b3; padding: 2px 4px; }")
            .arg(css(c.ListBoxBackground), css(c.ListBoxForeground), css(c.ListBoxTextBackground)));
}

void MainWindowView::Retranslate() {
    listCaption_->setText(ToQString(texts_.Program(ProgramText::ListCaption)));
    globalGroup_->setTitle(ToQString(texts_.Program(ProgramText::GlobalStatus)));
    selectedGroup_->setTitle(ToQString(texts_.Program(ProgramText::SelectedStatus)));
    for (StatusField& field : fields_)
        field.caption->setText(ToQString(texts_.Program(field.text)));
    for (size_t i = 0; i < kButtons.size(); ++i)
        buttons_[i]->setText(ToQString(texts_.General(kButtons[i].first)));
    // Header titles are retitled here as well, since they come from the text catalog.
    model_.Retitle();
    BuildMenuBar();
    // The tray menu is rebuilt each time so its captions follow the language.
    trayMenu_ = BuildMenu(TrayMenu(texts_));
    if (tray_) {
        tray_->setContextMenu(trayMenu_.get());
        UpdateTrayTooltip();
    }
    setWindowTitle(ToQString(controller_.Title()));
    if (dialogs_) dialogs_->Retranslate();
}

// The bar is rebuilt from scratch, since the main menu's items depend on the settings, the web
// interface flag among them.
void MainWindowView::BuildMenuBar() {
    menuBar()->clear();
    for (const MenuItem& item : MainMenu(texts_, settings_, settings_.WebInterface.Enabled)) {
        QMenu* menu = menuBar()->addMenu(ToQString(item.caption));
        FillMenu(*menu, item.items);
    }
}

std::unique_ptr<QMenu> MainWindowView::BuildMenu(const Menu& items) {
    auto menu = std::make_unique<QMenu>();
    menu->setFont(ProgramFont(settings_));
    FillMenu(*menu, items);
    return menu;
}

// Walks the description recursively: separators, submenus for items with children, and leaf
// actions carrying their command in the action's data.
void MainWindowView::FillMenu(QMenu& menu, const Menu& items) {
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
        } else if (!item.items.empty()) {
            FillMenu(*menu.addMenu(ToQString(item.caption)), item.items);
        } else {
            QAction* action = menu.addAction(ToQString(item.caption));
            action->setData(item.command);
            action->setEnabled(item.enabled);
            // Only checked items are made checkable here; ShowHeaderMenu makes all of its own
            // items checkable afterwards.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            if (item.command == kCmdExit) action->setShortcut(QKeySequence::Quit);
            const int command = item.command;
            connect(action, &QAction::triggered, this, [this, command] {
                // A menu's own loop has ended before the command runs its boxes.
                QTimer::singleShot(0, this, [this, command] { RunCommand(command); });
            });
        }
    }
}

// With any row selected, the controller's context menu is shown; with none, the PFO menu.
std::unique_ptr<QMenu> MainWindowView::MakeListMenu() {
    const bool anySelected = list_->selectionModel()->hasSelection();
    return BuildMenu(anySelected ? controller_.ContextMenu() : PFOMenu(texts_));
}

void MainWindowView::ShowListMenuAt(const QPoint& globalPos) {
    std::unique_ptr<QMenu> menu = MakeListMenu();
    // `exec` blocks until the menu closes, and the menu is destroyed on return; the chosen command
    // still runs because FillMenu defers it with a zero-delay timer.
    menu->exec(globalPos);
}

// One item per column, ticked when its width is at least `kShownColumnWidth`; the item's command
// is `kCmdColumnBase` plus the column, which RunCommand turns into a toggle.
void MainWindowView::ShowHeaderMenu(const QPoint& pos) {
    Menu items;
    for (int column = 0; column < kColumnCount; ++column) {
        MenuItem item{kCmdColumnBase + column, ColumnTitle(texts_, column)};
        item.checked = controller_.Layout().widths[column] >= kShownColumnWidth;
        items.push_back(item);
    }
    std::unique_ptr<QMenu> menu = BuildMenu(items);
    for (QAction* action : menu->actions()) action->setCheckable(true);
    menu->exec(list_->horizontalHeader()->mapToGlobal(pos));
}

void MainWindowView::ApplyLayout() {
    const ListLayout layout = controller_.Layout();
    QHeaderView* header = list_->horizontalHeader();
    // The header's move and resize signals would call ReadLayout and write a half-applied layout
    // back to the controller, so they are ignored until this is cleared.
    applyingLayout_ = true;
    // Positions are filled from left to right: the logical column in `order[position]` is moved to
    // that position, leaving earlier positions untouched. For example, order {2,0,1} moves column
    // 2 to position 0, then column 0 to position 1.
    for (int position = 0; position < kColumnCount; ++position)
        header->moveSection(header->visualIndex(layout.order[position]), position);
    for (int column = 0; column < kColumnCount; ++column) {
        int32_t width = layout.widths[column];
        // A width of zero or less hides the column; a positive width is raised to at least the
        // readable width.
        if (width > 0)
            width =
                std::max(width, ReadableColumnWidth(*header, list_->fontMetrics(), texts_, column));
        header->setSectionHidden(column, width <= 0);
        if (width > 0) header->resizeSection(column, width);
    }
    applyingLayout_ = false;
    // Scrolling waits for the event loop, so the bars have ranges that reflect the new widths.
    // With a vertical maximum of 400 and a saved 25, the value becomes 100.
    QTimer::singleShot(0, this, [this, layout] {
        QScrollBar* horizontal = list_->horizontalScrollBar();
        QScrollBar* vertical = list_->verticalScrollBar();
        horizontal->setValue(int(horizontal->maximum() * layout.scrollHorizontal / 100));
        vertical->setValue(int(vertical->maximum() * layout.scrollVertical / 100));
    });
}

// Starts from the controller's layout so fields this view doesn't read are kept, then overwrites
// order, widths (0 for hidden columns) and scroll percentages.
void MainWindowView::ReadLayout() {
    if (applyingLayout_) return;
    ListLayout layout = controller_.Layout();
    const QHeaderView* header = list_->horizontalHeader();
    for (int position = 0; position < kColumnCount; ++position)
        layout.order[position] = header->logicalIndex(position);
    for (int column = 0; column < kColumnCount; ++column)
        layout.widths[column] = header->isSectionHidden(column) ? 0 : header->sectionSize(column);
    layout.scrollHorizontal = Percent(list_->horizontalScrollBar());
    layout.scrollVertical = Percent(list_->verticalScrollBar());
    controller_.SetLayout(layout);
}

void MainWindowView::PushSelection() {
    // Selection changes made by SyncSelection must not be echoed back to the controller.
    if (syncing_) return;
    std::vector<size_t> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(size_t(index.row()));
    const QModelIndex current = list_->selectionModel()->currentIndex();
    // -1 tells the controller there is no current row.
    controller_.Select(rows, current.isValid() ? current.row() : -1);
}

// Rebuilds Qt's selection from the controller, row by row across all columns, and moves the
// current index to the mark row without changing the selection.
void MainWindowView::SyncSelection() {
    syncing_ = true;
    QItemSelection selection;
    for (size_t row = 0; row < controller_.RowCount(); ++row)
        if (controller_.RowSelected(row))
            selection.select(model_.index(int(row), 0), model_.index(int(row), kColumnCount - 1));
    QItemSelectionModel* model = list_->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    const int mark = controller_.MarkRow();
    model->setCurrentIndex(mark >= 0 ? model_.index(mark, 0) : QModelIndex(),
                           QItemSelectionModel::NoUpdate);
    syncing_ = false;
}

// A model reset drops Qt's selection, so it is rebuilt from the controller afterwards.
void MainWindowView::RowsReset() {
    model_.ResetRows();
    SyncSelection();
}

void MainWindowView::CellChanged(size_t row, int column) { model_.CellChanged(int(row), column); }

void MainWindowView::StatusChanged() {
    const StatusTexts& status = controller_.Status();
    // Each value label reads the `StatusTexts` member named by its field's member pointer.
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i].value->setText(ToQString(status.*kFields[i].value));
    startError_->setText(ToQString(status.selectedStartError));
    startError_->setVisible(!status.selectedStartError.empty());
    nothingSelected_->setText(ToQString(status.nothingSelected));
    setWindowTitle(ToQString(controller_.Title()));
    const ButtonStates states = controller_.Buttons();
    buttons_[1]->setEnabled(states.edit);
    buttons_[2]->setEnabled(states.remove);
    buttons_[3]->setEnabled(states.start);
    buttons_[4]->setEnabled(states.stop);
}

void MainWindowView::RunCommand(int command) {
    // When the controller handles a command, only the column profile needs the view to redo its
    // layout and menu bar.
    if (controller_.RunCommand(command, clipboard_)) {
        if (command == kCmdColumnProfile) {
            ApplyLayout();
            BuildMenuBar();
        }
        return;
    }
    // Column commands from the header menu toggle the column given by the offset from
    // `kCmdColumnBase`.
    if (command >= kCmdColumnBase && command < kCmdColumnBase + kColumnCount) {
        controller_.ToggleColumn(command - kCmdColumnBase);
        return ApplyLayout();
    }
    switch (command) {
        case kCmdEdit:
            // Editing is refused while the selected PFO is stopping.
            if (const PFOPtr& pfo = controller_.SelectedPFO();
                pfo && pfo->Status == PFOStatus::Stopping)
                return prompts_.ShowMessage(texts_.Program(ProgramText::NotWhileStoppingTitle),
                                            texts_.Program(ProgramText::NoEditWhileStopping),
                                            MessageIcon::Warning);
            return EditSelectedPFOs();
        case kCmdNew: return CreatePFOWithDialog();
        case kCmdNote: dialogs_->EditNote(); return ApplyLayout();
        case kCmdOpenURLs:
            // The URL lines are split on CRLF, empty lines are skipped, and each remaining one is
            // opened.
            for (const QString& url : ToQString(controller_.LastCopyTexts().urlLines)
                                          .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                QDesktopServices::openUrl(QUrl(url));
            return;
        case kCmdSettingsFolder:
            QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(hooks_.settingsFolder)));
            return;
        case kCmdViewInBrowser: return ViewInBrowser();
        case kCmdCopyURL: return clipboard_.WriteText(WebInterfaceURL(settings_.WebInterface));
        case kCmdLanguage: return ChooseLanguage();
        case kCmdHelp: return ShowHelp();
        case kCmdFeedback:
            // Feedback runs only when the host provides a sender.
            if (hooks_.sendFeedback)
                FeedbackBox(this, settings_, texts_, false, hooks_.sendFeedback).exec();
            return;
        case kCmdPublicAddress:
            if (hooks_.showPublicAddress) hooks_.showPublicAddress();
            return;
        case kCmdExit: return Shutdown();
        case kCmdForceExit:
            // Force exit runs only when the prompt returns true.
            if (prompts_.AskYesNoCancel(texts_.General(GeneralText::ForceExit),
                                        texts_.General(GeneralText::ForceExitQuestion),
                                        MessageIcon::Warning))
                hooks_.forceExit();
            return;
        case kCmdRestore: return Restore();
        case kCmdMinimise: return showMinimized();
        default: dialogs_->Run(command); return;
    }
}

// The busy hook shows an "enumerating interfaces" title while busy and the normal title otherwise;
// the filter hooks open the static and dynamic filter editors with this window's context.
OptionsDialogHooks MainWindowView::OptionsHooks() {
    OptionsDialogHooks hooks;
    hooks.busyTitle = [this](bool busy) {
        setWindowTitle(busy ? ToQString(texts_.Program(ProgramText::EnumeratingInterfaces))
                            : ToQString(controller_.Title()));
    };
    hooks.staticFilter = [this](QWidget* owner, PFOOptionsForm& form) {
        EditStaticFilters(owner, FilterContext(), form.workingFilters);
    };
    hooks.dynamicFilter = [this](QWidget* owner, PFOOptionsForm& form) {
        EditDynamicFilter(owner, FilterContext(), form.Target());
    };
    return hooks;
}

FilterDialogContext MainWindowView::FilterContext() {
    return {controller_.Engine(), settings_, texts_, prompts_, hooks_.paths};
}

// Returns true only when the options dialog was accepted; `dialogs_` uses it too, through
// SetConfigurePFO.
bool MainWindowView::ConfigureNewPFO(QWidget* owner, const PFOPtr& pfo) {
    PFOOptionsForm form = PFOOptionsForm::ForNewPFO(pfo, texts_);
    PFOOptionsDlg dialog(form, controller_.Engine(), settings_, texts_, OptionsHooks(), owner);
    return dialog.exec() == QDialog::Accepted;
}

void MainWindowView::CreatePFOWithDialog() {
    // The PFO joins the list only once confirmed, so nothing sees or saves a half-made one.
    PFOPtr pfo = CreatePFO(controller_.Engine());
    // A cancelled dialog leaves the new PFO unadded.
    if (ConfigureNewPFO(this, pfo)) controller_.AddConfirmedPFO(pfo);
}

void MainWindowView::EditSelectedPFOs() {
    const std::vector<PFOPtr> selected = controller_.PFOsToEdit();
    if (selected.empty()) return;
    // The form starts from the first PFO to edit.
    PFOOptionsForm form = PFOOptionsForm::ForEdit(selected.front(), texts_);
    PFOOptionsDlg dialog(form, controller_.Engine(), settings_, texts_, OptionsHooks(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The selection may have changed while the dialog was open: its PFOs at Okay get the edit.
    if (!form.ApplyEdit(controller_.PFOsToEdit(), controller_))
        prompts_.ShowMessage(texts_.General(GeneralText::ErrorOccurred),
                             u"Unable to create StopperStarterThread()", MessageIcon::Error);
}

void MainWindowView::UpdateTrayTooltip() {
    // A missing hook counts as not listening.
    const bool webListening = hooks_.webInterfaceListening && hooks_.webInterfaceListening();
    const QString tooltip = ToQString(controller_.TrayTooltipText(webListening));
    // The tooltip is set only when its text changed, as this runs every 100 ms.
    if (tooltip != tray_->toolTip()) tray_->setToolTip(tooltip);
}

void MainWindowView::ViewInBrowser() {
    // Viewing needs the web interface enabled: the user is asked, and a yes saves the setting and
    // rebuilds the menu bar, whose items depend on it.
    if (!settings_.WebInterface.Enabled) {
        if (!prompts_.AskYesNo(kProductName, texts_.General(GeneralText::WebNotRunning))) return;
        settings_.WebInterface.Enabled = true;
        hooks_.saveSettings();
        BuildMenuBar();
    }
    QDesktopServices::openUrl(QUrl(ToQString(WebInterfaceURL(settings_.WebInterface))));
}

void MainWindowView::ShowHelp() {
    // The static flag spans the whole loop, including the nested message boxes.
    static bool open = false;  // a second request while the box is open does nothing
    if (open) return;
    open = true;
    const Text captions = texts_.Program(ProgramText::HelpErrorStarting) + u"|" +
                          texts_.Program(ProgramText::HelpMinimiseOnStartup) + u"|" +
                          texts_.Program(ProgramText::HelpLinkCaptions);
    // The topic box reappears after each topic until Okay is chosen.
    for (;;) {
        const Text answer = prompts_.AskKeyed(
            texts_.General(GeneralText::HelpTopics), u"", captions,
            u"ErrorStarting|MinimiseOnStartup|CommandLine|HelpCentre|Forum|Okay", u"Okay");
        if (answer == u"Okay") break;
        if (answer == u"ErrorStarting")
            OkayMessageBox(this, settings_, texts_, texts_.Program(ProgramText::HelpErrorStarting),
                           texts_.Program(ProgramText::HelpErrorStartingText));
        else if (answer == u"MinimiseOnStartup")
            OkayMessageBox(this, settings_, texts_,
                           texts_.Program(ProgramText::HelpMinimiseOnStartup),
                           texts_.Program(ProgramText::HelpMinimiseOnStartupText));
        else if (answer == u"CommandLine")
            OkayMessageBox(this, settings_, texts_, texts_.General(GeneralText::CommandLineTitle),
                           texts_.General(GeneralText::CommandLineOptions));
        else
            QDesktopServices::openUrl(
                QUrl(ToQString(answer == u"HelpCentre" ? kMakerSupportPage : kMakerForumPage)));
    }
    open = false;
}

void MainWindowView::ChooseLanguage() {
    // Current widths are saved before the language changes, since ApplyLayout below works from the
    // controller's layout.
    ReadLayout();
    // The callback loads the chosen strings file and switches the toolkit's own translations to
    // match.
    LanguageChooser chooser(texts_, settings_, [this](int index, TextView stringsFilePath) {
        hooks_.loadLanguage(index, Text(stringsFilePath));
        UseToolkitTranslations(LanguageCode(index));
    });
    RunLanguageChooser(this, chooser, settings_, texts_);
    controller_.FillList();  // status and on/off texts come from the tables too
    ApplyDialogFace(*this, settings_);
    ApplyListLook();
    Retranslate();
    ApplyLayout();  // the new titles may need wider columns
    hooks_.saveSettings();
}

// A saved rectangle with Top equal to Bottom counts as none, so the default size is used;
// otherwise the rectangle is fitted onto the desktop within the margin.
void MainWindowView::ShowFirstTime() {
    const WindowRectangle& saved = settings_.WindowPosition;
    if (saved.Top == saved.Bottom) {
        resize(kDefaultWidth, kDefaultHeight);
    } else {
        QRect rect(saved.Left, saved.Top, saved.Right - saved.Left, saved.Bottom - saved.Top);
        setGeometry(FitRectIntoArea(rect, DesktopRect(), kFitMargin));
    }
    // Bit 1 of the saved window state means maximised.
    if (settings_.WindowState & 1)
        showMaximized();
    else
        show();
    UpdateTray(behaviour_.TrayIconWhenShown());
    // Only from here on do StoreGeometry and the leader-move tracking in moveEvent act.
    laidOut_ = true;
    lastPosition_ = pos();
    StoreGeometry();
    dialogs_->FirstShow();
    // A start-minimised request minimises after a 1 ms timer, so the window has been shown first.
    if (hooks_.startMinimized || settings_.Minimization.MinimizeOnStartup)
        QTimer::singleShot(1, this, [this] { showMinimized(); });
}

void MainWindowView::StoreGeometry() {
    // Wayland gives no global positions: keep the last known one rather than 0,0.
    if (!laidOut_ || isMinimized() || isMaximized() || !isVisible()) return;
    const QRect rect = geometry();
    WindowRectangle& saved = settings_.WindowPosition;
    if (QGuiApplication::platformName() != QStringLiteral("wayland")) {
        saved.Left = rect.left();
        saved.Top = rect.top();
    }
    // Right and Bottom come from the size: Left 100 and width 760 give Right 860.
    saved.Right = saved.Left + rect.width();
    saved.Bottom = saved.Top + rect.height();
}

void MainWindowView::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Moves while minimised are not passed to the dialogs, yet `lastPosition_` is still updated,
    // so a restore doesn't pass one large jump.
    if (laidOut_ && !isMinimized()) dialogs_->LeaderMoved(pos() - lastPosition_);
    lastPosition_ = pos();
    StoreGeometry();
}

void MainWindowView::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    StoreGeometry();
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    // The event is always ignored: the window itself never closes, and the behaviour decides
    // between nothing, minimising and shutting down.
    event->ignore();
    if (shuttingDown_) return;
    switch (behaviour_.Close(false)) {
        case CloseDecision::Abandon: return;
        case CloseDecision::Minimise: return showMinimized();
        case CloseDecision::Shutdown: return Shutdown();
    }
}

void MainWindowView::Shutdown() {
    // Shutdown runs once; closes during it are ignored by closeEvent.
    if (shuttingDown_) return;
    shuttingDown_ = true;
    if (settings_.RequestForCommentsShowOnExit && hooks_.sendFeedback)
        FeedbackBox(this, settings_, texts_, true, hooks_.sendFeedback).exec();
    ReadLayout();
    // Saves the maximised flag read back by ShowFirstTime.
    settings_.WindowState = isMaximized() ? 1 : 0;
    UpdateTray(false);
    hooks_.shutdown();
}

void MainWindowView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) return;
    // Leaving the minimised state re-arms the handler, so each minimise is handled once.
    if (event->type() != QEvent::WindowStateChange) return;
    if (!isMinimized()) {
        minimiseHandled_ = false;
        return;
    }
    if (minimiseHandled_ || shuttingDown_) return;
    minimiseHandled_ = true;
    // The pre-minimise maximised state lets Restore return to it.
    wasMaximized_ = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized;
    // The questions run their own loop: not inside the state change.
    QTimer::singleShot(0, this, [this] { OnMinimised(); });
}

void MainWindowView::OnMinimised() {
    // The behaviour decides whether the tray icon shows and whether the window hides, and the
    // settings are saved straight after.
    const MinimiseEffect effect = behaviour_.Minimise();
    hooks_.saveSettings();
    if (effect.trayIcon) UpdateTray(true);
    if (effect.hideWindow)
        QTimer::singleShot(kHideAfterMinimiseMs, this, [this] {
            // A window restored within the delay stays visible.
            if (isMinimized()) hide();
        });
}

void MainWindowView::Restore() {
    // A minimised or hidden window returns to its earlier state; a visible normal one is
    // maximised; a maximised one stays as it is.
    if (isMinimized() || !isVisible()) {
        if (wasMaximized_)
            showMaximized();
        else
            showNormal();
    } else if (!isMaximized()) {
        showMaximized();
    }
    raise();
    activateWindow();
    UpdateTray(behaviour_.TrayIconWhenShown());
}

// After settings changes: if the window is minimised and no tray icon is visible, it is shown
// again so it can still be reached.
void MainWindowView::TrayUpdate() {
    const bool minimised = isMinimized() || !isVisible();
    UpdateTray(minimised ? settings_.Minimization.SystemTrayIconEnabled
                         : behaviour_.TrayIconWhenShown());
    if (minimised && !(tray_ && tray_->isVisible())) showNormal();
    ApplyDialogFace(*this, settings_);
    ApplyListLook();
}

void MainWindowView::UpdateTray(bool wanted) {
    if (tray_) tray_->setVisible(wanted);
}

void MainWindowView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape minimises only when the behaviour says so; settings are saved either way.
        if (behaviour_.Escape()) showMinimized();
        hooks_.saveSettings();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Enter and the menu key on the list open the context menu at the selected row.
bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Menu) {
            const QModelIndex current = list_->currentIndex();
            // With no current cell the menu opens at the viewport's top-left corner, since an
            // empty rectangle's centre is 0,0.
            const QRect cell = current.isValid() ? list_->visualRect(current) : QRect();
            ShowListMenuAt(list_->viewport()->mapToGlobal(cell.center()));
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Escape on the list goes to the window's own key handler and is not passed on to the
            // list.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace qf
