/*
 * Drives the main window's list and status on the event loop's thread. Rows are built from the
 * engine's PFO snapshot with cached cell texts. Changes reach an observer through SetCell,
 * NotifyRowsReset or NotifyStatusIfChanged, so it redraws only what changed. The reconciler timer
 * runs from Open until StopTimers and reschedules itself between two periods; the status and
 * traffic timers run only while opened with at least one watcher. Calls from other threads are
 * posted to the loop, or sent for DeleteRow. The selection rule derives selectedPFO_ from the mark
 * and the rows' selected flags.
 */
#include "ui/main_window.h"

#include <algorithm>

#include "base/text_tools.h"
#include "config/display_formats.h"
#include "config/product.h"
#include "config/value_codecs.h"
#include "display/traffic_texts.h"
#include "engine/lifecycle.h"
#include "ui/row_order.h"

namespace qf {
namespace {

constexpr int kStatusTimer = 133;
constexpr int kTrafficTimer = 134;
constexpr int kReconcileTimer = 135;
constexpr int kPageWatchTimer = 136;
constexpr int kStatusPeriodMs = 20;
constexpr int kTrafficPeriodMs = 100;
// The reconciler's period while every PFO is settled: a change made through the window, a
// page or a worker refreshes a row, which brings the configured period back at once; a status
// that an engine thread changes on its own is seen within this time.
constexpr int kSettledReconcileMs = 1000;
constexpr TextView kTitleCountPlaceholder = u"2";
// The short product name after the count, so a window list tells the program apart.
constexpr TextView kTitleProductSuffix = u" -- Ferrox";

// Sign(-7) is -1, Sign(0) is 0 and Sign(3) is 1, so comparison results of any size and the stored
// direction reduce to -1, 0 or 1.
int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

MainWindowController::MainWindowController(EventLoop& loop, EngineState& engine,
                                           const TextCatalog& texts, Settings& settings,
                                           UserPrompts& prompts,
                                           std::function<void()> saveSettingsFile)
    : loop_(loop),
      engine_(engine),
      texts_(texts),
      settings_(settings),
      prompts_(prompts),
      saveSettingsFile_(std::move(saveSettingsFile)),
      title_(kProductName) {}

void MainWindowController::Open() {
    LoadListLayout();
    FillList();
    // Set before the watcher check because AddWatcher starts the display timers only once opened;
    // watchers added before Open get them here.
    opened_ = true;
    if (watchers_ > 0) StartDisplayTimers();
    std::atomic<int32_t>& interval = engine_.preferences.StartStopInterval;
    // The configured interval is raised to at least 1 ms and written back, so a zero or negative
    // setting never reaches the timer.
    interval = std::max(1, interval.load());
    ReconcileEvery(interval);
}

void MainWindowController::ReconcileEvery(int periodMs) {
    // An unchanged period leaves the running timer alone, so repeated ReconcileSoon calls do not
    // keep re-arming it.
    if (periodMs == reconcilePeriodMs_) return;
    reconcilePeriodMs_ = periodMs;
    loop_.SetTimer(kReconcileTimer, periodMs, [this] {
        const bool settled = Reconcile(engine_, *this);
        if (afterReconcile_) afterReconcile_();
        // Each tick chooses the next period: the slow one when Reconcile returns true, else the
        // configured interval. That interval is read anew on each tick, so a changed preference
        // applies at the next one.
        ReconcileEvery(settled ? kSettledReconcileMs
                               : engine_.preferences.StartStopInterval.load());
    });
}

void MainWindowController::ReconcileSoon() {
    // Before Open or after StopTimers this does nothing, so a row refresh cannot restart the
    // reconciler during shutdown.
    if (opened_) ReconcileEvery(engine_.preferences.StartStopInterval);
}

void MainWindowController::LoadListLayout() {
    std::array<int32_t, kColumnCount> stored;
    for (int i = 0; i < kColumnCount; ++i) stored[i] = settings_.Columns[i].Order;
    layout_.order = NormalizedColumnOrder(stored);
    layout_.scrollHorizontal = settings_.ScrollPositionHorizontal;
    layout_.scrollVertical = settings_.ScrollPositionVertical;
    LoadColumnWidths();
}

void MainWindowController::StopTimers() {
    opened_ = false;
    // Zeroed so that ReconcileEvery sees any period as new and sets the timer again after a later
    // Open.
    reconcilePeriodMs_ = 0;
    StopDisplayTimers();
    loop_.KillTimer(kPageWatchTimer);
    loop_.KillTimer(kReconcileTimer);
}

void MainWindowController::AddWatcher() {
    // Only the step from zero watchers to one starts the timers, and only once opened.
    if (++watchers_ == 1 && opened_) StartDisplayTimers();
}

void MainWindowController::RemoveWatcher() {
    if (--watchers_ == 0) StopDisplayTimers();
}

void MainWindowController::KeepWatching(int milliseconds) {
    // The pages count as one watcher however often they ask. Each request re-arms the timer, so
    // the watcher leaves `milliseconds` after the last request; the callback kills its own timer
    // so it fires once.
    if (!pagesWatch_) {
        pagesWatch_ = true;
        AddWatcher();
    }
    loop_.SetTimer(kPageWatchTimer, milliseconds, [this] {
        loop_.KillTimer(kPageWatchTimer);
        pagesWatch_ = false;
        RemoveWatcher();
    });
}

void MainWindowController::StartDisplayTimers() {
    // Nobody sampled while nobody watched: rates over that gap would mean nothing.
    sampler_.Restart();
    // Traffic is sampled before the status is shown, because the title uses the session total that
    // the sample sets.
    SampleTraffic();
    ShowStatus();
    loop_.SetTimer(kStatusTimer, kStatusPeriodMs, [this] { ShowStatus(); });
    loop_.SetTimer(kTrafficTimer, kTrafficPeriodMs, [this] { SampleTraffic(); });
}

void MainWindowController::StopDisplayTimers() {
    for (int timer : {kStatusTimer, kTrafficTimer}) loop_.KillTimer(timer);
}

void MainWindowController::RefreshRow(const PFO& pfo) {
    // The posted task holds a shared pointer to the PFO, which keeps it alive until the loop runs
    // the refresh.
    loop_.Post([this, pfo = pfo.shared_from_this()] { RefreshRowNow(*pfo); });
}

void MainWindowController::Resort() {
    loop_.Post([this] { Sort(); });
}

void MainWindowController::SaveSettings() {
    // exchange returns the previous flag, so only the first request of a burst posts. The flag is
    // cleared before SaveNow, so a request arriving during the save posts another.
    if (savePending_.exchange(true)) return;
    loop_.Post([this] {
        savePending_ = false;
        SaveNow();
    });
}

void MainWindowController::DropSelection(const PFO& pfo) {
    loop_.Post([this, pfo = pfo.shared_from_this()] {
        // Acts only if this PFO is still the selected one when the task runs; a selection made
        // since is kept.
        if (selectedPFO_ != pfo) return;
        if (Row* row = FindRow(*pfo)) row->selected = false;
        SetSelectedPFO(nullptr);
        NotifyRowsReset();
        NotifyStatusIfChanged();
    });
}

bool MainWindowController::DeleteRow(const PFO& pfo) {
    bool removed = false;
    // The result counts only when Send returns true and the row existed.
    return loop_.Send([&] { removed = RemoveRow(pfo); }) && removed;
}

void MainWindowController::AfterDelete() {
    loop_.Post([this] {
        // With the deleted row gone, the rule falls back to the mark, which RemoveRow cleared if
        // it pointed at the deleted PFO.
        ApplySelectionRule(-1);
        NotifyStatusIfChanged();
    });
    // The deletion is saved once the PFO has left the list.
    SaveSettings();
}

void MainWindowController::RequestSelectRow(int row) {
    loop_.Post([this, row] {
        // A valid row becomes the only selected row and the mark. Any other value, including -1,
        // applies the rule to the mark and leaves the selected flags as they are.
        if (row >= 0 && size_t(row) < rows_.size())
            Select({size_t(row)}, row);
        else
            ApplySelectionRule(-1);
        NotifyRowsReset();
        NotifyStatusIfChanged();
    });
}

void MainWindowController::RequestBusyTitle(bool busy) {
    loop_.Post([this, busy] {
        busyTitle_ = busy;
        ShowStatus();
    });
}

int MainWindowController::MarkRow() const {
    if (!markPFO_) return -1;
    for (size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].pfo == markPFO_) return int(row);
    return -1;
}

ButtonStates MainWindowController::Buttons() const {
    if (!selectedPFO_) return {};
    const bool enabled = selectedPFO_->Enabled;
    // Edit and Remove are on whenever a PFO is selected, Start only for a disabled one and Stop
    // only for an enabled one; with none selected, all are off.
    return {true, true, !enabled, enabled};
}

void MainWindowController::Select(const std::vector<size_t>& rows, int markRow) {
    for (Row& row : rows_) row.selected = false;
    for (size_t index : rows)
        if (index < rows_.size()) rows_[index].selected = true;
    const bool markValid = markRow >= 0 && size_t(markRow) < rows_.size();
    // The mark is kept as a PFO, not an index, so it follows its row through sorts; MarkRow finds
    // its index anew.
    markPFO_ = markValid ? rows_[size_t(markRow)].pfo : nullptr;
    ApplySelectionRule(-1);
    NotifyStatusIfChanged();
}

void MainWindowController::ApplySelectionRule(int row) {
    // A valid explicit row wins, else the mark's row. The outcome is null unless at least one row
    // is selected, and the chosen row need not be one of them.
    const Row* chosen = row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)]
                        : markPFO_                             ? FindRow(*markPFO_)
                                                               : nullptr;
    const bool anySelected =
        std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; });
    SetSelectedPFO(chosen && anySelected ? chosen->pfo : nullptr);
}

void MainWindowController::ClickColumnHeader(int column) {
    settings_.SortFromColumn = column;
    // Every click flips the direction, even on another column: a negative direction becomes 1, and
    // any other value becomes -1.
    settings_.SortDirection = settings_.SortDirection < 0 ? 1 : -1;
    Sort();
}

void MainWindowController::ToggleColumn(int column) {
    if (column < 0 || column >= kColumnCount) return;
    constexpr int32_t kShownAgainWidth = 100;
    int32_t& width = layout_.widths[column];
    // A column at least kShownColumnWidth wide is hidden by width 0; a narrower one, hidden or
    // not, comes back at 100.
    width = width >= kShownColumnWidth ? 0 : kShownAgainWidth;
}

void MainWindowController::FillList() {
    ReconcileSoon();  // the list may hold new PFOs
    // The selected PFOs are collected before the rows are cleared, so each PFO keeps its selection
    // across the refill; new PFOs start unselected.
    std::vector<PFOPtr> selected = PFOsOfRows(true, false);
    rows_.clear();
    for (const PFOPtr& pfo : engine_.pfos.Snapshot()) {
        const bool wasSelected = std::find(selected.begin(), selected.end(), pfo) != selected.end();
        rows_.push_back({pfo, ShownRowTexts(*pfo), wasSelected});
    }
    Sort();
    ApplySelectionRule(-1);
    NotifyRowsReset();
    NotifyStatusIfChanged();
}

void MainWindowController::Sort() {
    const int column = settings_.SortFromColumn;
    // An out-of-range sort column leaves the rows as they are and tells the observer nothing.
    if (column < 0 || column >= kColumnCount) return;
    const int direction = Sign(settings_.SortDirection);
    StableSortRows(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        // Equal texts compare 0 and keep their order through the stable sort, and direction 0
        // leaves every order unchanged. With direction -1, a compare result of 5 gives -5 < 0, so
        // `a` comes first: the order is descending.
        return Sign(CompareRowTexts(a.texts[column], b.texts[column])) * direction < 0;
    });
    NotifyRowsReset();
}

void MainWindowController::SaveListLayout() {
    for (int i = 0; i < kColumnCount; ++i) {
        PFOListColumn& column = settings_.Columns[i];
        column.Order = layout_.order[i];
        (settings_.ShowUncommonColumns ? column.WidthExpanded : column.Width) = layout_.widths[i];
    }
    settings_.ScrollPositionHorizontal = layout_.scrollHorizontal;
    settings_.ScrollPositionVertical = layout_.scrollVertical;
}

void MainWindowController::LoadColumnWidths() {
    for (int i = 0; i < kColumnCount; ++i) {
        const PFOListColumn& column = settings_.Columns[i];
        layout_.widths[i] = settings_.ShowUncommonColumns ? column.WidthExpanded : column.Width;
    }
}

void MainWindowController::ShowStatus() {
    status_.threads = FormatIntegerText(engine_.ThreadCount);
    title_ = WindowTitle();
    FillSelectedStatus();
    NotifyStatusIfChanged();
}

void MainWindowController::FillSelectedStatus() {
    if (!selectedPFO_) {
        // The last selected PFO's counts would pass for those of a PFO still selected.
        const StatusTexts global{status_.threads, status_.collectiveRate};
        status_ = global;
        status_.nothingSelected = texts_.Program(ProgramText::NothingSelectedTitle);
        return;
    }
    status_.nothingSelected.clear();
    const PFO& pfo = *selectedPFO_;
    status_.selectedThreads = FormatIntegerText(pfo.PFOThreadCount);
    status_.selectedSessions = FormatIntegerText(pfo.SessionCount);
    status_.selectedTotalSessions = FormatIntegerText(pfo.TotalSessions);
    const TrafficTexts traffic = FormatTraffic(pfo, settings_.DataFormatBitsPerSecond);
    status_.selectedClientBytes = traffic.clientBytes;
    status_.selectedServerBytes = traffic.serverBytes;
    status_.selectedClientRate = traffic.clientRate;
    status_.selectedServerRate = traffic.serverRate;
    status_.selectedStartError = StartErrorText(pfo);
}

void MainWindowController::SetSelectedPFO(PFOPtr pfo) {
    selectedPFO_ = std::move(pfo);
    FillSelectedStatus();
}

Text MainWindowController::WindowTitle() const {
    if (busyTitle_) return texts_.Program(ProgramText::EnumeratingInterfaces);
    // Below one session, including before the first sample, the title is the product name alone.
    // With 7 sessions, the "2" of the table's text becomes "7" and the suffix follows.
    if (sessionTotal_ < 1) return Text(kProductName);
    // The table's text is written for two sessions; its "2" stands for the count.
    Text title = texts_.Program(ProgramText::TwoSessions);
    ReplaceAll(title, kTitleCountPlaceholder, FormatIntegerText(sessionTotal_));
    title += kTitleProductSuffix;
    return title;
}

void MainWindowController::SampleTraffic() {
    const TrafficSample sample = sampler_.Sample(engine_, settings_.DataFormatBitsPerSecond);
    // Every row may carry traffic: one pass over the rows, not a search for each changed PFO.
    std::vector<const PFO*> changed;
    // Sorting the changed pointers lets each row test membership by binary search.
    for (const PFOPtr& pfo : sample.changedRows) changed.push_back(pfo.get());
    std::sort(changed.begin(), changed.end());
    for (Row& row : rows_) {
        if (std::binary_search(changed.begin(), changed.end(), row.pfo.get()))
            SetCell(row, kSessionsColumn, SessionsCell(*row.pfo));
        // Called for every row, not only for changed ones; it returns at once unless the PFO's
        // stale flag is set.
        RefreshOutboundLocalCells(row);
    }
    const bool inBits = settings_.DataFormatBitsPerSecond;
    if (selectedPFO_) {
        const TrafficTexts selected = FormatTraffic(*selectedPFO_, inBits);
        status_.selectedClientRate = selected.clientRate;
        status_.selectedServerRate = selected.serverRate;
    }
    status_.collectiveRate = FormatDataRate(sample.collectiveBytesPerSecond, inBits);
    // The new total reaches the title at the next ShowStatus.
    sessionTotal_ = sample.totalSessions;
    NotifyStatusIfChanged();
}

std::vector<MainWindowController::Row>::iterator MainWindowController::RowOf(const PFO& pfo) {
    return std::find_if(rows_.begin(), rows_.end(),
                        [&](const Row& r) { return r.pfo.get() == &pfo; });
}

MainWindowController::Row* MainWindowController::FindRow(const PFO& pfo) {
    auto row = RowOf(pfo);
    return row == rows_.end() ? nullptr : &*row;
}

void MainWindowController::RefreshRowNow(const PFO& pfo) {
    ReconcileSoon();
    Row* row = FindRow(pfo);
    // After MarkSettingsSaved, refreshes are dropped. ReconcileSoon still runs first, but does
    // nothing once StopTimers has cleared opened_.
    if (!row || settingsSaved_) return;
    RowTexts texts = ShownRowTexts(*row->pfo);
    for (int column = 0; column < kColumnCount; ++column)
        SetCell(*row, column, std::move(texts[column]));
    NotifyStatusIfChanged();  // the buttons follow the enabled flag
}

RowTexts MainWindowController::ShownRowTexts(PFO& pfo) {
    // A status shown by any refresh counts as shown. Otherwise a row redrawn by a command shows
    // a status the reconciler never saw, and when the status returns to the one it saw last
    // (a quick stop), the reconciler leaves the row as it is. Taken before the texts, so that
    // a change in between is drawn at the next tick.
    pfo.LastShownStatus = pfo.Status;
    RowTexts texts = PFORowTexts(pfo, texts_);
    texts[kSessionsColumn] = SessionsCell(pfo);
    return texts;
}

void MainWindowController::SetCell(Row& row, int column, Text text) {
    Text& cell = row.texts[column];
    // Unchanged text returns before the observer hears of it. The row index comes from the row's
    // address within rows_, so `row` must be an element of rows_.
    if (cell == text) return;
    cell = std::move(text);
    if (observer_) observer_->CellChanged(size_t(&row - rows_.data()), column);
}

Text MainWindowController::SessionsCell(const PFO& pfo) const {
    return FormatTraffic(pfo, settings_.DataFormatBitsPerSecond).sessions;
}

void MainWindowController::RefreshOutboundLocalCells(Row& row) {
    {
        // The stale flag is read and cleared under the PFO's lock, and the texts are built after
        // the lock is released.
        std::lock_guard lock(row.pfo->ResolvedLock);
        if (!row.pfo->resolved.OLDisplayStale) return;
        row.pfo->resolved.OLDisplayStale = false;
    }
    RowTexts texts = PFORowTexts(*row.pfo, texts_);
    for (int column : {kOLMACColumn, kOLAdapterColumn, kOLAddressColumn})
        SetCell(row, column, std::move(texts[column]));
}

bool MainWindowController::RemoveRow(const PFO& pfo) {
    auto row = RowOf(pfo);
    if (row == rows_.end()) return false;
    // Selection and mark are cleared before the erase, so neither is left pointing at the removed
    // PFO.
    if (selectedPFO_.get() == &pfo) SetSelectedPFO(nullptr);
    if (markPFO_.get() == &pfo) markPFO_ = nullptr;
    rows_.erase(row);
    NotifyRowsReset();
    NotifyStatusIfChanged();
    return true;
}

void MainWindowController::SaveNow() {
    // After the last save, queued save requests write nothing.
    if (settingsSaved_) return;
    SaveListLayout();
    saveSettingsFile_();
}

void MainWindowController::NotifyRowsReset() {
    if (observer_) observer_->RowsReset();
}

void MainWindowController::NotifyStatusIfChanged() {
    const ButtonStates buttons = Buttons();
    // Compared with what the observer was last told; the shown copies are updated even when no
    // observer is attached.
    if (status_ == shownStatus_ && title_ == shownTitle_ && buttons == shownButtons_) return;
    shownStatus_ = status_;
    shownTitle_ = title_;
    shownButtons_ = buttons;
    if (observer_) observer_->StatusChanged();
}

}  // namespace qf
