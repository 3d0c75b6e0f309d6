/*
 * Builds the two frame sets that the distinct-frame benchmarks time, one from a file of recorded
 * traces and one from synthetic arrivals. Each trace passes through Prepare, which runs the
 * analysis stages in order and keeps what the later ones take as input. Check then compares whole
 * records, first against the baseline build if one is compiled in, then between the batch analysis
 * and ZUXCalFirst. The first disagreement, or a failure to read the file, goes into the set's
 * error text, which OverFrames tests before it times anything. Both sets are function-local
 * statics, so building and checking happen once, on first use.
 */
#include "distinct_frames.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "batch/trace_batch.h"
#include "bench_waveforms.h"
#include "entry/entry.h"
#include "numeric/arithmetic.h"
#include "numeric/numeric.h"
#include "picker/candidate_picker.h"
#include "picker/front_end.h"
#include "picker/pick_candidates.h"

namespace calfirst_bench {

#if defined(CALFIRST_BENCH_HAVE_BASELINE)
bool BaselineCalFirst(const std::int16_t* samples, std::int32_t count, CalFirstResult* out);
#endif

namespace {

using namespace calfirst;

// Why frames cannot be timed: a record of the analysis of many traces at
// once, on some available kernel set, that differs from ZUXCalFirst's.
std::string CheckBatch(const std::vector<DistinctFrame>& frames) {
    // The traces only point into the frames' samples, so the frames must stay in place until the
    // comparison ends.
    std::vector<TraceSamples> traces;
    for (const DistinctFrame& f : frames) {
        traces.push_back({f.samples.data(), static_cast<std::int32_t>(f.samples.size())});
    }
    std::vector<CalFirstResult> records(traces.size());
    // A plain array, because std::vector<bool> packs its entries and could not give the bool
    // pointer that Analyse takes.
    const std::unique_ptr<bool[]> returned(new bool[traces.size()]);
    for (const KernelSet& set : KernelSets()) {
        if (!IsAvailable(set)) continue;
        TraceBatch batch(set);
        const int n = static_cast<int>(traces.size());
        // Batches hold at most 48 traces: 100 traces go in as 48, 48 and 4. One TraceBatch serves
        // them all, so anything it carried over from an earlier batch would show as a difference.
        for (int t = 0; t < n; t += 48) {
            batch.Analyse(&traces[t], std::min(48, n - t), &records[t], &returned[t]);
        }
        for (int t = 0; t < n; ++t) {
            CalFirstResult expected{};
            // Both records start zeroed, so a field that neither analysis writes compares equal.
            // The floats are compared as bits, so even 0.0 against -0.0 counts as a difference.
            if (ZUXCalFirst(traces[t].samples, traces[t].sampleCount, &expected) != returned[t] ||
                std::memcmp(&records[t], &expected, sizeof expected) != 0) {
                return "frame " + std::to_string(t) + ": the batch's record on " + set.name +
                       " differs from ZUXCalFirst's";
            }
        }
    }
    return {};
}

// Why a frame cannot be timed: a record of the baseline build that differs
// from this build's.
std::string CheckRecords(const DistinctFrame& f) {
#if defined(CALFIRST_BENCH_HAVE_BASELINE)
    const auto count = static_cast<std::int32_t>(f.samples.size());
    CalFirstResult record{};
    CalFirstResult baseline{};
    const bool returned = ZUXCalFirst(f.samples.data(), count, &record);
    if (BaselineCalFirst(f.samples.data(), count, &baseline) != returned ||
        std::memcmp(&record, &baseline, sizeof record) != 0) {
        return "the baseline build's record differs from this build's";
    }
#else
    (void)f;
#endif
    return {};
}

// The first frame of the set that cannot be timed, and why.
void Check(FrameSet* set) {
    // The loop condition tests the error, so the first failing frame ends the search and its
    // message is not overwritten.
    for (std::size_t t = 0; t < set->frames.size() && set->error.empty(); ++t) {
        const std::string why = CheckRecords(set->frames[t]);
        if (!why.empty()) set->error = set->name + " frame " + std::to_string(t) + ": " + why;
    }
    // The batch comparison runs only if no error stands, including one that LoadBatch set before
    // the call.
    if (set->error.empty()) {
        const std::string why = CheckBatch(set->frames);
        if (!why.empty()) set->error = set->name + " " + why;
    }
}

// Samples per trace in the batch file, which is read as traces back to back with no header between
// them.
constexpr int kBatchTraceLength = 2048;

std::vector<float> OwnLines(const std::vector<float>& A, const std::vector<float>& B) {
    std::vector<float> out(kFrameLength);
    for (int i = 0; i < kFrameLength; ++i) out[i] = OwnLineAt(A.data(), B.data(), i);
    return out;
}

// The inputs of every stage, as the driver hands them on.
DistinctFrame Prepare(std::vector<std::int16_t> samples) {
    DistinctFrame f;
    f.samples = std::move(samples);
    const FrameLayout layout = ComputeFrameLayout(static_cast<std::int32_t>(f.samples.size()));
    std::int16_t decimated[kFrameLength];
    FillScratchFrame(f.samples.data(), layout, decimated);
    f.frame.assign(decimated, decimated + kFrameLength);

    std::vector<float> trend(kFrameLength);
    // EstimateTrend takes the step by address, so it is set to 6 again before the second call
    // below.
    int step = 6;
    EstimateTrend(f.frame.data(), 0, kFrameLength - 1, kNominalPeriod, kTrendFactor,
                  kTrendFitTwice, &step, trend.data());
    f.detrended.resize(kFrameLength);
    for (int i = 0; i < kFrameLength; ++i) f.detrended[i] = f.frame[i] - trend[i];

    // A and B hold the slow fit first and the error-ratio fits later, so smooth must be formed
    // before ComputeErrorRatio overwrites them.
    std::vector<float> A(kFrameLength), B(kFrameLength), S(kFrameLength);
    FitSlidingLinesNoResidual(f.detrended.data(), 0, kFrameLength - 1, 2 * kNominalPeriod,
                              A.data(), B.data());
    f.smooth = OwnLines(A, B);
    std::vector<float> slow(kFrameLength);
    step = 6;
    EstimateTrend(f.detrended.data(), 0, kFrameLength - 1, kNominalPeriod, kTrendFactor,
                  kTrendFitEnvelope, &step, slow.data());
    f.twice.resize(kFrameLength);
    for (int i = 0; i < kFrameLength; ++i) f.twice[i] = f.detrended[i] - slow[i];

    PeriodEstimate estimate{};
    EstimatePeriod(f.detrended.data(), 0, kFrameLength - 1, kNominalPeriod, kTrendFactor,
                   kPeriodBandFactor, &estimate);
    f.period = estimate.tmpST;

    CandidatePicker picker;
    std::vector<std::uint8_t> ok(kFrameLength);
    // The fits run on the frame itself, not on the detrended curve, and use the period just
    // estimated.
    picker.ComputeErrorRatio(f.frame.data(), 0, kFrameLength - 1, f.period, kSegmentFactor,
                             A.data(), B.data(), ok.data(), S.data());
    f.fitIntercept = A;
    f.fitSlope = B;
    f.fitError = S;
    f.errorRatio.assign(picker.errorRatio, picker.errorRatio + kFrameLength);
    f.errorRatioStep.assign(picker.errorRatioStep, picker.errorRatioStep + kFrameLength);
    f.errorRange = FitErrorRange(S.data(), 0, kFrameLength - 1);
    // A frame that lies on one line skips the search and keeps count 0, so the validation
    // benchmark has no candidates to loop over for it.
    if (!LiesOnOneLine(f.frame.data(), 0, kFrameLength - 1)) {
        FindCandidates(f.errorRatio.data(), f.errorRatioStep.data(), 0, kFrameLength - 1, f.period,
                       kCandidateWindowFactor, &f.count, f.ratioPeak, f.change);
    }
    return f;
}

FrameSet LoadBatch() {
    FrameSet set{"batch", {}, {}};
    std::FILE* file = std::fopen(CALFIRST_BENCH_BATCH_TRACES, "rb");
    if (file == nullptr) {
        set.error = "cannot open " CALFIRST_BENCH_BATCH_TRACES " (built by bench/batch_traces.py)";
        return set;
    }
    std::vector<std::int16_t> samples(kBatchTraceLength);
    // A short read ends the loop, so an incomplete trace at the end of the file is dropped.
    // Prepare takes its own copy, which leaves the buffer free for the next read.
    while (std::fread(samples.data(), sizeof samples[0], samples.size(), file) == samples.size()) {
        set.frames.push_back(Prepare(samples));
    }
    std::fclose(file);
    if (set.frames.empty()) set.error = "no traces in " CALFIRST_BENCH_BATCH_TRACES;
    Check(&set);
    return set;
}

FrameSet MakePeriodSet() {
    FrameSet set{"periods", {}, {}};
    // Both ends are included: 43 periods of 40 variants give 1,720 frames. Seeds run from 1000 *
    // period to 1000 * period + 39, so no two frames share one.
    for (int period = kShortestPeriod; period <= kLongestPeriod; ++period) {
        for (int variant = 0; variant < kPeriodSetVariants; ++variant) {
            set.frames.push_back(Prepare(MakePeriodSetWaveform(period, variant)));
        }
    }
    Check(&set);
    return set;
}

}  // namespace

const FrameSet& BatchFrames() {
    static const FrameSet frames = LoadBatch();
    return frames;
}

const FrameSet& PeriodFrames() {
    static const FrameSet frames = MakePeriodSet();
    return frames;
}

}  // namespace calfirst_bench
