#include "app/web_window_commands.h"

#include "ui/menus.h"

namespace qf {
namespace {

// A page that reads the window's texts keeps them computed this long after its last request:
// longer than the pages' polls and a metrics scraper's usual interval.
constexpr int kPageWatchMs = 60000;

}  // namespace

bool WebWindowCommands::Run(int command, const PFOPtr& pfo) {
    return loop_.Send([&] { window_.RunWebCommand(command, pfo); });
}

bool WebWindowCommands::Start(const PFOPtr& pfo) { return Run(kCmdStart, pfo); }
bool WebWindowCommands::Stop(const PFOPtr& pfo) { return Run(kCmdStop, pfo); }
bool WebWindowCommands::Delete(const PFOPtr& pfo) { return Run(kCmdDelete, pfo); }

bool WebWindowCommands::SetNote(const PFOPtr& pfo, TextView note) {
    return loop_.Send([&] { window_.SetNoteOfWebPFO(pfo, note); });
}

PFOPtr WebWindowCommands::NewPFO() {
    PFOPtr pfo;
    loop_.Send([&] { pfo = window_.AddNewPFO(); });
    return pfo;
}

bool WebWindowCommands::OnWindowThread(const std::function<void()>& work) {
    return loop_.Send([&] {
        window_.KeepWatching(kPageWatchMs);
        work();
    });
}

}  // namespace qf
