// The distinct frames of the benchmarks: the traces of the SEG-2 batch
// (batch_traces.py) and the arrivals of the period set, each with what every
// stage takes as its input, formed once by this build's analysis. Plain
// arrays only, so that a benchmark built against another build of the
// library (baseline_bench.cpp) reads them as well.
#ifndef CALFIRST_BENCH_DISTINCT_FRAMES_H
#define CALFIRST_BENCH_DISTINCT_FRAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace calfirst_bench {

struct DistinctFrame {
    std::vector<std::int16_t> samples;  // the trace as recorded
    std::vector<float> frame;           // the 512-sample frame
    std::vector<float> detrended;       // the frame less its trend
    std::vector<float> smooth;          // the period stage's slow fit of it: the envelope's input
    std::vector<float> twice;           // detrended less its slow trend: the zero points' input
    int period = 0;
    std::vector<float> fitIntercept, fitSlope, fitError, errorRatio, errorRatioStep;
    float errorRange = 0.0f;
    int count = 0;  // candidates, with their ratio peaks and change indices
    int ratioPeak[3] = {};
    int change[3] = {};
};

struct FrameSet {
    std::string name;
    std::vector<DistinctFrame> frames;
    std::string error;  // why there are no frames
};

// "batch" and "periods"; built on first use.
const FrameSet& BatchFrames();
const FrameSet& PeriodFrames();

}  // namespace calfirst_bench

#endif
