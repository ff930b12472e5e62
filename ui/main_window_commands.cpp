// The main window's PFO commands that need no dialog.

#include "base/text_tools.h"
#include "config/pfo_limits.h"
#include "config/pfo_record.h"
#include "config/text_files.h"
#include "engine/lifecycle.h"
#include "platform/name_lookup.h"
#include "ui/main_window.h"
#include "ui/tray_tooltip.h"

namespace qf {
namespace {

// Narrower than this, the note column is widened when a note is set.
constexpr int32_t kNarrowNoteColumn = 8;
// Example: a note column 5 wide becomes 100 wide when a non-blank note is set, while one 8 or
// wider keeps its width.
constexpr int32_t kWidenedNoteColumn = 100;

// Copies the note while holding the PFO's ConfigLock, the same lock SetNoteOfSelection takes to
// write it, so this read does not overlap that write.
Text NoteOf(const PFO& pfo) {
    std::lock_guard lock(pfo.ConfigLock);
    return pfo.config.Note;
}

}  // namespace

// Collects the rows' PFOs in list order, either all of them or only the selected ones, and
// lastFirst reverses the result. An empty list or selection gives an empty vector.
std::vector<PFOPtr> MainWindowController::PFOsOfRows(bool selectedOnly, bool lastFirst) const {
    std::vector<PFOPtr> pfos;
    for (const Row& row : rows_)
        if (row.selected || !selectedOnly) pfos.push_back(row.pfo);
    if (lastFirst) std::reverse(pfos.begin(), pfos.end());
    return pfos;
}

std::vector<PFOPtr> MainWindowController::SelectedPFOsOrComplain() {
    // While a web command runs, its single PFO stands in for the list selection and no message is
    // shown.
    if (webPFO_) return {webPFO_};
    std::vector<PFOPtr> pfos = PFOsOfRows(true, false);
    // An empty selection shows the error box and returns empty, so the callers' loops do nothing.
    if (pfos.empty())
        prompts_.ShowMessage(texts_.Program(ProgramText::NothingSelectedTitle),
                             texts_.Program(ProgramText::NothingSelected), MessageIcon::Error);
    return pfos;
}

std::vector<PFOPtr> MainWindowController::PFOsToEdit() {
    std::vector<PFOPtr> pfos = SelectedPFOsOrComplain();
    // PFOs that are stopping are dropped without a message, and if every selected PFO is stopping
    // the result is empty.
    std::erase_if(pfos, [](const PFOPtr& pfo) { return pfo->Status == PFOStatus::Stopping; });
    return pfos;
}

void MainWindowController::AddConfirmedPFO(PFOPtr pfo) {
    // The row shows the addresses now, not only once the PFO has started.
    ResolvePFOHosts(*pfo);
    // The PFO is appended before FillList so that the rebuilt rows include it and FindRow can find
    // it.
    engine_.pfos.Append(pfo);
    FillList();
    if (const Row* row = FindRow(*pfo)) {
        // rows_ is contiguous, so the pointer difference is the row's index, and that index is
        // what gets selected.
        const size_t index = size_t(row - rows_.data());
        Select({index}, int(index));
        NotifyRowsReset();
    }
    // Settings are saved even when no row is found for the PFO.
    SaveSettings();
}

// Enable All and Disable All: every row, from the last to the first.
void MainWindowController::EnableAll(bool enable) {
    for (const PFOPtr& pfo : PFOsOfRows(false, true))
        enable ? RequestStart(*pfo, *this) : RequestStop(*pfo, *this);
    // Resort runs once after all the requests, not once per PFO.
    Resort();
}

void MainWindowController::StartSelected() {
    // Each PFO gets its request in selection order, and with nothing selected the complaint is
    // shown and Resort still runs.
    for (const PFOPtr& pfo : SelectedPFOsOrComplain()) RequestStart(*pfo, *this);
    Resort();
}

void MainWindowController::StopSelected() {
    for (const PFOPtr& pfo : SelectedPFOsOrComplain()) RequestStop(*pfo, *this);
    Resort();
}

void MainWindowController::DeleteSelected() {
    const std::vector<PFOPtr> pfos = SelectedPFOsOrComplain();
    // The page asked in the browser already.
    if (pfos.empty() ||
        (!webPFO_ && !prompts_.AskYesNo(texts_.Program(ProgramText::ConfirmTitle),
                                        texts_.Program(ProgramText::ConfirmDelete))))
        return;
    // Each PFO goes through DeleteOne, so a stopping one is skipped with a warning while the rest
    // are deleted.
    for (const PFOPtr& pfo : pfos) DeleteOne(pfo);
}

void MainWindowController::DeleteAll() {
    // Only a true answer goes on, after which rows are deleted from the last to the first and
    // Resort runs once.
    if (!prompts_.AskYesNoCancel(texts_.Program(ProgramText::ConfirmTitle),
                                 texts_.Program(ProgramText::ConfirmDeleteAll),
                                 MessageIcon::Question))
        return;
    for (const PFOPtr& pfo : PFOsOfRows(false, true)) DeleteOne(pfo);
    Resort();
}

void MainWindowController::DeleteOne(const PFOPtr& pfo) {
    // A stopping PFO is never passed to DeletePFO.
    if (pfo->Status == PFOStatus::Stopping) {
        // A page's request shows the PFO still there; no box waits on the desktop for it.
        if (webPFO_) return;
        prompts_.ShowMessage(texts_.Program(ProgramText::NotWhileStoppingTitle),
                             texts_.Program(ProgramText::NoDeleteWhileStopping),
                             MessageIcon::Warning);
    } else if (!DeletePFO(pfo, *this)) {
        // A false result from DeletePFO is reported with this fixed text, which does not come from
        // the catalogue.
        prompts_.ShowMessage(texts_.General(GeneralText::ErrorOccurred),
                             u"Error creating StopperDeletorThread()", MessageIcon::Error);
    }
}

void MainWindowController::ResetSelectedStatistics() {
    for (const PFOPtr& pfo : SelectedPFOsOrComplain()) {
        ResetStatistics(*pfo);
        // The row is redrawn at once, so the reset values show straight away.
        RefreshRowNow(*pfo);
    }
}

void MainWindowController::RestartStarted() {
    // The list lock is held for the whole loop, including each LaunchStopper call, and only PFOs
    // that are both enabled and Started are relaunched.
    std::lock_guard lock(engine_.pfos.PFOListLock);
    for (const PFOPtr& pfo : engine_.pfos.Items())
        if (pfo->Enabled && pfo->Status == PFOStatus::Started) LaunchStopper(pfo, *this);
}

std::optional<Text> MainWindowController::NoteForSelection() {
    const std::vector<PFOPtr> pfos = SelectedPFOsOrComplain();
    // nullopt means nothing was selected and the complaint was already shown, while an empty Text
    // means the selected PFOs have only blank notes.
    if (pfos.empty()) return std::nullopt;
    Text note;
    // The last non-blank note in selection order wins. Example: notes "", "a" and "b" give "b",
    // and notes "a" and "" give "a".
    for (const PFOPtr& pfo : pfos)
        if (Text own = NoteOf(*pfo); !IsBlankText(own)) note = std::move(own);
    return note;
}

void MainWindowController::SetNoteOfSelection(TextView note) {
    // A web PFO replaces the selection. With nothing selected the loop does nothing, but the
    // column check and the save below still run.
    for (const PFOPtr& pfo : webPFO_ ? std::vector{webPFO_} : PFOsOfRows(true, false)) {
        {
            std::lock_guard lock(pfo->ConfigLock);
            pfo->config.Note = Text(note);
        }
        RefreshRowNow(*pfo);
    }
    int32_t& width = layout_.widths[kNoteColumn];
    // The column is widened only for a non-blank note and never narrowed here.
    if (!IsBlankText(note) && width < kNarrowNoteColumn) width = kWidenedNoteColumn;
    SaveSettings();
}

void MainWindowController::RunWebCommand(int command, const PFOPtr& pfo) {
    // webPFO_ points SelectedPFOsOrComplain at this PFO and suppresses the desktop confirm box and
    // the stopping warning in the delete path. It is cleared afterwards so later desktop commands
    // use the list selection again. Commands other than Start, Stop and Delete are ignored.
    webPFO_ = pfo;
    switch (command) {
        case kCmdStart: StartSelected(); break;
        case kCmdStop: StopSelected(); break;
        case kCmdDelete: DeleteSelected(); break;
        default: break;
    }
    webPFO_ = nullptr;
}

void MainWindowController::SetNoteOfWebPFO(const PFOPtr& pfo, TextView note) {
    webPFO_ = pfo;
    SetNoteOfSelection(note);
    // A web note change re-sorts the list, while SetNoteOfSelection on its own does not.
    Sort();
    webPFO_ = nullptr;
}

PFOPtr MainWindowController::AddNewPFO() {
    // The new PFO is added as created, with no dialog, and returned to the caller.
    PFOPtr pfo = CreatePFO(engine_);
    AddConfirmedPFO(pfo);
    return pfo;
}

void MainWindowController::CopySelectedPFOs(Clipboard& clipboard) {
    CopyRecords(clipboard, SelectedPFOsOrComplain());
}

void MainWindowController::CopyAllPFOs(Clipboard& clipboard) {
    // Copy All writes the rows from the last to the first, the same order Delete All and Enable
    // All use.
    CopyRecords(clipboard, PFOsOfRows(false, true));
}

void MainWindowController::CopyRecords(Clipboard& clipboard, const std::vector<PFOPtr>& pfos) {
    // An empty list leaves the clipboard untouched, so an empty selection copies nothing after the
    // complaint.
    if (pfos.empty()) return;
    Text records;
    // Each record ends with CRLF, so two PFOs give record one, CRLF, record two, CRLF.
    for (const PFOPtr& pfo : pfos) records += WritePFORecord(*pfo) + u"\r\n";
    clipboard.WriteText(records);
}

void MainWindowController::PastePFOs(Clipboard& clipboard) {
    // The leading CRLF lets a record on the clipboard's first line match the search for CRLF
    // followed by "PFO" and a tab below, like any other line.
    const Text text = NormalizeLineEnds(u"\r\n" + clipboard.ReadText());
    // Tabs and line ends frame the records; any other control character would end up in a
    // field, and from there in the settings file, a page or the log.
    if (HoldsControlCharacter(text, u"\t\r\n")) {
        prompts_.ShowMessage(texts_.General(GeneralText::Failure),
                             texts_.Program(ProgramText::ControlCharacterRefused),
                             MessageIcon::Error);
        return;
    }
    const PFORecordsRead read = PasteRecords(text);
    // Success is shown only when something was created and nothing was left out, since left-out
    // records were already warned about in PasteRecords. When nothing was created and no line
    // starts with PFO and a tab, the no-PFOs error is shown; otherwise no further box appears.
    if (read.created > 0 && read.leftOut == 0) {
        prompts_.ShowMessage(texts_.General(GeneralText::Success),
                             texts_.Program(ProgramText::PFOsCreated), MessageIcon::Information);
    } else if (text.find(u"\r\nPFO\t") == Text::npos) {
        prompts_.ShowMessage(texts_.General(GeneralText::Failure),
                             texts_.Program(ProgramText::NoPFOsInClipboard), MessageIcon::Error);
    }
}

// Returns only the created count and shows no success or failure box, though the left-out warning
// from PasteRecords still appears.
int MainWindowController::PastePFOText(TextView text) { return PasteRecords(text).created; }

PFORecordsRead MainWindowController::PasteRecords(TextView text) {
    // The list is refilled even when nothing was created, and settings are saved only when
    // something was.
    const PFORecordsRead read = ParsePFORecordList(engine_, text, false, kCurrentRecordVersion);
    FillList();
    if (read.created > 0) SaveSettings();
    if (read.leftOut > 0)
        prompts_.ShowMessage(texts_.General(GeneralText::AbnormalCondition),
                             DescribePFOsLeftOut(read.leftOut), MessageIcon::Warning);
    return read;
}

void MainWindowController::SwitchColumnProfile() {
    // The current layout is saved before the flag flips, then the widths are loaded for the
    // profile being switched to.
    SaveListLayout();
    settings_.ShowUncommonColumns = !settings_.ShowUncommonColumns;
    LoadColumnWidths();
    SaveSettings();
}

Text MainWindowController::PublicAddress() const {
    // Empty until serverStatus_ exists.
    return serverStatus_ ? serverStatus_->PublicAddress() : Text();
}

Text MainWindowController::TrayTooltipText(bool webInterfaceListening) const {
    // The URL part is empty while the web interface is not listening.
    return TrayTooltip(webInterfaceListening ? WebInterfaceURL(settings_.WebInterface) : Text(),
                       PublicAddress());
}

Menu MainWindowController::ContextMenu() {
    const std::vector<PFOPtr> selected = PFOsOfRows(true, false);
    // Until the public address is known, the host name stands in.
    const Text publicAddress = PublicAddress();
    // copyTexts_ is kept so that a later kCmdCopyLocalAddress or kCmdCopyRemoteAddress in
    // RunCommand copies the texts this menu was built from. Those two commands therefore need
    // ContextMenu to have run first.
    copyTexts_ = BuildCopyTexts(
        selected, publicAddress.empty() ? Utf8ToText(LocalHostName()) : publicAddress);
    return PFOContextMenu(texts_, selected, copyTexts_);
}

bool MainWindowController::RunCommand(int command, Clipboard& clipboard) {
    // Returns false for any command not listed here, such as kCmdNew, kCmdEdit or kCmdNote,
    // leaving it to the caller, and true when the command was handled here.
    switch (command) {
        case kCmdStart: StartSelected(); break;
        case kCmdStop: StopSelected(); break;
        case kCmdDelete: DeleteSelected(); break;
        case kCmdResetStatistics: ResetSelectedStatistics(); break;
        case kCmdEnableAll: EnableAll(true); break;
        case kCmdDisableAll: EnableAll(false); break;
        case kCmdDeleteAll: DeleteAll(); break;
        case kCmdRestartStarted: RestartStarted(); break;
        case kCmdCopyLocalAddress: clipboard.WriteText(copyTexts_.localLines); break;
        case kCmdCopyRemoteAddress: clipboard.WriteText(copyTexts_.remoteLines); break;
        case kCmdCopyPFOs: CopySelectedPFOs(clipboard); break;
        case kCmdCopyAllPFOs: CopyAllPFOs(clipboard); break;
        case kCmdPastePFOs: PastePFOs(clipboard); break;
        case kCmdColumnProfile: SwitchColumnProfile(); break;
        default: return false;
    }
    return true;
}

}  // namespace qf
