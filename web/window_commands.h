#pragma once
// What the administration pages ask of the main window. The program carries each request out
// on the window's own thread, one after the other with the desktop's commands, and the page
// waits for it, so the page it answers shows the state after the action.

#include <functional>

#include "engine/pfo_display.h"

namespace qf {

class WindowCommands {
  public:
    virtual ~WindowCommands() = default;
    // The desktop's Start, Stop and Delete commands and the admin's note, acting on `pfo`
    // alone (the web-request flag): no question or message appears on the desktop. False
    // once the window has closed.
    virtual bool Start(const PFOPtr& pfo) = 0;
    virtual bool Stop(const PFOPtr& pfo) = 0;
    virtual bool Delete(const PFOPtr& pfo) = 0;
    virtual bool SetNote(const PFOPtr& pfo, TextView note) = 0;
    // A PFO from the defaults, added to the list and the window, selected and saved; null
    // once the window has closed.
    virtual PFOPtr NewPFO() = 0;
    // Runs `work` on the window's thread and waits for it: what the window owns (the data
    // rates, the title, the settings record) is read there. The window keeps the rates and the
    // title computed for a while after each call. False once the window has closed.
    virtual bool OnWindowThread(const std::function<void()>& work) = 0;
    // The window's title as it stands (window thread).
    virtual Text Title() = 0;
    // What the engine's workers report to (row refresh, sort, save); any thread.
    virtual PFODisplay& Display() = 0;
};

}  // namespace qf
