// Ctrl-C, and the other signals that stop a run, while it writes: its
// unfinished output files are removed, those from before stay as they
// were, and the tool exits at once with 128 + the signal, saying so.
#ifndef CALFIRST_TOOL_STOP_SIGNALS_H
#define CALFIRST_TOOL_STOP_SIGNALS_H

#include <signal.h>

#include <atomic>
#include <thread>

#include "picking/output_file.h"

namespace calfirst_tool {

class StopSignals {
public:
    // Blocks SIGINT, SIGTERM and SIGHUP in this thread and in those it
    // starts later, and watches for them on a thread of its own.
    explicit StopSignals(calfirst_picking::OutputBatch& outputs);
    // Stops watching; the signals are as they were.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Where no thread could be started for the watch: acts on a signal that
    // came meanwhile. Call it often.
    void Poll();
    // Once a signal is being acted on, waits for the exit: what the run
    // would say or do next (its exit status above all) is not to be.
    void Hold();

private:
    [[noreturn]] void Stop(int signal);

    calfirst_picking::OutputBatch& outputs_;
    sigset_t signals_{}, previous_{};
    std::atomic<bool> done_{false}, stopping_{false};
    std::thread watcher_;
};

}  // namespace calfirst_tool

#endif
