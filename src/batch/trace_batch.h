// Many traces at once: for each trace the record and the result of
// ZUXCalFirst, byte for byte, with the stages whose steps do not depend on
// the data run one trace per vector lane (lanes/lane_kernels.h) and the
// others trace by trace. The fit-error curves run across traces of one
// period. A kernel set without lane kernels analyses one trace at a time.
// Internal C++: the module exports ZUXCalFirst alone.
#ifndef CALFIRST_TRACE_BATCH_H
#define CALFIRST_TRACE_BATCH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "calfirst.h"
#include "context/analysis_context.h"
#include "entry/entry.h"
#include "entry/trace_facts.h"
#include "lanes/lane_kernels.h"
#include "numeric/kernel_set.h"

namespace calfirst {

struct TraceSamples {
    const std::int16_t* samples;
    std::int32_t sampleCount;
};

// The work space of the analysis of many traces, reused from one call to
// the next; one per thread.
class TraceBatch {
public:
    // Throws std::bad_alloc.
    explicit TraceBatch(const KernelSet& set = DefaultKernelSet());

    // For every trace t of count: returned[t], and the bytes of records[t],
    // as ZUXCalFirst(traces[t].samples, traces[t].sampleCount, &records[t])
    // leaves them, and when facts is given facts[t], the facts of its
    // analysis (entry/trace_facts.h), from which its account is built.
    // Nothing escapes: a trace whose analysis runs out of memory returns
    // false with its record untouched.
    void Analyse(const TraceSamples* traces, int count, CalFirstResult* records, bool* returned,
                 TraceFacts* facts = nullptr);

    const KernelSet& Set() const { return set_; }
    // Traces analysed one per lane at a time; 1 without lane kernels.
    int Lanes() const { return lanes_; }

private:
    // A trace of the chunk under analysis, between the two halves.
    struct Trace {
        int input;  // its place in the caller's arrays
        FrameLayout layout;
        std::int32_t sampleCount;
        PeriodEstimate estimate;
    };

    void AnalyseChunk(const TraceSamples* traces, int first, int count, CalFirstResult* records,
                      bool* returned);
    // Detrend and period of the traces members[0 .. n), one a lane.
    void FrontOfBlock(const int* members, int n);
    // The fit-error curves of traces of one period, one a lane, then the rest
    // of each trace's analysis.
    void CurvesOfBlock(const int* members, int n, int period, const LaneFitGeometry& geometry,
                       CalFirstResult* records, bool* returned);
    // The same for one trace, on the set's own kernels.
    void CurvesOfTrace(int member, CalFirstResult* records, bool* returned);
    // Search, validation and the record, from the curves in context l.
    void Finish(int member, int l, CalFirstResult* records, bool* returned);
    template <class Observer>
    void Complete(int member, int l, CalFirstResult* records, bool* returned, Observer& observer);
    // The facts of a trace whose analysis failed say so.
    void Fail(int member);
    // Lane l of the block takes the frame of member m.
    void LoadFrames(const int* members, int n, float* block);
    // The geometry of the fit-error curves' window, made once; null where
    // they go one trace at a time.
    const LaneFitGeometry* ErrorGeometry(int window);
    const LaneFitGeometry* ErrorGeometryOf(int window);

    const KernelSet& set_;
    TraceFacts* facts_ = nullptr;  // of the call under way
    const LaneKernels* kernels_;
    int lanes_;
    LaneFitGeometry trendGeometry_;   // the detrend's first fit and the slow trend
    LaneFitGeometry narrowGeometry_;  // the detrend's second fit
    std::vector<std::unique_ptr<LaneFitGeometry>> errorGeometries_;  // by window

    std::vector<Trace> traces_;
    std::vector<int> members_;  // traces_ in the order of their analysis
    std::vector<char> failed_;
    std::vector<float> frames_;  // kFrameLength a trace of the chunk

    // Blocks, kFrameLength rows of lanes_ values.
    std::vector<float> block_;
    std::vector<float> curve_;
    std::vector<float> detrended_;
    std::vector<float> smooth_;
    std::vector<float> twice_;
    std::vector<float> work_;
    std::vector<float> windows_;  // extremes of the envelope's windows
    std::vector<float> A_;
    std::vector<float> B_;
    std::vector<float> S_;

    // One trace at a time.
    std::vector<float> lane_;
    std::vector<float> laneCurves_;  // kFrameLength a lane
    std::vector<float> upper_;
    std::vector<float> lower_;
    std::vector<float> candidateValues_;
    std::vector<int> candidateIndices_;
    std::vector<AnalysisContext> contexts_;  // one a lane
    std::vector<float> fits_;                // A, B and S of each lane's trace
};

}  // namespace calfirst

#endif
