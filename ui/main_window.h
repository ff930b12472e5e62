#pragma once
// The main window without its widgets: the PFO list with its 17 columns, the sort and the
// selection rule, the status fields and title, the periodic timers (status display, traffic
// sampler, start/stop reconciler) and every PFO command that needs no dialog. A desktop view
// renders it; headless, and in service mode, it runs unseen.
//
// Threads: everything runs on the event loop's thread. Other threads reach the window only
// through the PFODisplay calls and the Request... calls, which post (or, for DeleteRow, send)
// their work to that thread. The controller owns the rows and reads the settings record, which
// only this thread touches while the loop runs.

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "base/event_loop.h"
#include "base/text_catalog.h"
#include "config/pfo_record.h"
#include "config/settings.h"
#include "display/server_status.h"
#include "display/traffic_sampler.h"
#include "engine/engine_state.h"
#include "engine/pfo_display.h"
#include "ui/context_menu.h"
#include "ui/menus.h"
#include "ui/pfo_columns.h"
#include "ui/user_prompts.h"

namespace qf {

struct ButtonStates {
    bool edit = false;
    bool remove = false;
    bool start = false;
    bool stop = false;
    bool operator==(const ButtonStates&) const = default;
};

// The global status and the status of the selected PFO, as shown.
struct StatusTexts {
    Text threads;
    Text collectiveRate;
    Text selectedThreads;
    Text selectedSessions;
    Text selectedTotalSessions;
    Text selectedClientBytes;
    Text selectedServerBytes;
    Text selectedClientRate;
    Text selectedServerRate;
    Text selectedStartError;  // why the selected PFO did not start; empty unless it failed
    // "No item selected" while no PFO is selected, when the selected PFO's fields are empty.
    Text nothingSelected;
    bool operator==(const StatusTexts&) const = default;
};

// The column order and widths the list shows; saved into the active column profile.
struct ListLayout {
    std::array<int32_t, kColumnCount> order{};  // the column at each position
    std::array<int32_t, kColumnCount> widths{};
    // Percent of the scroll ranges.
    double scrollHorizontal = 0;
    double scrollVertical = 0;
};

// What a view of the window is told, on the loop thread, so that it redraws only what changed.
class MainWindowObserver {
  public:
    virtual ~MainWindowObserver() = default;
    // Rows were added, removed or reordered, or the selection changed.
    virtual void RowsReset() = 0;
    // The text of one cell changed.
    virtual void CellChanged(size_t row, int column) = 0;
    // A status field, the title or the button states changed.
    virtual void StatusChanged() = 0;
};

class MainWindowController : public PFODisplay {
  public:
    // `saveSettingsFile` writes the settings record and the PFOs to the settings file.
    MainWindowController(EventLoop& loop, EngineState& engine, const TextCatalog& texts,
                         Settings& settings, UserPrompts& prompts,
                         std::function<void()> saveSettingsFile);

    // Loop thread. Lays out the columns, fills the list and starts the reconciler's timer; the
    // status and traffic timers run while something watches.
    void Open();
    // Loop thread. A window or a page shows the status fields, the title and the rates: the
    // timers that compute them run only while at least one watches, so a service nobody looks
    // at does not wake for them. The first watcher brings every text up to date at once.
    void AddWatcher();
    void RemoveWatcher();
    // Loop thread. A page that shows these texts asks for them again and again: it watches
    // from now until `milliseconds` after its last request.
    void KeepWatching(int milliseconds);
    // Loop thread, before Open: what each reconciler tick does after the PFOs (the program
    // brings its web server instances to their enabled state there).
    void SetAfterReconcile(std::function<void()> work) { afterReconcile_ = std::move(work); }
    // What the maker's server told: the copy texts name this machine by its public address
    // once it is known. Must outlive the controller.
    void SetServerStatus(const ServerStatus* status) { serverStatus_ = status; }
    // The tray icon's tooltip, composed anew on each call.
    Text TrayTooltipText(bool webInterfaceListening) const;
    // Loop thread, at shutdown: the timers stop; then, once the settings are saved for the
    // last time, row refreshes and save requests are ignored.
    void StopTimers();
    void MarkSettingsSaved() { settingsSaved_ = true; }

    // PFODisplay: any thread.
    void RefreshRow(const PFO& pfo) override;
    void Resort() override;
    void SaveSettings() override;
    void DropSelection(const PFO& pfo) override;
    bool DeleteRow(const PFO& pfo) override;
    void AfterDelete() override;
    // Any thread: apply the selection rule to `row` (-1: the selection mark); show or end the
    // busy title while network interfaces are enumerated.
    void RequestSelectRow(int row);
    void RequestBusyTitle(bool busy);

    // The view, loop thread.
    size_t RowCount() const { return rows_.size(); }
    const PFOPtr& RowPFO(size_t row) const { return rows_[row].pfo; }
    const Text& CellText(size_t row, int column) const { return rows_[row].texts[column]; }
    const Text& Title() const { return title_; }
    const StatusTexts& Status() const { return status_; }
    const ListLayout& Layout() const { return layout_; }
    // The view's columns and scroll positions, as the user left them.
    void SetLayout(const ListLayout& layout) { layout_ = layout; }
    ButtonStates Buttons() const;
    const PFOPtr& SelectedPFO() const { return selectedPFO_; }
    // The engine the window's dialogs edit preferences and PFOs of.
    EngineState& Engine() { return engine_; }
    bool RowSelected(size_t row) const { return rows_[row].selected; }
    // The row of the selection mark, -1 when there is none.
    int MarkRow() const;
    // Loop thread; null detaches the view.
    void SetObserver(MainWindowObserver* observer) { observer_ = observer; }
    // The list's selected rows and its selection mark (-1: none); applies the selection rule.
    void Select(const std::vector<size_t>& rows, int markRow);
    void ClickColumnHeader(int column);
    // The header menu: hides a shown column, shows a hidden one.
    void ToggleColumn(int column);

    // Loop thread: the list from the PFO list; the sort; the layout into the settings record.
    void FillList();
    void Sort();
    void SaveListLayout();
    // The layout from the settings record (Open does this first).
    void LoadListLayout();

    // Commands, loop thread. Those on the selection tell the user when nothing is selected.
    void StartSelected();
    void StopSelected();
    void EnableAll(bool enable);
    void DeleteSelected();
    void ResetSelectedStatistics();
    void DeleteAll();
    void RestartStarted();
    // The admin's note: the one to offer for editing (nothing, after telling the user, when
    // no row is selected), and the answer, given to every selected PFO.
    std::optional<Text> NoteForSelection();
    void SetNoteOfSelection(TextView note);
    // Edit: the selected PFOs that are not stopping, in row order (complains when none is
    // selected). New: the confirmed PFO joins the list with its row selected, and is saved.
    std::vector<PFOPtr> PFOsToEdit();
    void AddConfirmedPFO(PFOPtr pfo);
    // The administration pages' commands, loop thread: Start, Stop, Delete (kCmd...) and the
    // admin's note act on `pfo` alone with the web-request flag set, so nothing is asked or
    // shown on the desktop.
    void RunWebCommand(int command, const PFOPtr& pfo);
    void SetNoteOfWebPFO(const PFOPtr& pfo, TextView note);
    // Loop thread: a PFO from the defaults, appended to the list, its row added and selected,
    // sorted and saved, as the New command does once its dialog is confirmed.
    PFOPtr AddNewPFO();
    void CopySelectedPFOs(Clipboard& clipboard);
    void CopyAllPFOs(Clipboard& clipboard);
    void PastePFOs(Clipboard& clipboard);
    // Adds the PFOs of the records in `text` and refills the list; the number added. Records
    // beyond the most PFOs a list holds are left out, and the user is told.
    int PastePFOText(TextView text);
    void SwitchColumnProfile();

    // The context menu for the selected rows; keeps its copy texts for the commands below.
    Menu ContextMenu();
    const CopyTexts& LastCopyTexts() const { return copyTexts_; }
    // Runs a PFO command of the menus that needs neither a dialog nor the desktop; false for
    // any other command.
    bool RunCommand(int command, Clipboard& clipboard);

  private:
    struct Row {
        PFOPtr pfo;
        RowTexts texts;
        bool selected = false;
    };

    // Timers. The reconciler ticks at the configured period while a PFO is unsettled, slowly
    // while all are; anything that refreshes a row makes it tick at the configured period.
    void ReconcileEvery(int periodMs);
    void ReconcileSoon();
    void StartDisplayTimers();
    void StopDisplayTimers();
    void ShowStatus();
    // The selected PFO's fields of the status, or "nothing selected" without one.
    void FillSelectedStatus();
    void SetSelectedPFO(PFOPtr pfo);
    Text WindowTitle() const;
    void SampleTraffic();

    std::vector<Row>::iterator RowOf(const PFO& pfo);
    Row* FindRow(const PFO& pfo);
    Text PublicAddress() const;
    void RefreshRowNow(const PFO& pfo);
    RowTexts ShownRowTexts(PFO& pfo);
    Text SessionsCell(const PFO& pfo) const;
    // Writes a cell, and tells the view only when its text changed.
    void SetCell(Row& row, int column, Text text);
    void RefreshOutboundLocalCells(Row& row);
    void ApplySelectionRule(int row);
    bool RemoveRow(const PFO& pfo);
    void SaveNow();
    void NotifyRowsReset();
    void NotifyStatusIfChanged();

    // The PFOs a command acts on: the page's PFO while a page's command runs, else the
    // selection; empty (after telling the user) when nothing is selected.
    std::vector<PFOPtr> SelectedPFOsOrComplain();
    std::vector<PFOPtr> PFOsOfRows(bool selectedOnly, bool lastFirst) const;
    void DeleteOne(const PFOPtr& pfo);
    void CopyRecords(Clipboard& clipboard, const std::vector<PFOPtr>& pfos);
    PFORecordsRead PasteRecords(TextView text);
    void LoadColumnWidths();

    EventLoop& loop_;
    EngineState& engine_;
    const TextCatalog& texts_;
    Settings& settings_;
    UserPrompts& prompts_;
    const std::function<void()> saveSettingsFile_;
    std::function<void()> afterReconcile_;
    const ServerStatus* serverStatus_ = nullptr;

    std::vector<Row> rows_;
    PFOPtr markPFO_;      // the list's selection mark
    PFOPtr selectedPFO_;  // the selection rule's outcome
    PFOPtr webPFO_;       // while a page's command runs: the PFO it acts on (web-request flag)
    ListLayout layout_;
    StatusTexts status_;
    Text title_;
    // What the observer was last told of.
    StatusTexts shownStatus_;
    Text shownTitle_;
    ButtonStates shownButtons_;
    CopyTexts copyTexts_;
    MainWindowObserver* observer_ = nullptr;
    bool busyTitle_ = false;
    bool settingsSaved_ = false;
    bool opened_ = false;  // between Open and StopTimers
    int watchers_ = 0;
    bool pagesWatch_ = false;    // pages count as one watcher while their time runs
    int reconcilePeriodMs_ = 0;  // the reconciler timer's period; 0 while it does not run
    int32_t sessionTotal_ = 0;
    TrafficSampler sampler_;
    // Save requests that arrive together are written once.
    std::atomic<bool> savePending_{false};
};

}  // namespace qf
