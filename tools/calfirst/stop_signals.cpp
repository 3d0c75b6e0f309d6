/*
 * Turns a stop signal into an orderly end of the process. The constructor blocks the signals and a
 * thread waits for them; without that thread, Poll looks for a pending one. Either way Stop
 * abandons the outputs and exits, while Hold keeps the run's own thread from going on meanwhile.
 */
#include "stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace calfirst_tool {

StopSignals::StopSignals(calfirst_picking::OutputBatch& outputs) : outputs_(outputs) {
    sigemptyset(&signals_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    try {
        watcher_ = std::thread([this] {
            int signal = 0;
            if (sigwait(&signals_, &signal) == 0 && !done_) Stop(signal);
        });
    } catch (const std::system_error&) {
        // A limit on threads: Poll looks instead.
    }
}

StopSignals::~StopSignals() {
    if (watcher_.joinable()) {
        // Set before the wake-up signal, so that the watch takes it for the end and does not call
        // Stop.
        done_ = true;
        pthread_kill(watcher_.native_handle(), SIGINT);  // wakes the watch, which then ends
        watcher_.join();
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void StopSignals::Poll() {
    if (watcher_.joinable()) return;
    const timespec now{0, 0};
    // A zero timeout: returns at once, with -1 when no signal is pending.
    const int signal = sigtimedwait(&signals_, nullptr, &now);
    if (signal > 0) Stop(signal);
}

void StopSignals::Hold() {
    while (stopping_) pause();  // every signal is blocked here: only the exit ends it
}

void StopSignals::Stop(int signal) {
    // Set before the files are removed, so that a thread reaching Hold meanwhile waits.
    stopping_ = true;
    const bool removed = outputs_.Abandon();
    std::fprintf(stderr, "calfirst: stopped by %s: %s\n", strsignal(signal),
                 removed ? "the output files were not written; any from before are as they were"
                         : "nothing is left unfinished on disk");
    std::fflush(stderr);
    // Skips destructors and exit handlers; SIGINT, signal 2, gives 130.
    _exit(128 + signal);
}

}  // namespace calfirst_tool
