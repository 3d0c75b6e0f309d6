#include "batch/trace_batch.h"

#include <algorithm>
#include <cstddef>

#include "numeric/arithmetic.h"
#include "picker/front_end.h"
#include "picker/pick_candidates.h"

namespace calfirst {

namespace {

constexpr int kFirst = 0;
constexpr int kLast = kFrameLength - 1;
constexpr std::size_t kRows = kFrameLength;

// Traces analysed between the two halves: their frames are kept meanwhile.
constexpr int kChunk = 256;

// A period group is taken one trace a lane from this share of a block's
// lanes on; fewer traces go one at a time through the set's own kernels,
// which are vector kernels across windows.
constexpr int kLeastLaneShare = 2;

void TakeLane(const float* block, int lanes, int l, float* out) {
    for (int i = kFirst; i <= kLast; ++i) out[i] = block[i * lanes + l];
}

std::size_t Size(int lanes, std::size_t rows = kRows) {
    return rows * static_cast<std::size_t>(lanes);
}

}  // namespace

TraceBatch::TraceBatch(const KernelSet& set)
    : set_(set), kernels_(set.lanes), lanes_(set.lanes != nullptr ? set.lanes->lanes : 1) {
    traces_.reserve(kChunk);
    members_.reserve(kChunk);
    failed_.reserve(kChunk);
    frames_.resize(static_cast<std::size_t>(kChunk) * kRows);
    contexts_.resize(static_cast<std::size_t>(lanes_));
    fits_.resize(Size(lanes_, 3 * kRows));
    lane_.resize(kRows);
    if (kernels_ == nullptr) return;
    const int trendWindow = TrendWindow(kNominalPeriod, kTrendFactor);
    MakeLaneFitGeometry(trendWindow, &trendGeometry_);
    MakeLaneFitGeometry(kNominalPeriod, &narrowGeometry_);
    for (std::vector<float>* v : {&block_, &curve_, &detrended_, &smooth_, &twice_, &A_, &B_, &S_})
        v->resize(Size(lanes_));
    work_.resize(Size(lanes_, 4 * kRows));
    windows_.resize(Size(lanes_, 4 * kRows));
    laneCurves_.resize(Size(lanes_));
    upper_.resize(kRows);
    lower_.resize(kRows);
    candidateValues_.resize(2 * kRows);
    candidateIndices_.resize(2 * kRows);
}

void TraceBatch::Analyse(const TraceSamples* traces, int count, CalFirstResult* records,
                         bool* returned, TraceFacts* facts) {
    facts_ = facts;
    if (facts != nullptr) {
        for (int t = 0; t < count; ++t) facts[t] = NoFacts();
    }
    for (int first = 0; first < count; first += kChunk) {
        AnalyseChunk(traces, first, std::min(kChunk, count - first), records, returned);
    }
}

void TraceBatch::AnalyseChunk(const TraceSamples* traces, int first, int count,
                              CalFirstResult* records, bool* returned) {
    traces_.clear();
    for (int t = first; t < first + count; ++t) {
        returned[t] = false;
        const TraceSamples& in = traces[t];
        if (in.samples == nullptr || in.sampleCount < 1 || records == nullptr) continue;
        Trace trace{t, ComputeFrameLayout(in.sampleCount), in.sampleCount, {}};
        std::int16_t decimated[kFrameLength];
        FillScratchFrame(in.samples, trace.layout, decimated);
        float* frame = &frames_[traces_.size() * kRows];
        for (int i = kFirst; i <= kLast; ++i) frame[i] = static_cast<float>(decimated[i]);
        traces_.push_back(trace);
    }
    const int n = static_cast<int>(traces_.size());
    std::vector<int>& members = members_;
    members.clear();
    for (int m = 0; m < n; ++m) members.push_back(m);

    if (kernels_ == nullptr) {
        for (int m = 0; m < n; ++m) {
            const Trace& trace = traces_[m];
            const TraceSamples& in = traces[trace.input];
            if (facts_ == nullptr) {
                NoObserver none;
                returned[trace.input] =
                    RunCalFirst(in.samples, in.sampleCount, &records[trace.input], none, set_);
            } else {
                FactsRecorder facts(&facts_[trace.input]);
                returned[trace.input] =
                    RunCalFirst(in.samples, in.sampleCount, &records[trace.input], facts, set_);
            }
        }
        return;
    }

    // A failed block leaves its traces unreported; its estimates are never
    // read, since its members are taken out.
    std::vector<char>& failed = failed_;
    failed.assign(static_cast<std::size_t>(n), 0);
    for (int m = 0; m < n; m += lanes_) {
        const int size = std::min(lanes_, n - m);
        try {
            FrontOfBlock(&members[m], size);
        } catch (...) {
            for (int k = m; k < m + size; ++k) {
                failed[k] = 1;
                Fail(k);
            }
        }
    }
    members.erase(
        std::remove_if(members.begin(), members.end(), [&](int m) { return failed[m] != 0; }),
        members.end());

    // Traces of one period side by side, in their order.
    std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
        return traces_[a].estimate.tmpST < traces_[b].estimate.tmpST;
    });
    std::size_t m = 0;
    while (m < members.size()) {
        const int period = traces_[members[m]].estimate.tmpST;
        std::size_t end = m;
        while (end < members.size() && traces_[members[end]].estimate.tmpST == period) ++end;
        const LaneFitGeometry* geometry =
            ErrorGeometry(ErrorRatioSegment(period, kSegmentFactor));
        while (m < end) {
            const int size = static_cast<int>(std::min<std::size_t>(lanes_, end - m));
            if (geometry != nullptr && size * kLeastLaneShare >= lanes_) {
                CurvesOfBlock(&members[m], size, period, *geometry, records, returned);
            } else {
                for (int k = 0; k < size; ++k) CurvesOfTrace(members[m + k], records, returned);
            }
            m += static_cast<std::size_t>(size);
        }
    }
}

void TraceBatch::LoadFrames(const int* members, int n, float* block) {
    // Lanes beyond the members repeat the last one; their results are not
    // read.
    const float* ins[kMaxLanes];
    for (int l = 0; l < lanes_; ++l) {
        ins[l] = &frames_[static_cast<std::size_t>(members[std::min(l, n - 1)]) * kRows];
    }
    kernels_->toBlock(ins, block);
}

void TraceBatch::FrontOfBlock(const int* members, int n) {
    const int L = lanes_;
    const std::size_t size = Size(L);
    LoadFrames(members, n, block_.data());

    // The detrend: the own lines of a fit over the own lines of a fit.
    kernels_->ownLines(trendGeometry_, block_.data(), curve_.data());
    kernels_->ownLines(narrowGeometry_, curve_.data(), twice_.data());
    for (std::size_t i = 0; i < size; ++i) detrended_[i] = block_[i] - twice_[i];

    // The period stage's slow trend: the midline of the envelopes of the own
    // lines of a fit of the detrended frame.
    const int c = kNominalPeriod;
    kernels_->ownLines(trendGeometry_, detrended_.data(), smooth_.data());
    int tmpStep = SlowTrendStep(c);
    ClampTrendStep(c, &tmpStep);
    const int m = EnvelopeReach(c, &tmpStep);
    EnvelopeWindows maxima{};
    EnvelopeWindows minima{};
    EnvelopeCandidateWindows(kFirst, kLast, c, tmpStep, &maxima, &minima);
    const std::size_t rows = static_cast<std::size_t>(std::max(maxima.Count(), minima.Count()));
    float* maxValues = windows_.data();
    float* maxIndices = maxValues + Size(L, rows);
    float* minValues = maxIndices + Size(L, rows);
    float* minIndices = minValues + Size(L, rows);
    kernels_->windowExtremes(smooth_.data(), maxima, minima, maxValues, maxIndices, minValues,
                             minIndices);
    int binLast = 0;
    int endFirst = 0;
    EnvelopeEdges(kFirst, kLast, c, &binLast, &endFirst);
    float binLevels[kMaxLanes];
    float endLevels[kMaxLanes];
    kernels_->lineLevels(smooth_.data(), kFirst, binLast, kFirst, binLevels);
    kernels_->lineLevels(smooth_.data(), endFirst, kLast, kLast, endLevels);

    float* listValues[2] = {candidateValues_.data(), candidateValues_.data() + kRows};
    int* listIndices[2] = {candidateIndices_.data(), candidateIndices_.data() + kRows};
    // Each lane's smooth curve, and then its slow trend, in an array of its
    // own; the lanes beyond n are not read.
    float* lanes[kMaxLanes];
    for (int l = 0; l < L; ++l) lanes[l] = &laneCurves_[static_cast<std::size_t>(l) * kRows];
    kernels_->fromBlock(smooth_.data(), lanes);
    for (int l = 0; l < n; ++l) {
        int counts[2] = {0, 0};
        const float* values[2] = {maxValues, minValues};
        const float* indices[2] = {maxIndices, minIndices};
        const int windows[2] = {maxima.Count(), minima.Count()};
        for (int kind = 0; kind < 2; ++kind) {
            LaterExtremes list(listValues[kind], listIndices[kind], values[kind][l],
                               static_cast<int>(indices[kind][l]));
            for (int w = 1; w < windows[kind]; ++w) {
                list.Offer(values[kind][w * L + l], static_cast<int>(indices[kind][w * L + l]));
            }
            counts[kind] = list.Count();
        }
        // An envelope the builder leaves unwritten reads as 0.
        std::fill(upper_.begin(), upper_.end(), 0.0f);
        std::fill(lower_.begin(), lower_.end(), 0.0f);
        EnvelopesFromCandidates(lanes[l], kFirst, kLast, c, m, binLevels[l], endLevels[l],
                                listValues[0], listIndices[0], counts[0], listValues[1],
                                listIndices[1], counts[1], upper_.data(), lower_.data(), set_);
        for (int i = kFirst; i <= kLast; ++i) {
            const float sum = upper_[i] + lower_[i];
            lanes[l][i] = sum / 2.0f;
        }
    }
    kernels_->toBlock(lanes, twice_.data());
    for (std::size_t i = 0; i < size; ++i) twice_[i] = detrended_[i] - twice_[i];

    float estimates[kMaxLanes];
    kernels_->halfWaveEstimates(twice_.data(),
                                PeriodStageHalfWaves(kFirst, kLast, c, kPeriodBandFactor),
                                estimates, work_.data());
    for (int l = 0; l < n; ++l) {
        // The spectrum, where the half-waves fail, reads the detrended frame.
        if (CallsForSpectrum(estimates[l])) TakeLane(detrended_.data(), L, l, lane_.data());
        traces_[members[l]].estimate = JudgePeriod(estimates[l], lane_.data(), kFirst, kLast, c,
                                                   kPeriodBandFactor, set_);
    }
}

const LaneFitGeometry* TraceBatch::ErrorGeometry(int window) {
    try {
        return ErrorGeometryOf(window);
    } catch (...) {
        return nullptr;  // the curves go one trace at a time
    }
}

const LaneFitGeometry* TraceBatch::ErrorGeometryOf(int window) {
    if (window < 0) return nullptr;
    const std::size_t at = static_cast<std::size_t>(window);
    if (at >= errorGeometries_.size()) errorGeometries_.resize(at + 1);
    if (!errorGeometries_[at]) {
        std::unique_ptr<LaneFitGeometry> geometry(new LaneFitGeometry);
        int lo = 0;
        int hi = 0;
        WindowedRatioInterior(kFirst, kLast, window, &lo, &hi);
        // Without a sliding fit or an interior the curves go one trace at a
        // time; the empty geometry says so.
        if (!MakeLaneFitGeometry(window, geometry.get()) || lo > hi) geometry->h = 0;
        errorGeometries_[at] = std::move(geometry);
    }
    return errorGeometries_[at]->h > 0 ? errorGeometries_[at].get() : nullptr;
}

void TraceBatch::CurvesOfBlock(const int* members, int n, int period,
                               const LaneFitGeometry& geometry, CalFirstResult* records,
                               bool* returned) {
    const int L = lanes_;
    float ranges[kMaxLanes];
    try {
        LoadFrames(members, n, block_.data());
        kernels_->fitWithResiduals(geometry, block_.data(), A_.data(), B_.data(), S_.data());
        // curve_ and detrended_ are free now: the ratio and its steps.
        kernels_->errorRatios(S_.data(), ErrorRatioSegment(period, kSegmentFactor), curve_.data(),
                              detrended_.data(), ranges);
    } catch (...) {
        for (int l = 0; l < n; ++l) Fail(members[l]);
        return;
    }
    // Lanes beyond n go to the free lanes' arrays, and are not read.
    float* outs[5][kMaxLanes];
    for (int l = 0; l < L; ++l) {
        float* fits = &fits_[static_cast<std::size_t>(l) * 3 * kRows];
        outs[0][l] = contexts_[l].picker.errorRatio;
        outs[1][l] = contexts_[l].picker.errorRatioStep;
        outs[2][l] = fits;
        outs[3][l] = fits + kRows;
        outs[4][l] = fits + 2 * kRows;
        contexts_[l].picker.errorRange = ranges[l];
    }
    const float* blocks[5] = {curve_.data(), detrended_.data(), A_.data(), B_.data(), S_.data()};
    for (int a = 0; a < 5; ++a) kernels_->fromBlock(blocks[a], outs[a]);
    for (int l = 0; l < n; ++l) Finish(members[l], l, records, returned);
}

void TraceBatch::CurvesOfTrace(int member, CalFirstResult* records, bool* returned) {
    AnalysisContext& ctx = contexts_[0];
    float* fits = fits_.data();
    const int period = traces_[member].estimate.tmpST;
    try {
        // As the driver: a range too short for the sliding fit leaves the
        // ratio unwritten, at zero.
        std::fill(std::begin(ctx.picker.errorRatio), std::end(ctx.picker.errorRatio), 0.0f);
        std::uint8_t CalOk[kFrameLength];
        ctx.picker.ComputeErrorRatio(&frames_[static_cast<std::size_t>(member) * kRows], kFirst,
                                     kLast, period, kSegmentFactor, fits, fits + kRows, CalOk,
                                     fits + 2 * kRows, set_);
        ctx.picker.errorRange = FitErrorRange(fits + 2 * kRows, kFirst, kLast, set_);
    } catch (...) {
        Fail(member);
        return;
    }
    Finish(member, 0, records, returned);
}

void TraceBatch::Finish(int member, int l, CalFirstResult* records, bool* returned) {
    const Trace& trace = traces_[member];
    AnalysisContext& ctx = contexts_[l];
    std::copy_n(&frames_[static_cast<std::size_t>(member) * kRows], kFrameLength, ctx.frame);
    ctx.SetDefaults();
    ctx.period = trace.estimate.tmpST;
    if (facts_ == nullptr) {
        NoObserver none;
        Complete(member, l, records, returned, none);
        return;
    }
    FactsRecorder facts(&facts_[trace.input]);
    facts.Period(trace.estimate);
    Complete(member, l, records, returned, facts);
}

template <class Observer>
void TraceBatch::Complete(int member, int l, CalFirstResult* records, bool* returned,
                          Observer& observer) {
    const Trace& trace = traces_[member];
    AnalysisContext& ctx = contexts_[l];
    const float* fits = &fits_[static_cast<std::size_t>(l) * 3 * kRows];
    try {
        const LineFits lineFits{fits, fits + kRows, fits + 2 * kRows};
        SearchAndValidate(ctx.frame, kFirst, kLast, ctx.polarity, ctx.period, lineFits,
                          ctx.picker.errorRange, ctx.picker.errorRatio, ctx.picker.errorRatioStep,
                          &ctx.candidateCount, ctx.slots, observer, set_);
        DropSlotsOutsideInput(ctx, trace.sampleCount);
        observer.Analysed(trace.layout, ctx);
    } catch (...) {
        observer.Failed();
        return;
    }
    returned[trace.input] = CopyResult(ctx, trace.layout.stride, &records[trace.input]);
}

void TraceBatch::Fail(int member) {
    if (facts_ != nullptr) facts_[traces_[member].input].failed = true;
}

}  // namespace calfirst
