// Each stage on one distinct frame, as the analysis driver runs it, for
// distinct_bench.h. Included by distinct_bench.cpp against this build and
// by baseline_bench.cpp against the build it is compared with, which has no
// kernel sets: each includer defines CALFIRST_BENCH_ON_SET, the trailing
// argument that names the kernel set (empty for the baseline), and
// CALFIRST_BENCH_CALL, the whole call.
#ifndef CALFIRST_BENCH_DISTINCT_CALLS_H
#define CALFIRST_BENCH_DISTINCT_CALLS_H

#include <cstdint>
#include <vector>

#include "calfirst.h"
#include "distinct_frames.h"
#include "numeric/numeric.h"
#include "picker/candidate_picker.h"
#include "picker/front_end.h"
#include "refinement/refinement.h"
#include "validation/validation.h"

namespace calfirst_bench {
// Each includer has its own, built against its own headers.
namespace {

struct DistinctCalls {
    // Work arrays of every stage, allocated once.
    static std::vector<float>& Work(int which) {
        static std::vector<std::vector<float>> work(4, std::vector<float>(512));
        return work[static_cast<std::size_t>(which)];
    }

    static double Call(const DistinctFrame& f) {
        CalFirstResult record{};
        return CALFIRST_BENCH_CALL(f.samples.data(), static_cast<std::int32_t>(f.samples.size()),
                                   &record)
                   ? record.onsetIndex[0]
                   : -1.0;
    }

    static double Detrend(const DistinctFrame& f) {
        int step = 6;
        calfirst::EstimateTrend(f.frame.data(), 0, 511, 26, 2.0f, calfirst::kTrendFitTwice, &step,
                                Work(0).data() CALFIRST_BENCH_ON_SET);
        return Work(0)[100];
    }

    static double Period(const DistinctFrame& f) {
        calfirst::PeriodEstimate estimate{};
        calfirst::EstimatePeriod(f.detrended.data(), 0, 511, 26, 2.0f, 1.75f,
                                 &estimate CALFIRST_BENCH_ON_SET);
        return estimate.tmpST;
    }

    static double Envelope(const DistinctFrame& f) {
        int step = 6;
        calfirst::CalEnvelopeCurve(f.smooth.data(), 0, 511, 26, &step, Work(0).data(),
                                   Work(1).data() CALFIRST_BENCH_ON_SET);
        return Work(0)[100];
    }

    static double HalfWaves(const DistinctFrame& f) {
        return calfirst::EstimatePeriodFromHalfWaves(f.twice.data(), 0, 511, 26, 1.75f, 0, 511,
                                                     1.0f, 0.3333f, 3, 1.0f);
    }

    static double ErrorRatio(const DistinctFrame& f) {
        static calfirst::CandidatePicker picker;
        std::uint8_t ok[512];
        picker.ComputeErrorRatio(f.frame.data(), 0, 511, f.period, 2.0f, Work(0).data(),
                                 Work(1).data(), ok, Work(2).data() CALFIRST_BENCH_ON_SET);
        return picker.errorRatio[100];
    }

    static double Search(const DistinctFrame& f) {
        int count = 0;
        int ratioPeak[3];
        int change[3];
        calfirst::FindCandidates(f.errorRatio.data(), f.errorRatioStep.data(), 0, 511, f.period,
                                 1.5f, &count, ratioPeak, change CALFIRST_BENCH_ON_SET);
        return count;
    }

    // Validation and, for the accepted, refinement of every candidate.
    static double Validate(const DistinctFrame& f) {
        const calfirst::LineFits fits{f.fitIntercept.data(), f.fitSlope.data(), f.fitError.data()};
        int sum = 0;
        for (int p = 0; p < f.count; ++p) {
            calfirst::CandidateSlot slot{0, 0.0f, 0.0f, 0, 0.0f, 0, 0.0f, 0.0f};
            calfirst::ValidationWork work;
            int change = f.change[p];
            const bool passed = calfirst::ValidateCandidate(
                f.frame.data(), 0, 511, f.period, 1, fits, f.errorRange,
                f.errorRatio[static_cast<std::size_t>(f.ratioPeak[p])], &change, &slot, &work);
            if (passed && slot.candidateValid == 1) {
                calfirst::RefineCandidate(f.frame.data(), 0, 511, f.period, &slot);
            }
            sum += slot.peakIndex;
        }
        return sum;
    }

    static double Picker(const DistinctFrame& f) {
        static calfirst::CandidatePicker picker;
        int period = 0;
        int count = 0;
        calfirst::CandidateSlot slots[3];
        picker.PickCandidates(f.frame.data(), 0, 511, 1, 26, &period, &count,
                              slots CALFIRST_BENCH_ON_SET);
        return count;
    }
};

}  // namespace
}  // namespace calfirst_bench

#endif
