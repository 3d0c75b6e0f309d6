#include "review/review_loader.h"

#include <algorithm>
#include <any>
#include <cstdio>
#include <utility>

#include "picking/input_files.h"

namespace calfirst_tool {

LoadedTraces LoadTraces(const ReviewInput& input) {
    LoadedTraces loaded;
    BatchHooks hooks;
    // The page may ask for any trace at any time, so the samples are kept.
    hooks.file = [](FileOutcome& file) {
        std::vector<Int16Trace> inputs;
        inputs.reserve(file.traces.size());
        for (TraceOutcome& trace : file.traces) inputs.push_back(std::move(trace.input));
        return std::any(std::move(inputs));
    };
    hooks.done = [&](FileOutcome& file, std::any& made) {
        std::vector<Int16Trace>& inputs = std::any_cast<std::vector<Int16Trace>&>(made);
        loaded.files.push_back({file.path, file.error});
        for (std::size_t t = 0; t < file.traces.size(); ++t) {
            TraceOutcome& outcome = file.traces[t];
            ReviewTrace trace;
            trace.file = file.path;
            trace.trace = t;
            trace.error = std::move(outcome.error);
            trace.warnings = std::move(outcome.warnings);
            trace.geometry = outcome.geometry;
            trace.input = std::move(inputs[t]);
            trace.pick = std::move(outcome.pick);
            loaded.traces.push_back(std::move(trace));
        }
    };
    const unsigned wanted = std::max(1u, input.batch.jobs);
    hooks.started = [wanted](unsigned threads) {
        if (threads < wanted) {
            std::fprintf(stderr, "calfirst review: only %u of the %u threads asked for could be started; picking on %u\n",
                         threads, wanted, threads);
        }
    };
    loaded.threads = RunBatch(ExpandInputs(input.arguments), input.batch, hooks);
    return loaded;
}

}  // namespace calfirst_tool
