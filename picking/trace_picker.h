// Many traces picked at once, each exactly as PickTrace picks it: the
// arrival located on every trace, then the first stretch of each analysed
// in one batch of the library (one trace per vector lane where a stage
// allows it), then, with --window auto, the other windows of the few traces
// whose pick lies far from the located arrival, also in one batch. No curve
// of the analysis but its frame is kept, and the account's words are built
// only where the options ask for them.
#ifndef CALFIRST_PICKING_TRACE_PICKER_H
#define CALFIRST_PICKING_TRACE_PICKER_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/explain_traces.h"
#include "batch/trace_batch.h"
#include "calfirst_account.hpp"
#include "calfirst_readers.h"
#include "numeric/kernel_set.h"
#include "picking/pick.h"
#include "picking/pick_steps.h"

namespace calfirst_picking {

// One trace to pick, and where its pick goes.
struct TraceToPick {
    Int16Samples samples;
    TracePick* pick;
    std::vector<calfirst_readers::Warning>* warnings;  // the pick's are added; may be null
    std::string* error;  // why, where PickTrace throws ReadError; *pick is then left as it was
};

// The work space of the picks, used again from one call to the next; one
// per thread.
class TracePicker {
public:
    // Throws std::bad_alloc.
    explicit TracePicker(const calfirst::KernelSet& set = calfirst::DefaultKernelSet());

    // Picks every trace of count. Throws std::bad_alloc, leaving the picks
    // of this call unfinished.
    void Pick(const TraceToPick* traces, std::size_t count, const PickOptions& options);

private:
    // A stretch of trace `trace` to analyse, and what its analysis found;
    // `first` is the trace's job of first_.
    struct Job {
        std::size_t trace;
        std::size_t first;
        PickPlan plan;
        Analysis analysis;
    };

    void PickChunk(const TraceToPick* traces, std::size_t count, const PickOptions& options);
    // Analyses the stretch of every job at once.
    void Analyse(const TraceToPick* traces, std::vector<Job>& jobs, const PickOptions& options);

    calfirst::TraceBatch batch_;
    calfirst::TraceAccounts explain_;
    std::vector<calfirst::TraceSamples> samples_;
    std::vector<CalFirstResult> records_;
    std::unique_ptr<bool[]> returned_;
    std::vector<calfirst::AnalysisAccount> accounts_;
    std::vector<std::optional<LocatedArrival>> located_;
    std::vector<Job> first_;  // the first stretch of each trace
    std::vector<Job> other_;  // --window auto: the other windows to try
};

}  // namespace calfirst_picking

#endif
