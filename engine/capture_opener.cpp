/*
 * Sends session capture to the installed opener, and lets a direction's thread block until a full
 * capture file has room.
 */
#include "engine/capture_opener.h"

#include <condition_variable>
#include <mutex>

#include "engine/engine_state.h"

namespace qf {

CaptureFiles OpenSessionCapture(const CaptureRequest& request) {
    EngineState& engine = request.pfo.engine;
    CaptureOpener* opener = engine.captureOpener.load();
    // With no opener or capture off, a passed-in client file is still handed back, and there is no
    // server file.
    if (!opener || !engine.preferences.DataLogEnabled) return {request.existingClientFile, nullptr};
    return opener->Open(request);
}

void WaitForCaptureRoom(CaptureFile& file) {
    struct Signal {
        std::mutex lock;
        std::condition_variable changed;
        bool room = false;  // guarded by lock
    };
    // Shared with the callback, so the signal stays alive while the callback finishes, even after
    // the waiter has returned.
    auto signal = std::make_shared<Signal>();
    const bool waits = file.WhenRoom([signal] {
        std::lock_guard lock(signal->lock);
        signal->room = true;
        signal->changed.notify_all();
    });
    // WhenRoom kept nothing because the queue is already below its bound, so there is nothing to
    // wait for.
    if (!waits) return;
    std::unique_lock lock(signal->lock);
    signal->changed.wait(lock, [&] { return signal->room; });
}

}  // namespace qf
