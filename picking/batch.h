// A run over many files as a stream: a bounded window of files is read and
// picked on worker threads, and each file is handed on, in input order, as
// soon as it and every file before it are done. What a front end makes of
// the traces (plots, rows) it makes in its hooks; the scheduler itself
// draws nothing and prints nothing.
#ifndef CALFIRST_PICKING_BATCH_H
#define CALFIRST_PICKING_BATCH_H

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calfirst_account.hpp"
#include "calfirst_readers.h"
#include "numeric/kernel_set.h"
#include "picking/geometry_file.h"
#include "picking/input_files.h"
#include "picking/outcome.h"
#include "picking/pick.h"

namespace calfirst_picking {

struct BatchOptions {
    calfirst_readers::ReadOptions read;
    std::optional<double> scale;           // int16 units per file unit
    std::optional<double> sampleInterval;  // for files that give none
    unsigned jobs = 1;                     // threads, the calling one included
    PickOptions pick;
    bool keepHeaders = false;              // the readers' headers stay with each trace
    std::shared_ptr<const PickCorrections> picks;  // --picks
    std::shared_ptr<const GeometryTable> geometry;  // --geometry
    // The library's kernels for the picks; null for the widest this
    // processor has. Every set gives the same bytes.
    const calfirst::KernelSet* kernels = nullptr;
    // A file after the earliest one not handed on yet is started only while
    // the files in flight hold fewer traces than this (about 2 KB each), so
    // that a wide window of large files does not hold them all at once.
    std::size_t tracesInFlight = std::size_t{1} << 16;
};

// Every hook may be empty. Those on worker threads run for different files
// and traces at once and must not throw.
struct BatchHooks {
    // Worker thread: once a trace is picked, its samples at hand; its
    // analysis account when accountForTrace is set, else null. The file
    // gives its path and place among the inputs; its traces are gathered
    // only once every one is picked.
    std::function<void(const FileOutcome& file, TraceOutcome& trace, std::size_t index,
                       const calfirst::AnalysisAccount* account)>
        trace;
    bool accountForTrace = false;
    bool costlyTrace = false;  // the trace hook costs as much as many picks: fewer traces a task
    // Worker thread: once every trace of the file is picked. What it
    // returns goes with the file to `done`.
    std::function<std::any(FileOutcome& file)> file;
    // Whether the file hook reads the traces' samples (it may take them);
    // without, each trace's are let go as soon as it is picked, so that a
    // file of any size needs little more memory than its picks.
    bool samplesForFile = true;
    // The calling thread, in input order.
    std::function<void(FileOutcome& file, std::any& made)> done;
    // The calling thread: once at the start, with the threads the run has.
    std::function<void(unsigned threads)> started;
    // The calling thread, about ten times a second.
    std::function<void()> tick;
};

// Files in flight at once, for `threads` threads: enough to keep each busy
// while the earliest file waits for its last trace, on a machine whose
// other work may hold up any one thread for a while.
unsigned FilesInFlight(unsigned threads);

// Runs on up to options.jobs threads, as many as can be made: the calling
// thread works too, and alone it does everything in turn. Each file is
// read trace by trace, every trace fitted into int16 (one that cannot be
// gets its error) with its geometry, the file's or the --geometry file's,
// and picked in chunks as they are read, with its warnings and, with
// --picks, the checked pick. Returns the threads it ran on.
unsigned RunBatch(const std::vector<InputFile>& inputs, const BatchOptions& options, const BatchHooks& hooks);

}  // namespace calfirst_picking

#endif
