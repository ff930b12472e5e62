/*
 * Takes SIGTERM, SIGINT and SIGHUP out of normal delivery with pthread_sigmask and runs one thread
 * that collects them synchronously with sigwait, turning each into a callback. BlockControlSignals
 * must run before HandleControlSignals's thread and every other thread start, so only sigwait ever
 * receives them.
 */
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include "platform/thread.h"

namespace qf {
namespace {

sigset_t ControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockControlSignals() {
    const sigset_t set = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Status HandleControlSignals(std::function<void(ControlSignal signal)> onSignal) {
    return StartThread("Signals", [onSignal = std::move(onSignal)] {
        const sigset_t set = ControlSignals();
        for (;;) {
            int signal = 0;
            // A failed wait is retried, so the thread never ends; SIGHUP becomes Reload and both
            // other signals become Stop.
            if (sigwait(&set, &signal) != 0) continue;
            onSignal(signal == SIGHUP ? ControlSignal::Reload : ControlSignal::Stop);
        }
    });
}

}  // namespace qf
