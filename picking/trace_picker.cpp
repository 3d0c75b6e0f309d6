#include "picking/trace_picker.h"

#include <algorithm>
#include <utility>

namespace calfirst_picking {
namespace {

// Traces located and analysed together: as many as the library's batch
// analyses between its two halves.
constexpr std::size_t kChunk = 256;

}  // namespace

TracePicker::TracePicker(const calfirst::KernelSet& set) : batch_(set) {}

void TracePicker::Pick(const TraceToPick* traces, std::size_t count, const PickOptions& options) {
    for (std::size_t first = 0; first < count; first += kChunk) {
        PickChunk(traces + first, std::min(kChunk, count - first), options);
    }
}

void TracePicker::PickChunk(const TraceToPick* traces, std::size_t count, const PickOptions& options) {
    located_.resize(count);
    first_.clear();
    for (std::size_t t = 0; t < count; ++t) {
        const Int16Samples& trace = traces[t].samples;
        located_[t] = LocateArrival(trace.data, trace.count);
        std::string error;
        std::optional<PickPlan> plan = FirstPlan(trace, located_[t], options, &error);
        if (!plan) {
            *traces[t].error = "--window " + options.window->text + ": " + error;
            continue;
        }
        first_.push_back({t, first_.size(), std::move(*plan), {}});
    }
    Analyse(traces, first_, options);
    other_.clear();
    for (const Job& job : first_) {
        const TraceToPick& trace = traces[job.trace];
        for (PickPlan& plan : OtherAimedPlans(job.analysis, trace.samples, located_[job.trace], options)) {
            other_.push_back({job.trace, job.first, std::move(plan), {}});
        }
    }
    if (!other_.empty()) {
        Analyse(traces, other_, options);
        // In the order PickTrace tries them, so that of equally near picks
        // the same is kept.
        for (Job& next : other_) {
            Job& best = first_[next.first];
            if (Nearer(next.analysis, best.analysis, *located_[next.trace])) best.analysis = std::move(next.analysis);
        }
    }
    for (Job& job : first_) {
        const TraceToPick& trace = traces[job.trace];
        *trace.pick = CompletePick(std::move(job.analysis), trace.samples, located_[job.trace], options, trace.warnings);
    }
}

void TracePicker::Analyse(const TraceToPick* traces, std::vector<Job>& jobs, const PickOptions& options) {
    const std::size_t n = jobs.size();
    if (n == 0) return;
    samples_.clear();
    for (const Job& job : jobs) {
        const SampleRange& range = job.plan.range;
        samples_.push_back({traces[job.trace].samples.data + range.first,
                            static_cast<std::int32_t>(range.end - range.first)});
    }
    // Each record starts cleared: the library writes only what it reports.
    records_.assign(n, CalFirstResult{});
    if (accounts_.size() < n) {
        accounts_.resize(n);
        returned_.reset(new bool[n]);
    }
    explain_.Explain(batch_, samples_.data(), static_cast<int>(n), records_.data(), returned_.get(), accounts_.data());
    for (std::size_t k = 0; k < n; ++k) {
        Job& job = jobs[k];
        job.analysis = Interpret(traces[job.trace].samples, job.plan, records_[k], returned_[k], accounts_[k], false,
                                 options);
    }
}

}  // namespace calfirst_picking
